/*
 * Builds a device's settings from the options and connects with them, reporting bad settings as a
 * usage error and a failed connection as kExitFailed.
 */
#include "commands/commands.h"

namespace orvalink::cli {

ExitCode Connect(const Options& options, const std::string& address, const Auth* auth,
                 Device* device) {
  host::DeviceSettings settings;
  std::string error;
  if (!DeviceSettingsFor(address, options, auth, &settings, &error))
    return UsageError(options.command, error);
  if (!ConnectDevice(settings, device, &error)) {
    Fail(error);
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace orvalink::cli
