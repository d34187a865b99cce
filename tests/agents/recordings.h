// The recordings of real printers that tests read (../shared/recordings
// from the project's root, or $ORVALINK_RECORDINGS), and the values a
// recording holds. The recordings are never copied into the project; tests
// that need them skip where the folder is absent.
#pragma once

#include <map>
#include <string>

namespace agents {

// The folder of the recordings: $ORVALINK_RECORDINGS when set, else
// ../shared/recordings from the project's root.
std::string RecordingFolder();

// One recorded value: the snmprec tag ("2", "4x", ...) and its text.
struct Recorded {
  std::string tag;
  std::string value;
};

// The values of the .snmprec file at |path|, by OID; empty when it cannot
// be read. A variation's tag ("4:writecache") is given as its type's
// ("4"), with the variation's initial value.
std::map<std::string, Recorded> ReadRecording(const std::string& path);

}  // namespace agents
