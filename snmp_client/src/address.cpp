// GenAddress: parsing "host", "host:port", "host/port", "[v6]:port" and
// resolving the host once, at construction.
#include "snmp_client/address.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "address_text.h"
#include "transport.h"

namespace snmp_client {
namespace {

// "1" to "65535", digits only.
bool ParsePort(const std::string& text, uint16_t& port) {
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

// Splits |text| into host and port text; false when its shape is wrong.
bool SplitHostPort(const std::string& text, std::string& host, std::string& port) {
  port.clear();
  if (!text.empty() && text[0] == '[') {
    size_t close = text.find(']');
    if (close == std::string::npos) return false;
    host = text.substr(1, close - 1);
    std::string rest = text.substr(close + 1);
    if (rest.empty()) return true;
    if (rest[0] != ':' && rest[0] != '/') return false;
    port = rest.substr(1);
    return !port.empty();
  }
  size_t slash = text.find('/');
  if (slash != std::string::npos) {
    host = text.substr(0, slash);
    port = text.substr(slash + 1);
    return !port.empty();
  }
  size_t colon = text.find(':');
  if (colon != std::string::npos && text.find(':', colon + 1) == std::string::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    return !port.empty();
  }
  host = text;  // a name, an IPv4 literal or a bare IPv6 literal
  return true;
}

}  // namespace

bool SplitAddressText(const std::string& text, std::string& host, uint16_t& port) {
  std::string portText;
  if (!SplitHostPort(text, host, portText) || host.empty()) return false;
  port = kDefaultSnmpPort;
  return portText.empty() || ParsePort(portText, port);
}

GenAddress::GenAddress(const char* text, int kind) {
  if (text == nullptr) return;
  if (kind != kAddressAuto && kind != kAddressIp && kind != kAddressUdp) return;
  std::string host;
  uint16_t port = kDefaultSnmpPort;
  if (!SplitAddressText(text, host, port)) return;
  int family = 0;
  unsigned char bytes[16] = {};
  uint32_t scopeId = 0;
  if (!transport::ResolveHost(host, family, bytes, scopeId)) return;
  *this = FromParts(family, bytes, port, scopeId);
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
