// `orvalink status`: the one screen an administrator reads at a glance, or
// the same summary as JSON; for several devices at once (fleet.h), each
// printed whole in the order given.
#include <string>

#include "commands/commands.h"
#include "commands/fleet.h"
#include "device/device.h"
#include "device/label_table.h"
#include "device/printer_status.h"
#include "device/read_outcome.h"
#include "output/command_output.h"
#include "render/console.h"
#include "render/status_page.h"
#include "render/tree_output.h"

namespace orvalink::cli {
namespace {

// several: more than one device is named, each printed whole (fleet.h).
ExitCode StatusOfDevice(const Options& options, const std::string& device, const Auth* auth,
                        bool several) {
  Device opened;
  if (ExitCode code = OpenDevice(options, &opened); code != kExitOk) return code;
  if (ExitCode code = Connect(options, device, auth, &opened); code != kExitOk) return code;
  const LabelTable labels = LabelTable::Load(opened.mapFolder);
  for (const std::string& warning : labels.warnings()) WarnOnce(warning);
  StatusReadLimits limits;
  limits.timeout = opened.given.timeout.value_or(kDefaultTimeout);
  limits.retries = opened.given.retries.value_or(kDefaultRetries);
  PrinterStatus status = ReadPrinterStatus(&opened.root, opened.settings.get(), labels, limits);
  const ReadOutcome outcome = OutcomeOfRead(&opened, status.tally);
  if (!outcome.shown) {
    Fail(outcome.message);
    return outcome.exit;
  }
  if (options.json) {
    Json document = StatusJson(device, status);
    AddProviderJson(opened, &document);
    Print(JsonText(document, several));
  } else {
    // Several pages are kept apart by a blank line.
    Print(StatusText(device, status, StatusStyle{OutputWidth(), UseColour()}) +
          (several ? "\n" : ""));
  }
  if (!outcome.message.empty()) Fail(outcome.message);
  return outcome.exit;
}

}  // namespace

ExitCode RunStatus(const Options& options) {
  if (options.devices.size() == 1 && options.devicesFile.empty()) {
    return StatusOfDevice(options, options.devices[0], nullptr, false);
  }
  return RunForDevices(options,
                       [](const Options& own, const std::string& device, const Auth* auth) {
                         return StatusOfDevice(own, device, auth, true);
                       });
}

}  // namespace orvalink::cli
