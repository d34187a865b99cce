// A devices file: one device a line, `ADDR [auth=NAME]`, where ADDR is
// what --device takes and NAME an auth of the configuration file
// (configuration.h, --config); `#` starts a comment, blank lines are
// skipped. Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvalink::cli {

struct FleetDevice {
  std::string address;
  std::string auth;   // an auth name of the configuration; "" for none
  std::string where;  // "FILE:LINE" for a device of a file, "--device" otherwise
};

// The devices of a devices file's text; path names it in messages. False
// with *error ("FILE:LINE: ...", naming the bad part, never a community)
// for a line with a bad address, an unknown field or a malformed auth.
bool ParseDevicesFile(std::string_view text, const std::string& path,
                      std::vector<FleetDevice>* devices, std::string* error);

// True for a name that an auth may bear: 1 to 64 letters, digits, '_', '-'
// or '.', so that it passes a URL and a devices file as it is.
bool IsAuthName(std::string_view name);

}  // namespace orvalink::cli
