/*
 * Turns the parts of a /probe request into checked values: the target address, the time allowed
 * and any parameter given twice. ParseProbeTarget leaves the grammar to the client's
 * ReadAddressText and then refuses some forms that parser takes. ProbeBudget falls back to the
 * default for a header it cannot use, where the target check reports an error. The functions share
 * no state.
 */
#include "probe_request.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "snmp_client/address_text.h"

namespace orvalink::exporter {
namespace {

constexpr size_t kMaxAddressLength = 63;  // the device address setting's field, less its terminator

// What is wrong with a target, in words of the exporter's own.
std::string TargetFault(snmp_client::AddressFault fault) {
  using enum snmp_client::AddressFault;
  switch (fault) {
    case kUrl: return "a URL is not an address: the target is HOST[:PORT]";
    case kNoClosingBracket: return "the target's IPv6 address has no closing ']'";
    case kNotIpv4:
      return "the target is not an IPv4 address (four numbers of 0 to 255 without leading zeros)";
    case kNotIpv6: return "the target is not an IPv6 address";
    case kLeadingHyphen: return "the target is not a host name: a name does not begin with '-'";
    case kBadPort: return "the target's port is not a number from 1 to 65535";
    default: return "the target is not a host name or an IP address, with an optional :PORT";
  }
}

}  // namespace

bool ParseProbeTarget(std::string_view target, std::string* address, std::string* error) {
  if (target.empty()) {
    *error = "no target given: /probe?target=HOST[:PORT]&auth=NAME";
    return false;
  }
  // 63 characters pass and 64 fail, before the text is parsed.
  if (target.size() > kMaxAddressLength) {
    *error = "the target is longer than " + std::to_string(kMaxAddressLength) + " characters";
    return false;
  }
  // The client's grammar, and the policy of a URL's target on top: HOST or
  // HOST:PORT, an IPv6 address in brackets.
  snmp_client::AddressText read;
  std::string why;  // quotes the text: not for a reply
  snmp_client::AddressFault fault = snmp_client::AddressFault::kNone;
  if (!snmp_client::ReadAddressText(target, &read, &why, &fault)) {
    *error = TargetFault(fault);
    return false;
  }
  // The client's grammar also takes HOST/PORT, so "printer/161" parses and has to be refused here.
  if (read.portMark == '/') {
    *error = "the target is not a host name or an IP address, with an optional :PORT";
    return false;
  }
  // "::1" parses too, but without brackets a port could not be told from the address's last group.
  if (read.kind == snmp_client::HostKind::kIpv6 && !read.bracketed) {
    *error = "an IPv6 target is written in brackets: [ADDRESS]:PORT";
    return false;
  }
  *address = std::string(target);
  // The address is the target as given, brackets and port included; it is left untouched on
  // failure.
  return true;
}

std::chrono::milliseconds ProbeBudget(std::optional<std::string_view> scrapeTimeoutHeader) {
  std::chrono::milliseconds timeout = kDefaultScrapeTimeout;
  if (scrapeTimeoutHeader) {
    std::string_view text = *scrapeTimeoutHeader;
    double seconds = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The whole text must be the number, so "5s" fails. from_chars also reads "nan" and "inf",
    // which isfinite turns away.
    if (ec == std::errc() && end == text.data() + text.size() && std::isfinite(seconds) &&
        seconds > 0) {
      // Capped while still a double, since converting one too large for int64_t is undefined:
      // "3600" becomes 60000 ms.
      timeout = std::chrono::milliseconds(static_cast<int64_t>(
          std::min<double>(seconds * 1000, static_cast<double>(kMaxScrapeTimeout.count()))));
    }
  }
  // The two margins meet at 2 s: 4500 ms loses 500 and leaves 4000, 1000 ms loses 250 and leaves
  // 750.
  std::chrono::milliseconds margin =
      std::min<std::chrono::milliseconds>(std::chrono::milliseconds(500), timeout / 4);
  return timeout - margin;
}

std::string RepeatedQueryParameter(std::string_view target) {
  size_t query = target.find('?');
  if (query == std::string_view::npos) return "";
  std::set<std::string> seen;
  size_t start = query + 1;
  // start may equal the size, after a final '?' or '&'; substr then gives an empty pair and the
  // loop ends.
  while (start <= target.size()) {
    size_t end = target.find('&', start);
    if (end == std::string_view::npos) end = target.size();
    std::string_view pair = target.substr(start, end - start);
    // Decoded after the split, so an escaped '&' or '=' stays inside its name and "targ%65t"
    // counts as "target".
    std::string name =
        httplib::detail::decode_url(std::string(pair.substr(0, pair.find('='))), true);
    if (!name.empty() && !seen.insert(name).second) return name;
    start = end + 1;
  }
  return "";
}

}  // namespace orvalink::exporter
