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

// Exit codes, documented in --help and the README.
enum ExitCode : int {
  kExitOk = 0,
  kExitFailed = 1,          // the device did not answer, or an operation failed
  kExitUsage = 2,           // the command line is wrong
  kExitNoProvider = 3,      // the provider module could not be loaded or created
  kExitInvalidMaps = 4,     // a map file is missing or holds an invalid line
};

enum class Command { kNone, kRead, kSet, kSchema, kRegister, kUnregister, kCheckMaps };

// One ID=VALUE (or ID@ROW=VALUE, a cell of a table's row) of `orvalink set`.
struct Assignment {
  INT id = 0;
  std::optional<int> row;  // 1-based, as `orvalink read` numbers a table's rows
  std::string value;       // as typed; the element's syntax decides its type
  std::string target;      // "ID" or "ID@ROW", for messages
};

struct Options {
  Command command = Command::kNone;
  bool help = false;     // --help: print the help of the command (or the program)
  bool version = false;  // --version
  bool json = false;
  std::string device;
  std::optional<std::string> community;       // read community
  std::optional<std::string> writeCommunity;  // write community
  std::optional<int> timeout;                 // hundredths of a second
  std::optional<int> retries;
  std::string modulePath;  // --module; empty when not given
  std::vector<INT> ids;    // `read`: the elements to read; all when empty
  std::vector<Assignment> assignments;
  std::string mapDirectory;  // `check-maps`: empty when not given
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
