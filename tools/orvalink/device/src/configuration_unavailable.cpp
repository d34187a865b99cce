// The configuration file where yaml-cpp cannot be had (the Windows build):
// its loader says where it runs.
#include "device/configuration.h"

namespace orvalink::cli {

std::optional<Configuration> LoadConfiguration(const std::string& path, std::string* error) {
  *error = path +
           ": configuration files are read on Linux builds only (their YAML library has no Windows "
           "build)";
  return std::nullopt;
}

}  // namespace orvalink::cli
