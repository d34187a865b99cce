#include "probe_request.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace orvalink::exporter {
namespace {

constexpr size_t kMaxAddressLength = 63;  // the device address setting's field, less its terminator

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A DNS host name or dotted IPv4 address (RFC 1123 2.1): labels of letters,
// digits and inner hyphens, 1 to 63 long, joined by single dots.
bool IsHostName(std::string_view host) {
  if (host.empty() || host.back() == '.') return false;
  size_t start = 0;
  while (start <= host.size()) {
    size_t dot = host.find('.', start);
    std::string_view label =
        host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
      return false;
    for (char c : label) {
      if (!IsAlnum(c) && c != '-') return false;
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return true;
}

// The inside of [...]: hex digits, colons and the dots of an embedded IPv4
// address; the address parser decides the rest.
bool IsIpv6Text(std::string_view text) {
  if (text.find(':') == std::string_view::npos) return false;
  for (char c : text) {
    if (!IsHex(c) && c != ':' && c != '.') return false;
  }
  return true;
}

bool IsPort(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && IsDigit(text[0]) && value >= 1 &&
         value <= 65535;
}

}  // namespace

bool ParseProbeTarget(std::string_view target, std::string* address, std::string* error) {
  if (target.empty()) {
    *error = "no target given: /probe?target=HOST[:PORT]&auth=NAME";
    return false;
  }
  if (target.size() > kMaxAddressLength) {
    *error = "the target is longer than " + std::to_string(kMaxAddressLength) + " characters";
    return false;
  }
  std::string_view host = target;
  std::string_view port;
  bool bracketed = false;
  if (target.front() == '[') {
    size_t close = target.find(']');
    if (close == std::string_view::npos) {
      *error = "the target's IPv6 address has no closing ']'";
      return false;
    }
    host = target.substr(1, close - 1);
    std::string_view rest = target.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') {
        *error = "the target has text after its IPv6 address that is no :PORT";
        return false;
      }
      port = rest.substr(1);
      if (!IsPort(port)) {
        *error = "the target's port is not a number from 1 to 65535";
        return false;
      }
    }
    bracketed = true;
  } else if (size_t colon = target.find(':'); colon != std::string_view::npos) {
    host = target.substr(0, colon);
    port = target.substr(colon + 1);
    if (port.find(':') != std::string_view::npos) {
      *error = "an IPv6 target is written in brackets: [ADDRESS]:PORT";
      return false;
    }
    if (!IsPort(port)) {
      *error = "the target's port is not a number from 1 to 65535";
      return false;
    }
  }
  if (bracketed ? !IsIpv6Text(host) : !IsHostName(host)) {
    *error = "the target is not a host name or an IP address, with an optional :PORT";
    return false;
  }
  *address = std::string(target);
  return true;
}

std::chrono::milliseconds ProbeBudget(std::optional<std::string_view> scrapeTimeoutHeader) {
  std::chrono::milliseconds timeout = kDefaultScrapeTimeout;
  if (scrapeTimeoutHeader) {
    std::string_view text = *scrapeTimeoutHeader;
    double seconds = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (ec == std::errc() && end == text.data() + text.size() && std::isfinite(seconds) &&
        seconds > 0) {
      timeout = std::chrono::milliseconds(static_cast<int64_t>(
          std::min<double>(seconds * 1000, static_cast<double>(kMaxScrapeTimeout.count()))));
    }
  }
  std::chrono::milliseconds margin =
      std::min<std::chrono::milliseconds>(std::chrono::milliseconds(500), timeout / 4);
  return timeout - margin;
}

std::string RepeatedQueryParameter(std::string_view target) {
  size_t query = target.find('?');
  if (query == std::string_view::npos) return "";
  std::set<std::string> seen;
  size_t start = query + 1;
  while (start <= target.size()) {
    size_t end = target.find('&', start);
    if (end == std::string_view::npos) end = target.size();
    std::string_view pair = target.substr(start, end - start);
    std::string name =
        httplib::detail::decode_url(std::string(pair.substr(0, pair.find('='))), true);
    if (!name.empty() && !seen.insert(name).second) return name;
    start = end + 1;
  }
  return "";
}

}  // namespace orvalink::exporter
