// The benchmark programs' arguments: when given, only the devices whose
// names contain one of them are measured.
#pragma once

#include <string>

namespace bench {

inline bool Wanted(int argc, char** argv, const std::string& name) {
  for (int i = 1; i < argc; ++i) {
    if (name.find(argv[i]) != std::string::npos) return true;
  }
  return argc < 2;
}

}  // namespace bench
