// `orvalink check-maps`: the map files of a folder checked as the provider
// loads them, with line numbers.
#include <string>

#include "commands/commands.h"
#include "commands/map_check.h"
#include "device/provider_loader.h"
#include "output/command_output.h"

namespace orvalink::cli {

ExitCode RunCheckMaps(const Options& options) {
  std::string folder = options.mapDirectory;
  if (folder.empty()) folder = DefaultMapDirectory();
  MapCheckResult result = CheckMaps(folder);
  Print(FormatMapCheck(result));
  const bool failed = result.errors > 0 || (options.strict && result.warnings > 0);
  return failed ? kExitInvalidMaps : kExitOk;
}

}  // namespace orvalink::cli
