// OctetStr, an OCTET STRING: any bytes, any length, zero bytes included.
// OpaqueStr is the same storage under the Opaque tag (RFC 2578 7.1.9); its
// content is kept as received, not decoded further.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "snmp_client/syntax.h"

namespace snmp_client {

class SNMP_CLIENT_API OctetStr : public SnmpSyntax {
 public:
  OctetStr() = default;
  // The bytes of zero-terminated |text| without the zero; null gives "".
  OctetStr(const char* text);
  OctetStr(const unsigned char* data, size_t length);
  explicit OctetStr(std::string bytes) : bytes_(std::move(bytes)) {}

  OctetStr(const OctetStr&) = default;
  OctetStr(OctetStr&&) noexcept = default;
  OctetStr& operator=(const OctetStr&) = default;
  OctetStr& operator=(OctetStr&&) noexcept = default;

  // The whole value: len() bytes at data(), which may hold zero bytes.
  size_t len() const { return bytes_.size(); }
  const unsigned char* data() const {
    return reinterpret_cast<const unsigned char*>(bytes_.data());
  }
  const std::string& bytes() const { return bytes_; }

  friend bool operator==(const OctetStr& a, const OctetStr& b) {
    return a.get_syntax() == b.get_syntax() && a.bytes_ == b.bytes_;
  }

  uint32_t get_syntax() const override { return kSyntaxOctets; }
  // The bytes as they are when every one is printable ASCII (0x20 to 0x7E),
  // tab, CR or LF; otherwise every byte as two upper-case hex digits, the
  // numbers separated by single blanks ("07 E6 0C 12 ..."). Valid until the
  // value changes or dies.
  const char* get_printable() const override;
  // The hex form above, whatever the bytes are.
  std::string get_printable_hex() const;
  SnmpSyntax* clone() const override;
  bool assign(const SnmpSyntax& source) override;

 private:
  std::string bytes_;
  mutable std::string text_;
};

class SNMP_CLIENT_API OpaqueStr : public OctetStr {
 public:
  using OctetStr::OctetStr;
  uint32_t get_syntax() const override { return kSyntaxOpaque; }
  SnmpSyntax* clone() const override;
};

}  // namespace snmp_client
