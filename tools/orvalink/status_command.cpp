// `orvalink status`: the one screen an administrator reads at a glance, or
// the same summary as JSON; for several devices at once (fleet.h), each
// printed whole in the order given.
#include <string>

#include "command_output.h"
#include "commands.h"
#include "console.h"
#include "fleet.h"
#include "label_table.h"
#include "printer_status.h"
#include "session.h"
#include "status_page.h"

namespace orvalink::cli {
namespace {

// several: more than one device is named, each printed whole (fleet.h).
ExitCode StatusOfDevice(const Options& options, const std::string& device, bool several) {
  Session session;
  if (ExitCode code = OpenSession(options, &session); code != kExitOk) return code;
  if (ExitCode code = ConnectDevice(options, device, &session); code != kExitOk) return code;
  const LabelTable labels = LabelTable::Load(session.mapFolder);
  StatusReadLimits limits;
  limits.timeout = options.timeout.value_or(kDefaultTimeout);
  limits.retries = options.retries.value_or(kDefaultRetries);
  PrinterStatus status = ReadPrinterStatus(&session.root, session.settings.get(), labels, limits);
  if (!status.answered) {
    Fail(NoAnswerMessage(options, session, status.failure, status.exchanges));
    return kExitFailed;
  }
  if (options.json) {
    Json document = StatusJson(device, status);
    AddProviderJson(session, &document);
    Print(JsonText(document, several));
  } else {
    // Several pages are kept apart by a blank line.
    Print(StatusText(device, status, StatusStyle{OutputWidth(), UseColour()}) +
          (several ? "\n" : ""));
  }
  if (!status.complete) {
    Fail(StoppedAnsweringMessage(device));
    return kExitFailed;
  }
  if (status.unanswered > 0) {
    Fail("warning: " + std::to_string(status.unanswered) + " elements got no answer from " +
         device);
  }
  return kExitOk;
}

}  // namespace

ExitCode RunStatus(const Options& options) {
  if (options.devices.size() == 1 && options.devicesFile.empty()) {
    return StatusOfDevice(options, options.devices[0], false);
  }
  return RunForDevices(options, [](const Options& own, const std::string& device) {
    return StatusOfDevice(own, device, true);
  });
}

}  // namespace orvalink::cli
