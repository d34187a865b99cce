// What a probe is asked for, checked before anything is read: the target
// printer's SNMP address and the time the probe may take.
//
// The target is the one thing a caller steers, and it can steer only an
// SNMP address: a host name, a dotted IPv4 address or a bracketed IPv6
// address, and a port. Nothing else a device setting takes (a '/' port, a
// community, text of any other shape) passes. Pure functions; any thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace orvalink::exporter {

// The scrape timeout a probe assumes when its request does not say (a
// browser's, not Prometheus's), and the longest one it takes.
constexpr std::chrono::milliseconds kDefaultScrapeTimeout{10000};
constexpr std::chrono::milliseconds kMaxScrapeTimeout{60000};

// HOST[:PORT] as the device address the provider takes ("host", "host:port",
// "[v6]:port"). False with *error saying what is wrong (without repeating
// the text, which may be anything) for any other form, a port outside 1 to
// 65535, or more than 63 characters.
bool ParseProbeTarget(std::string_view target, std::string* address, std::string* error);

// The time a probe may take to answer: the X-Prometheus-Scrape-Timeout-Seconds
// header's value (kDefaultScrapeTimeout when absent or not a positive number,
// at most kMaxScrapeTimeout) less a margin for the answer to travel: half a
// second, or a quarter of a shorter timeout.
std::chrono::milliseconds ProbeBudget(std::optional<std::string_view> scrapeTimeoutHeader);

// The first query parameter named more than once in a request's target
// (its path and raw query, "/probe?target=a&target=b"), its name decoded;
// "" when none is. A parameter given twice, even with one value, is refused
// rather than one of its values taken.
std::string RepeatedQueryParameter(std::string_view target);

}  // namespace orvalink::exporter
