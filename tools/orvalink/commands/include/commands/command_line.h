// The command line of `orvalink`: its commands, their options, the help
// text of each, and the exit codes the program ends with.
//
// Parsing is pure (no I/O, no environment), so every rule is tested without
// running the program. A parse error never repeats an option's value: a
// mistyped --community=... must not put the community on the screen.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/device.h"
#include "output/command_output.h"

namespace orvalink::cli {

enum class Command { kNone, kRead, kStatus, kSet, kSchema, kRegister, kUnregister, kCheckMaps };

// One ID=VALUE (or ID@INSTANCE=VALUE, a cell of a table's row) of
// `orvalink set`. ID is an element id or name.
struct Assignment {
  std::string element;  // an id or a name, as typed
  // The row's instance in dotted decimal without leading zeros ("1.5"), as
  // `orvalink read` shows it in a table's first column.
  std::optional<std::string> instance;
  std::string value;   // as typed; the element's syntax decides its type
  std::string target;  // "ID" or "ID@INSTANCE", for messages
};

// Devices read at once by a command given several.
constexpr int kDefaultParallel = 16;
constexpr int kMaxParallel = 256;

// Until each command has its own options type, one struct holds them all;
// the provider's and the device's options are the device layer's.
struct Options : ProviderChoice, ConnectionOptions {
  Command command = Command::kNone;
  bool help = false;     // --help: print the help of the command (or the program)
  bool version = false;  // --version
  bool json = false;
  std::vector<std::string> devices;  // --device, in the order given
  std::string devicesFile;           // --devices FILE: more devices, after those of --device
  std::string configPath;            // --config FILE: the auth names a devices file uses
  int parallel = kDefaultParallel;   // --parallel N: devices read at once
  // `read`: the elements to read (ids or names); all when empty.
  std::vector<std::string> elements;
  std::vector<std::string> columns;  // `read --columns`: ids or names
  bool raw = false;                  // `read --raw`: values only, no names for them
  bool wide = false;                 // `read --wide`: one line per table row at any width
  bool force = false;                // `set --force`: also elements the map files call read-only
  std::vector<Assignment> assignments;
  std::string mapDirectory;  // `check-maps`: empty when not given
  bool strict = false;       // `check-maps --strict`: warnings fail too
};

// Parses the arguments after the program name. False with a one-line reason
// in *error when they are wrong; --help and --version succeed even when the
// rest is incomplete.
bool ParseCommandLine(const std::vector<std::string>& args, Options* options, std::string* error);

// The help of one command, or of the program for Command::kNone.
std::string HelpText(Command command);

// The help of `orvalink maps`, which lists its commands.
std::string MapsHelpText();

// The name users type for a command ("read", "check-maps").
std::string_view CommandName(Command command);

// Fails with message and the pointer to the command's --help; returns
// kExitUsage.
inline ExitCode UsageError(Command command, const std::string& message) {
  return UsageError(CommandName(command), message);
}

}  // namespace orvalink::cli
