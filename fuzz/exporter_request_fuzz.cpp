// Fuzzes what the exporter takes from a probe's HTTP request before it
// reads a printer: the target's query as the HTTP library parses it, the
// check for a parameter named twice, the printer's address, and the
// scrape-timeout header's budget. Input: the request's target, a line
// feed, the header's value (absent without the line feed).
#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "probe_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t newline = input.find('\n');
  std::string_view target = input.substr(0, newline);
  std::optional<std::string_view> header;
  if (newline != std::string_view::npos) header = input.substr(newline + 1);

  using namespace orvalink::exporter;
  std::string repeated = RepeatedQueryParameter(target);
  if (!repeated.empty() && std::string_view(target).find('?') == std::string_view::npos) abort();

  httplib::Params params;
  if (size_t query = target.find('?'); query != std::string_view::npos)
    httplib::detail::parse_query_text(std::string(target.substr(query + 1)), params);
  for (const auto& [name, value] : params) {
    if (name != "target") continue;
    std::string address, error;
    if (ParseProbeTarget(value, &address, &error)) {
      // What passes is an SNMP address the device setting holds.
      if (address.empty() || address.size() > 63) abort();
    } else if (error.empty()) {
      abort();
    }
  }
  // A timeout too short to read anything leaves no time at all, never less.
  auto budget = ProbeBudget(header);
  if (budget.count() < 0 || budget > kMaxScrapeTimeout) abort();
  return 0;
}
