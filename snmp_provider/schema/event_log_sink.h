// EventLogSink: where the map-file loader reports a file it cannot open and an
// invalid line. The schema table holds a pointer to one, which may be null
// (then nothing is reported; the provider's engine loads without a sink).
// Callers implement Report to collect the reports (a map-file checker, a
// test); EventSourceSink sends them to the system event log.
//
// Reports are made on the thread that loads the schema.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/eventlog.h"

namespace orvalink {

// A map file cannot be opened. Strings: the file's full path; the system's
// message text for the error the open left (at most 99 characters).
constexpr DWORD kEventMapFileOpenFailed = 0xC00003E9;
// A definition line is invalid. Strings: the line's number in decimal,
// counting the file's lines that are not comments from 1; the line's first
// column (the whole line when it has no tab).
constexpr DWORD kEventInvalidMapLine = 0xC00003EA;

class EventLogSink {
 public:
  virtual ~EventLogSink() = default;

  // One report: the event type (EVENTLOG_ERROR_TYPE for both of the loader's),
  // the event id, and the insertion strings in order.
  virtual void Report(WORD type, DWORD eventId, const std::vector<std::string>& strings) = 0;
};

// Reports through ReportEventA on an event source that the caller registered
// (RegisterEventSourceA) and keeps open while this sink is in use.
class EventSourceSink : public EventLogSink {
 public:
  explicit EventSourceSink(HANDLE eventSource) : eventSource_(eventSource) {}
  EventSourceSink(const EventSourceSink&) = delete;
  EventSourceSink& operator=(const EventSourceSink&) = delete;

  // Category 0, no user SID, no raw data. A failing ReportEventA is ignored:
  // the load's result stays the caller's account of what went wrong.
  void Report(WORD type, DWORD eventId, const std::vector<std::string>& strings) override;

 private:
  HANDLE eventSource_;
};

}  // namespace orvalink
