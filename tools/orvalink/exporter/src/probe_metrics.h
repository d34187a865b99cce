// The answer to a probe: a printer's status (printer_status.h) in the
// Prometheus text exposition format (version 0.0.4), written with
// prometheus-cpp's serializer, which escapes label values as the format
// requires.
//
// Every series is a gauge. orvalink_up says whether the printer answered,
// and with the probe's duration and request count is always there; the
// printer's series (or a module's, module_read.h) follow only when it
// answered. Label values are the
// device's text with control characters turned into blanks, so a
// description read with line breaks stays on one dashboard line. The
// README lists the series. Pure formatting; any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "device/printer_status.h"
#include "module_read.h"

namespace orvalink::exporter {

struct ProbeOutcome {
  cli::PrinterStatus status;
  // What the read came to (read_outcome.h), as `read` and `status` say it.
  cli::ReadOutcome read;
  // False when the probe's deadline came before the read ended: the printer
  // counts as not answering and nothing of it is shown.
  bool finished = true;
  std::chrono::duration<double> duration{0};
  std::optional<uint64_t> requests;  // SNMP requests sent, where the provider counts them
  // A probe of a module of the configuration: its samples stand in for the
  // printer series.
  bool module = false;
  bool moduleAnswered = false;
  std::vector<Sample> samples;
};

// The metrics of one probe, in the text format.
std::string ProbeMetricsText(const ProbeOutcome& outcome);

// Text as a label value: control characters (C0 and DEL) become blanks, and
// blanks at either end are dropped.
std::string LabelText(std::string_view text);

}  // namespace orvalink::exporter
