// The map-file checker: loads the five map files of a folder with the
// schema library, as the provider does, and explains what it finds.
//
// Errors are what stops the provider from loading a schema, and what it
// would read as something other than the line says. The first: a file that
// cannot be read or is a folder, an invalid line (reported by the loader's
// sink; every further invalid line of the file is reported too, although
// the provider stops at the first). The second, on lines the provider
// takes: fewer than 15 columns (a line cut short, the rest read as empty),
// a NUL byte, a number column with text after its number or beyond 32 bits
// (705abc reads as 705), an OID or position that is not dotted decimal with
// arcs of 32 bits (1..3 reads as 1.0.3, x5 as 0), a readable scalar without
// an OID, an id of the device settings (994 to 999). The loader keeps
// reading such lines as it always has; files written for it may rely on
// that. Warnings do not change what a line means: a keyword that names
// nothing (the default applies), an id used twice (FindElement finds the
// first), definitions before the root (in no tree), a readable element
// without a position (in no tree), text in the unused columns 6 and 7, and
// what a file cut short at a line's end leaves: a last line without a line
// feed, a table without columns. Line numbers count every line of the file
// from 1, as an editor does. Any thread; reads files only.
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
  std::string directory;  // the folder checked
  std::vector<MapDiagnostic> diagnostics;
  size_t definitions = 0;
  size_t errors = 0;
  size_t warnings = 0;
};

MapCheckResult CheckMaps(const std::string& directory);

// "FILE:LINE: error: MESSAGE" lines and a closing summary line that names
// the folder checked.
std::string FormatMapCheck(const MapCheckResult& result);

}  // namespace orvalink::cli
