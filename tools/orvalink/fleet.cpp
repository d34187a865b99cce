/*
 * Runs one command against a list of devices and joins the runs into one stream of output and one
 * exit code. Devices come from the options and then from a devices file; their auths are looked
 * up, the module is opened and the element names are resolved before perDevice is first called, so
 * a mistake in any of these ends the run with one error. Each run then gets its own copy of the
 * options and leaves a DeviceOutcome, which a second callback prints and folds into the exit code.
 */
#include "fleet.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "command_line.h"
#include "command_output.h"
#include "console.h"
#include "device_address.h"
#include "exporter/exporter_config.h"
#include "json_document.h"
#include "session.h"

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
    // rfind with position 0 matches only at the start of the line, and 10 is the length of the
    // prefix. A later match replaces an earlier one, so "orvalink: a" followed by "orvalink: b"
    // gives "b"; with no such line the message stays empty.
    if (line.rfind("orvalink: ", 0) == 0) message = line.substr(10);
  }
  return message;
}

// Every device of options, in order; false after a usage error.
bool CollectDevices(const Options& options, std::vector<FleetDevice>* devices, ExitCode* code) {
  // These entries carry no auth, so they are read with the command line's own options. "--device"
  // stands where a file entry has its path and line.
  for (const std::string& address : options.devices) devices->push_back({address, "", "--device"});
  if (options.devicesFile.empty()) return true;
  // Binary mode keeps the bytes as they are; a carriage return left at a line's end counts as a
  // blank in Words.
  std::ifstream file(options.devicesFile, std::ios::binary);
  if (!file) {
    *code = UsageError(options.command, "--devices " + options.devicesFile + ": cannot be read");
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  std::string error;
  // Entries are appended after those of --device, which keeps the two sources in one ordered list.
  if (!ParseDevicesFile(text.str(), options.devicesFile, devices, &error)) {
    *code = UsageError(options.command, error);
    return false;
  }
  // The test is on the joined list: a file of nothing but comments is refused here when no
  // --device was given, and passes when one was.
  if (devices->empty()) {
    *code = UsageError(options.command, "--devices " + options.devicesFile + " names no device");
    return false;
  }
  return true;
}

// The options one device is read with: its auth's community, SNMP version,
// timeout and retries; the command line's --snmp-version, --timeout and
// --retries win over the auth's.
Options DeviceOptions(const Options& options, const exporter::Auth* auth) {
  Options own = options;
  // A null auth leaves the copy as the command line set it.
  if (auth != nullptr) {
    // The communities are replaced without a test, unlike the three settings below, which give way
    // to a value from the command line.
    own.community = auth->community;
    own.writeCommunity = auth->community;
    if (!options.snmpVersion && auth->version == 2) own.snmpVersion = kSnmpVersion2cOption;
    if (!options.timeout) own.timeout = auth->timeout;
    if (!options.retries) own.retries = auth->retries;
  }
  return own;
}

// The blank-separated words of a line.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t start = 0;
  while (true) {
    start = line.find_first_not_of(" \t\r", start);
    if (start == std::string_view::npos) return words;
    size_t end = line.find_first_of(" \t\r", start);
    words.push_back(
        line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return words;
    start = end;
  }
}

}  // namespace

