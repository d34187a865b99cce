#include "device/device_address.h"

#include <algorithm>
#include <cctype>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

namespace orvalink::cli {
namespace {

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

bool IsDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ParsePort(std::string_view text, uint16_t* port) {
  if (!IsDigits(text) || text.size() > 5) return false;
  unsigned value = 0;
  for (char c : text) value = value * 10 + static_cast<unsigned>(c - '0');
  if (value == 0 || value > 65535) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

// An IPv6 literal as inet_pton takes it, with an optional "%zone" of
// letters, digits, '-', '_' and '.'.
bool IsIpv6Literal(std::string_view text) {
  std::string_view address = text.substr(0, text.find('%'));
  if (address.size() < text.size()) {
    std::string_view zone = text.substr(address.size() + 1);
    if (zone.empty() || !std::all_of(zone.begin(), zone.end(), [](char c) {
          return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
        })) {
      return false;
    }
  }
  if (address.empty() || address.size() > 45) return false;
  unsigned char bytes[16];
  return inet_pton(AF_INET6, std::string(address).c_str(), bytes) == 1;
}

// A host name of labels of letters, digits, '-' and '_', separated by dots
// (RFC 1123 2.1, with the underscore some networks use).
bool IsHostName(std::string_view text) {
  if (text.empty() || text.size() > 253) return false;
  size_t label = 0;
  for (char c : text) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
      continue;
    }
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    if (++label > 63) return false;
  }
  return true;
}

bool CheckHost(std::string_view host, DeviceAddress* address, std::string* error) {
  address->host = std::string(host);
  if (host.empty()) {
    *error = "no host";
    return false;
  }
  // Only digits and dots: meant as an IPv4 literal, so it must be one.
  if (std::all_of(host.begin(), host.end(),
                  [](char c) { return c == '.' || (c >= '0' && c <= '9'); })) {
    unsigned char bytes[4];
    if (inet_pton(AF_INET, std::string(host).c_str(), bytes) != 1) {
      *error = Quoted(host) + " is not an IPv4 address (four numbers of 0 to 255, as 192.0.2.10)";
      return false;
    }
    address->kind = DeviceAddress::Host::kIpv4;
    return true;
  }
  if (host.find(':') != std::string_view::npos) {
    if (!IsIpv6Literal(host)) {
      *error = Quoted(host) + " is not an IPv6 address";
      return false;
    }
    address->kind = DeviceAddress::Host::kIpv6;
    return true;
  }
  if (!IsHostName(host)) {
    *error = Quoted(host) + " is not a host name (letters, digits, '-' and '.')";
    return false;
  }
  address->kind = DeviceAddress::Host::kName;
  return true;
}

}  // namespace

bool ParseDeviceAddress(std::string_view text, DeviceAddress* address, std::string* error) {
  *address = DeviceAddress();
  std::string_view host = text;
  std::string_view port;
  bool hasPort = false;
  if (!text.empty() && text[0] == '[') {
    size_t close = text.find(']');
    if (close == std::string_view::npos) {
      *error = Quoted(text) + " has no ] after its IPv6 address";
      return false;
    }
    host = text.substr(1, close - 1);
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':' && rest[0] != '/') {
        *error = Quoted(rest) + " after ] is not :PORT";
        return false;
      }
      port = rest.substr(1);
      hasPort = true;
    }
    if (host.find(':') == std::string_view::npos) {
      *error = Quoted(host) + " in brackets is not an IPv6 address";
      return false;
    }
  } else if (size_t slash = text.find('/'); slash != std::string_view::npos) {
    host = text.substr(0, slash);
    port = text.substr(slash + 1);
    hasPort = true;
  } else if (size_t colon = text.find(':'); colon != std::string_view::npos &&
                                            text.find(':', colon + 1) == std::string_view::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    hasPort = true;
  }
  if (host.empty()) {
    *error = text.empty() ? "the address is empty" : Quoted(text) + " has no host before its port";
    return false;
  }
  if (!CheckHost(host, address, error)) return false;
  if (hasPort && !ParsePort(port, &address->port)) {
    *error =
        "the port " + Quoted(port) + " of " + Quoted(text) + " is not a number from 1 to 65535";
    return false;
  }
  return true;
}

}  // namespace orvalink::cli
