// IpAddress, the SNMP IpAddress value (four bytes, RFC 2578 7.1.5), and
// GenAddress, the UDP address of an agent. A GenAddress resolves its text
// once, when it is built, through the system resolver; afterwards it is a
// plain value that any thread may copy.
#pragma once

#include <cstdint>
#include <string>

#include "snmp_client/address_text.h"
#include "snmp_client/syntax.h"

namespace snmp_client {

class SNMP_CLIENT_API IpAddress : public SnmpSyntax {
 public:
  // 0.0.0.0.
  IpAddress() = default;
  // Dotted quad only ("10.0.0.1"); names are not resolved here. Any other
  // text gives an invalid IpAddress that holds 0.0.0.0.
  IpAddress(const char* dotted);
  IpAddress(const unsigned char bytes[4]);

  const unsigned char* data() const { return bytes_; }
  friend SNMP_CLIENT_API bool operator==(const IpAddress& a, const IpAddress& b);

  uint32_t get_syntax() const override { return kSyntaxIpAddress; }
  bool valid() const override { return valid_; }
  // Dotted quad.
  const char* get_printable() const override;
  SnmpSyntax* clone() const override;
  bool assign(const SnmpSyntax& source) override;

 private:
  unsigned char bytes_[4] = {};
  bool valid_ = true;
  mutable char text_[16] = {};
};

// Address kinds a GenAddress accepts. kAddressAuto picks IPv4 or IPv6 and
// the port from the text; kAddressIp and kAddressUdp take the same forms.
inline constexpr int kAddressIp = 0;
inline constexpr int kAddressUdp = 2;
inline constexpr int kAddressAuto = 5;

class SNMP_CLIENT_API GenAddress {
 public:
  // Invalid.
  GenAddress() = default;
  // Takes the forms of snmp_client/address_text.h: "host", "host:port",
  // "host/port", "[v6]", "[v6]:port" (also a bare IPv6 literal, and
  // "v6/port"); the port defaults to 161 and must be 1 to 65535. A host is
  // an address literal or a name for the resolver; a name resolving to both
  // families yields its first IPv4 address. Null text, text the grammar
  // refuses (then without a lookup), an unknown kind or a failed lookup give
  // an invalid address, which makes any request to it fail with
  // kSnmpBadAddress.
  explicit GenAddress(const char* text, int kind = kAddressAuto);

  bool valid() const { return family_ != 0; }
  // 4, 6, or 0 when invalid.
  int family() const { return family_; }
  uint16_t get_port() const { return port_; }
  // 4 (IPv4) or 16 (IPv6) address bytes in network order.
  const unsigned char* address_bytes() const { return bytes_; }
  uint32_t scope_id() const { return scope_id_; }
  // "a.b.c.d:port" or "[v6]:port" of the resolved address; "" when invalid.
  std::string to_string() const;

  friend SNMP_CLIENT_API bool operator==(const GenAddress& a, const GenAddress& b);

  // Builds a valid address from resolved parts, as the transport hands back
  // a reply's source. |bytes| holds 4 bytes for family 4 and 16 for family 6.
  static GenAddress FromParts(int family, const unsigned char* bytes, uint16_t port,
                              uint32_t scopeId = 0);

 private:
  int family_ = 0;
  unsigned char bytes_[16] = {};
  uint16_t port_ = 0;
  uint32_t scope_id_ = 0;
};

}  // namespace snmp_client
