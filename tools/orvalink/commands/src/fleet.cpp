/*
 * Runs one command over many devices and joins the results into one output and one exit code.
 * CollectDevices gathers the addresses, then RunForDevices resolves their auths, opens the module
 * and checks the element names, so a mistake in any of these ends the command before perDevice is
 * first called. RunInOrder then runs the devices side by side, capturing what each prints, and
 * hands the outcomes back in device order for printing.
 */
#include "commands/fleet.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "commands/command_line.h"
#include "device/device.h"
#include "render/console.h"
#include "render/json_document.h"

namespace orvalink::cli {
namespace {

// What one device's run printed, and how it ended.
struct DeviceOutcome {
  ExitCode code = kExitOk;
  std::string out;
  std::string err;
};

// The message of the last "orvalink: " line of err, for a failure's JSON.
std::string LastMessage(const std::string& err) {
  std::string message;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    // Matching at position 0 makes this a prefix test; the prefix is 10 characters long. Later
    // matches overwrite earlier ones, and without a match the message stays empty.
    if (line.rfind("orvalink: ", 0) == 0) message = line.substr(10);
  }
  return message;
}

// Every device of options, in order; false after a usage error.
bool CollectDevices(const Options& options, std::vector<FleetDevice>* devices, ExitCode* code) {
  for (const std::string& address : options.devices) devices->push_back({address, "", "--device"});
  if (options.devicesFile.empty()) return true;
  std::ifstream file(options.devicesFile, std::ios::binary);
  if (!file) {
    *code = UsageError(options.command, "--devices " + options.devicesFile + ": cannot be read");
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  std::string error;
  if (!ParseDevicesFile(text.str(), options.devicesFile, devices, &error)) {
    *code = UsageError(options.command, error);
    return false;
  }
  // The list is shared with --device, so a file without addresses is refused only if no device
  // came from there either.
  if (devices->empty()) {
    *code = UsageError(options.command, "--devices " + options.devicesFile + " names no device");
    return false;
  }
  return true;
}

}  // namespace

ExitCode RunForDevices(const Options& options,
                       const std::function<ExitCode(const Options&, const std::string& device,
                                                    const Auth* auth)>& perDevice) {
  ExitCode code = kExitOk;
  std::vector<FleetDevice> devices;
  if (!CollectDevices(options, &devices, &code)) return code;

  // Each device's auth, from the configuration file.
  std::optional<Configuration> config;
  if (!options.configPath.empty()) {
    std::string error;
    config = LoadConfiguration(options.configPath, &error);
    if (!config) return UsageError(options.command, "the configuration is not valid:\n" + error);
  }
  // A null entry means that the device names no auth. The configuration must outlive the runs,
  // because these pointers are handed to perDevice.
  std::vector<const Auth*> auths(devices.size(), nullptr);
  for (size_t i = 0; i < devices.size(); ++i) {
    if (devices[i].auth.empty()) continue;
    // A configuration is required only once some device names an auth.
    if (!config) {
      return UsageError(options.command,
                        devices[i].where + ": auth=" + devices[i].auth + " needs --config FILE");
    }
    auths[i] = config->Find(devices[i].auth);
    if (auths[i] == nullptr) {
      return UsageError(options.command,
                        devices[i].where + ": the configuration has no auth " + devices[i].auth);
    }
  }

  // The module is loaded and started here, once, and stays loaded while the
  // devices are read; what every device would refuse is refused once.
  Device first;
  if (ExitCode opened = OpenDevice(options, &first); opened != kExitOk) return opened;
  // Names are looked up in the schema just opened; only success matters, and the nodes found are
  // not kept.
  for (const std::string& element : options.elements) {
    ElementNode* table = nullptr;
    std::string error;
    if (FindNamedNode(first.root, element, &table, &error) == nullptr)
      return UsageError(options.command, error);
  }
  Options quiet = options;
  quiet.verbose = false;  // said once, by the device above

  ProgressLine progress("devices");
  // The bound is raised to at least 1 before the cast, since a negative number would turn into a
  // huge size_t.
  RunInOrder<DeviceOutcome>(
      devices.size(), static_cast<size_t>(std::max(options.parallel, 1)),
      [&](size_t i) {
        // Must exist before perDevice is called, so that its output is captured. The texts are
        // moved out before the capture ends with this scope.
        CapturedOutput captured;
        DeviceOutcome outcome;
        outcome.code = perDevice(quiet, devices[i].address, auths[i]);
        outcome.out = std::move(captured.out);
        outcome.err = std::move(captured.err);
        return outcome;
      },
      [&](size_t i, DeviceOutcome& outcome) {
        progress.Finish();
        // A failure record is made up only if the run printed nothing; a run that failed after
        // printing keeps its own output.
        if (options.json && outcome.out.empty() && outcome.code != kExitOk) {
          Json failure = JsonDocument();
          failure["device"] = devices[i].address;
          failure["outcome"] = "failed";
          failure["exit"] = static_cast<int>(outcome.code);
          failure["message"] = LastMessage(outcome.err);
          outcome.out = JsonText(failure, true);
        } else if (!options.json && outcome.out.empty() && outcome.code != kExitOk) {
          outcome.out = "device " + EscapeControls(devices[i].address) +
                        "\n  failed: " + LastMessage(outcome.err) + "\n";
        }
        Print(outcome.out);
        // Written by length, so a null character in the text does not cut it short.
        std::fwrite(outcome.err.data(), 1, outcome.err.size(), stderr);
        // The highest code wins: devices ending with 0, 3 and 1 give 3.
        code = std::max(code, outcome.code);
      },
      [&](size_t done) { progress.Update(done, devices.size()); });
  progress.Finish();
  return code;
}

}  // namespace orvalink::cli
