/*
 * Picks the folder of the recordings and parses a .snmprec file, line by line, into a map from OID
 * to tag and value. A file that cannot be opened yields no lines, and so an empty map.
 */
#include "agents/recordings.h"

#include <cstdlib>
#include <fstream>

#include "agents/child_process.h"

namespace agents {

std::string RecordingFolder() {
  // A folder of the Linux side, where the variable is set: under Wine its
  // Windows path.
  if (const char* folder = std::getenv("ORVALINK_RECORDINGS"); folder != nullptr && *folder != '\0')
    return LocalPath(folder);
  return std::string(ORVALINK_SOURCE_DIR) + "/../shared/recordings";
}

std::map<std::string, Recorded> ReadRecording(const std::string& path) {
  std::map<std::string, Recorded> values;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t bar = line.find('|');
    size_t second = line.find('|', bar + 1);
    // Without any bar, the second search wraps round to position 0 and finds nothing either; such
    // a line is skipped.
    if (bar == std::string::npos || second == std::string::npos) continue;
    Recorded recorded{line.substr(bar + 1, second - bar - 1), line.substr(second + 1)};
    // OID|2:writecache|value=3: the variation's initial value.
    if (size_t colon = recorded.tag.find(':'); colon != std::string::npos) {
      // "4:writecache" with "value=idle" becomes tag "4" and value "idle".
      recorded.tag.resize(colon);
      if (recorded.value.rfind("value=", 0) == 0) recorded.value.erase(0, 6);
    }
    // An OID that occurs twice keeps its last value.
    values[line.substr(0, bar)] = std::move(recorded);
  }
  return values;
}

}  // namespace agents