bool IsAuthName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// Stops at the first fault; devices of earlier lines are then already in the list, so a caller
// must go by the return value.
bool ParseDevicesFile(std::string_view text, const std::string& path,
                      std::vector<FleetDevice>* devices, std::string* error) {
  size_t number = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Counted before blank and comment lines are skipped, so that the number in a message is the
    // line's real place in the file.
    ++number;
    if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::vector<std::string_view> words = Words(line);
    if (words.empty()) continue;
    const std::string where = path + ":" + std::to_string(number);
    FleetDevice device{std::string(words[0]), "", where};
    DeviceAddress address;
    std::string why;
    if (device.address.size() > kMaxSettingText) {
      *error =
          where + ": the address is longer than " + std::to_string(kMaxSettingText) + " characters";
      return false;
    }
    // Parsed just to validate it: the device keeps the text, and that text is what perDevice
    // receives.
    if (!ParseDeviceAddress(device.address, &address, &why)) {
      *error = where + ": " + why;
      return false;
    }
    for (size_t w = 1; w < words.size(); ++w) {
      constexpr std::string_view kAuth = "auth=";
      if (words[w].substr(0, kAuth.size()) != kAuth || !device.auth.empty()) {
        *error = where + ": after the address only auth=NAME may follow, once";
        return false;
      }
      device.auth = std::string(words[w].substr(kAuth.size()));
      if (!IsAuthName(device.auth)) {
        *error = where + ": an auth name is 1 to 64 letters, digits, '_', '-' or '.'";
        return false;
      }
    }
    devices->push_back(std::move(device));
  }
  return true;
}

ExitCode RunForDevices(
    const Options& options,
    const std::function<ExitCode(const Options&, const std::string& device)>& perDevice) {
  ExitCode code = kExitOk;
  std::vector<FleetDevice> devices;
  if (!CollectDevices(options, &devices, &code)) return code;

  // Each device's auth, from the configuration file.
  std::optional<exporter::ExporterConfig> config;
  if (!options.configPath.empty()) {
    std::string error;
    config = exporter::LoadExporterConfig(options.configPath, &error);
    if (!config) return UsageError(options.command, "the configuration is not valid:\n" + error);
  }
  // Runs parallel to devices, with null for a device without an auth. The pointers come from
  // config, which stays in scope until the runs are over.
  std::vector<const exporter::Auth*> auths(devices.size(), nullptr);
  for (size_t i = 0; i < devices.size(); ++i) {
    if (devices[i].auth.empty()) continue;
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
  Session first;
  if (ExitCode opened = OpenSession(options, &first); opened != kExitOk) return opened;
  for (const std::string& element : options.elements) {
    ElementNode* table = nullptr;
    std::string error;
    if (FindNamedNode(first.root, element, &table, &error) == nullptr)
      return UsageError(options.command, error);
  }
  Options quiet = options;
  quiet.verbose = false;  // said once, by the session above

  ProgressLine progress("devices");
  // The floor of 1 also guards the cast: a negative parallel would turn into a huge size_t. The
  // callbacks capture locals by reference, so they are valid only while this call is on the stack.
  RunInOrder<DeviceOutcome>(
      devices.size(), static_cast<size_t>(std::max(options.parallel, 1)),
      [&](size_t i) {
        // Must exist before perDevice runs, since its out and err are what the outcome takes over
        // afterwards.
        CapturedOutput captured;
        DeviceOutcome outcome;
        outcome.code = perDevice(DeviceOptions(quiet, auths[i]), devices[i].address);
        outcome.out = std::move(captured.out);
        outcome.err = std::move(captured.err);
        return outcome;
      },
      [&](size_t i, DeviceOutcome& outcome) {
        progress.Finish();
        // A failed run that printed nothing still gets an entry on standard output, here as JSON
        // and below as text. Output that a failed run did produce is kept as it is.
        if (options.json && outcome.out.empty() && outcome.code != kExitOk) {
          Json failure = JsonDocument();
          failure["device"] = devices[i].address;
          failure["outcome"] = "failed";
          failure["exit"] = static_cast<int>(outcome.code);
          failure["message"] = LastMessage(outcome.err);
          outcome.out = JsonText(failure, true);
        } else if (!options.json && outcome.out.empty() && outcome.code != kExitOk) {
          outcome.out =
              "device " + devices[i].address + "\n  failed: " + LastMessage(outcome.err) + "\n";
        }
        Print(outcome.out);
        std::fputs(outcome.err.c_str(), stderr);
        // The numerically largest code wins, so a later success does not hide an earlier failure.
        code = std::max(code, outcome.code);
      },
      [&](size_t done) { progress.Update(done, devices.size()); });
  progress.Finish();
  return code;
}

}  // namespace orvalink::cli
