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

#include "contract/dse_interfaces.h"
#include "platform/com.h"

namespace orvalink::cli {

// Exit codes, documented in each command's --help and the README.
enum ExitCode : int {
  kExitOk = 0,
  kExitFailed = 1,       // the device did not answer, or an operation failed
  kExitUsage = 2,        // the command line is wrong
  kExitNoProvider = 3,   // the provider module could not be loaded or created
  kExitInvalidMaps = 4,  // a map file is missing or holds an invalid line
};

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

// --snmp-version 2c as device setting 994 holds it.
constexpr int kSnmpVersion2cOption = 2;

struct Options {
  Command command = Command::kNone;
  bool help = false;     // --help: print the help of the command (or the program)
  bool version = false;  // --version
  bool json = false;
  bool verbose = false;  // --verbose: say on stderr which module and map folder are used
  std::vector<std::string> devices;      // --device, in the order given
  std::string devicesFile;               // --devices FILE: more devices, after those of --device
  std::string configPath;                // --config FILE: the auth names a devices file uses
  int parallel = kDefaultParallel;       // --parallel N: devices read at once
  std::optional<std::string> community;  // read community
  std::optional<std::string> writeCommunity;  // write community
  std::optional<int> timeout;                 // hundredths of a second
  std::optional<int> retries;
  // --snmp-version: 1, or kSnmpVersion2cOption for "2c" (device setting
  // 994's values); the provider's SNMPv1 when not given.
  std::optional<int> snmpVersion;
  std::string modulePath;   // --module; empty when not given
  bool registered = false;  // --registered: the module the registry names, created by COM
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

// The longest device address and community the provider's settings fields
// take; longer ones are refused, never cut.
constexpr size_t kMaxSettingText = kTextFieldSize - 1;

// Parses the arguments after the program name. False with a one-line reason
// in *error when they are wrong; --help and --version succeed even when the
// rest is incomplete.
bool ParseCommandLine(const std::vector<std::string>& args, Options* options, std::string* error);

// The help of one command, or of the program for Command::kNone.
std::string HelpText(Command command);

// The name users type for a command ("read", "check-maps").
std::string_view CommandName(Command command);

}  // namespace orvalink::cli
