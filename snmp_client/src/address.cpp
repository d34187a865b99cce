// GenAddress: reading the address text (snmp_client/address_text.h) and
// resolving a host name or IPv6 literal once, at construction.
#include "snmp_client/address.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "snmp_client/address_text.h"
#include "transport.h"

namespace snmp_client {

GenAddress::GenAddress(const char* text, int kind) {
  if (text == nullptr) return;
  if (kind != kAddressAuto && kind != kAddressIp && kind != kAddressUdp) return;
  AddressText read;
  std::string why;
  // Text outside the grammar is refused here, before any lookup.
  if (!ReadAddressText(text, &read, &why)) return;
  int family = 0;
  unsigned char bytes[16] = {};
  uint32_t scopeId = 0;
  if (read.kind == HostKind::kIpv4) {
    // Four numbers the grammar checked: no resolver, which would also
    // take forms the grammar refuses.
    unsigned number = 0;
    int at = 0;
    for (char c : read.host) {
      if (c == '.') {
        bytes[at++] = static_cast<unsigned char>(number);
        number = 0;
      } else {
        number = number * 10 + static_cast<unsigned>(c - '0');
      }
    }
    bytes[at] = static_cast<unsigned char>(number);
    family = 4;
  } else if (!transport::ResolveHost(read.host, family, bytes, scopeId)) {
    return;
  }
  *this = FromParts(family, bytes, read.port, scopeId);
}

GenAddress GenAddress::FromParts(int family, const unsigned char* bytes, uint16_t port,
                                 uint32_t scopeId) {
  GenAddress address;
  if ((family != 4 && family != 6) || bytes == nullptr) return address;
  address.family_ = family;
  std::memcpy(address.bytes_, bytes, family == 4 ? 4 : 16);
  address.port_ = port;
  address.scope_id_ = family == 6 ? scopeId : 0;
  return address;
}

bool operator==(const GenAddress& a, const GenAddress& b) {
  return a.family_ == b.family_ && a.port_ == b.port_ && a.scope_id_ == b.scope_id_ &&
         std::memcmp(a.bytes_, b.bytes_, sizeof a.bytes_) == 0;
}

std::string GenAddress::to_string() const {
  char text[64];
  if (family_ == 4) {
    std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", bytes_[0], bytes_[1], bytes_[2], bytes_[3],
                  port_);
    return text;
  }
  if (family_ == 6) {
    // Full form, groups without leading zeros; no "::" compression.
    std::string out = "[";
    for (int i = 0; i < 8; ++i) {
      std::snprintf(text, sizeof text, i == 0 ? "%x" : ":%x",
                    (unsigned{bytes_[2 * i]} << 8) | bytes_[2 * i + 1]);
      out += text;
    }
    std::snprintf(text, sizeof text, "]:%u", port_);
    return out + text;
  }
  return std::string();
}

}  // namespace snmp_client
