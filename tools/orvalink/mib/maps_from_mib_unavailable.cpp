// `orvalink maps from-mib` where libsmi cannot be had (the Windows build):
// the command exists and says where it runs.
#include "mib/maps_from_mib.h"

namespace orvalink::cli::mib {

std::string MapsFromMibHelp() {
  return "Usage: orvalink maps from-mib ... MODULE...\n"
         "\n"
         "Writes map files from MIB modules. The generator reads MIB modules with\n"
         "libsmi and is built on Linux only: run it there and copy the map files it\n"
         "writes beside this provider module. See \"Adding a vendor MIB\" in maps/README.md.\n";
}

FromMibResult RunMapsFromMib(const std::vector<std::string>& args, const std::string&,
                             std::string* out, std::string* err) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      *out += MapsFromMibHelp();
      return FromMibResult::kOk;
    }
  }
  *err +=
      "orvalink: maps from-mib is Linux-only (it reads MIB modules with libsmi, which has no "
      "Windows build);"
      " write the map files on Linux and copy them beside the provider module\n";
  return FromMibResult::kFailed;
}

}  // namespace orvalink::cli::mib
