// `orvalink maps from-mib`: map files from MIB modules (tools/orvalink/mib,
// Linux only; the Windows program says so). It takes its own options, so the
// command line is handed to it whole.
#include <cstdio>
#include <string>

#include "commands/commands.h"
#include "device/provider_loader.h"
#include "mib/maps_from_mib.h"
#include "output/command_output.h"

namespace orvalink::cli {

ExitCode RunMapsFromMib(const std::vector<std::string>& args) {
  std::string out, err;
  mib::FromMibResult result = mib::RunMapsFromMib(args, DefaultMapDirectory(), &out, &err);
  Print(out);
  std::fputs(err.c_str(), stderr);
  switch (result) {
    case mib::FromMibResult::kOk: return kExitOk;
    case mib::FromMibResult::kUsage: return kExitUsage;
    case mib::FromMibResult::kUnreadable: return kExitInvalidMaps;
    case mib::FromMibResult::kFailed: break;
  }
  return kExitFailed;
}

}  // namespace orvalink::cli
