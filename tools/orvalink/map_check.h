// The map-file checker: loads the five map files of a folder with the
// schema library, as the provider does, and explains what it finds.
//
// Errors stop the provider from loading a schema: a file that cannot be
// read, an invalid line (reported by the loader's sink; every further
// invalid line of the file is reported too, although the provider stops at
// the first). Warnings do not: a keyword that names nothing (the default
// applies), an id used twice (FindElement finds the first), definitions
// before the root (in no tree), a readable element without a position (in
// no tree). Line numbers count every line of the file from 1, as an editor
// does. Any thread; reads files only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvalink::cli {

struct MapDiagnostic {
  bool error = false;  // else a warning
  std::string file;    // the path read
  uint32_t line = 0;   // 0: about the whole file
  std::string message;
};

struct MapCheckResult {
  std::vector<MapDiagnostic> diagnostics;
  size_t definitions = 0;
  size_t errors = 0;
  size_t warnings = 0;
};

MapCheckResult CheckMaps(const std::string& directory);

// "FILE:LINE: error: MESSAGE" lines and a closing summary line.
std::string FormatMapCheck(const MapCheckResult& result);

}  // namespace orvalink::cli
