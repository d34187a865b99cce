/*
 * Passes a report's strings to the system event log as an array of C pointers.
 */
#include "schema/event_log_sink.h"

#include <limits>

namespace orvalink {

void EventSourceSink::Report(WORD type, DWORD eventId, const std::vector<std::string>& strings) {
  // The count is passed as a WORD, so 65536 strings would wrap to 0.
  if (strings.size() > std::numeric_limits<WORD>::max()) return;
  std::vector<LPCSTR> pointers;
  pointers.reserve(strings.size());
  for (const std::string& s : strings) pointers.push_back(s.c_str());
  ReportEventA(eventSource_, type, 0, eventId, nullptr, static_cast<WORD>(pointers.size()), 0,
               pointers.empty() ? nullptr : pointers.data(), nullptr);
}

}  // namespace orvalink
