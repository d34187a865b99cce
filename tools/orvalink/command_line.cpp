/*
 * Turns the program's arguments into an Options, or into one sentence saying what is wrong with
 * them, and supplies the help texts. ParseCommandLine goes from left to right: options before the
 * command, the command word, then the command's options mixed with its plain arguments. The plain
 * arguments are collected first and read at the end, when the command decides whether they are
 * ids, assignments or a folder. A bit mask per command says which options it takes, and it is
 * checked before an option's value is read. Nothing is printed here: a failure returns false with
 * the sentence in the error string.
 */
#include "command_line.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace orvalink::cli {
namespace {

struct CommandInfo {
  Command command;
  std::string_view name;
};

// Used in both directions: the parser looks up a word here, and CommandName finds the word for
// messages. A command without a row is reported as unknown, and kNone has none on purpose of its
// meaning "no command yet".
constexpr CommandInfo kCommands[] = {
    {Command::kRead, "read"},         {Command::kSet, "set"},
    {Command::kSchema, "schema"},     {Command::kRegister, "register"},
    {Command::kUnregister, "unregister"}, {Command::kCheckMaps, "check-maps"},
};

// Which options a command takes.
enum OptionBit : unsigned {
  // These are bits to be combined, so a new one has to be the next power of two.
  kDeviceOptions = 1,  // --device --community --write-community --timeout --retries
  kJsonOption = 2,
  kModuleOption = 4,
};

// Schema gives 2 | 4 = 6; --device asks for bit 1, 6 & 1 is 0, and the option is refused as not
// applying. The default of 0 leaves check-maps with --help alone.
unsigned OptionsOf(Command command) {
  switch (command) {
    case Command::kRead:
    case Command::kSet:
      return kDeviceOptions | kJsonOption | kModuleOption;
    case Command::kSchema:
      return kJsonOption | kModuleOption;
    case Command::kRegister:
    case Command::kUnregister:
      return kModuleOption;
    default:
      return 0;
  }
}

// HelpText appends this to every help text. It is wording only; nothing in these functions sets an
// exit status.
constexpr std::string_view kExitCodes =
    "Exit status:\n"
    "  0  success\n"
    "  1  the device did not answer, or an operation failed\n"
    "  2  usage error (unknown command or option, bad value)\n"
    "  3  the provider module could not be loaded or created\n"
    "  4  a map file is missing or holds an invalid line\n";

constexpr std::string_view kProviderChoice =
    "  --module PATH         load the provider from this module file. Without it\n"
    "                        the module registered for Orvalink.DSE_Provider is\n"
    "                        used (see `orvalink register`), and when none is\n"
    "                        registered the module beside this program (or in\n"
    "                        ../lib/orvalink/ from it).\n";

constexpr std::string_view kDeviceHelp =
    "  --device ADDR         the printer: host, host:port, host/port or [v6]:port\n"
    "                        (port 161 when not given); required\n"
    "  --community C         read community (else $ORVALINK_COMMUNITY, else the\n"
    "                        provider's default)\n"
    "  --write-community C   write community (else $ORVALINK_WRITE_COMMUNITY, else\n"
    "                        the read community)\n"
    "  --timeout SECONDS     wait per try, e.g. 0.5 (default 1)\n"
    "  --retries N           tries after the first (default 2)\n";
// The default timeout is in hundredths, so 100 is the "default 1" second of the text above.
// Changing either default stops the build until the help is changed with it.
static_assert(kDefaultTimeout == 100 && kDefaultRetries == 2, "the help states the defaults");

// A lone "-" counts as a plain argument. A negative number counts as an option, so "read -5" is
// answered with an unknown option and not with a bad id.
bool IsOption(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

// The option's name, without any "=value": what an error may show.
std::string_view OptionName(std::string_view arg) { return arg.substr(0, arg.find('=')); }

// Accepts decimal digits with an optional minus, and both limits are inclusive. On failure the
// caller's number is left as it was.
bool ParseInt(std::string_view text, long long low, long long high, long long* out) {
  if (text.empty()) return false;
  long long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be used up: "12x" stops at the x and fails. from_chars skips no blanks
  // and takes no plus sign, so " 5" and "+5" fail too, and a number too large for long long comes
  // back as an error.
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if (value < low || value > high) return false;
  *out = value;
  return true;
}

// Seconds, with an optional fraction, as hundredths: "0.5" is 50. At least
// one hundredth, at most ten minutes.
bool ParseTimeout(std::string_view text, int* hundredths) {
  if (text.empty() || text.size() > 16) return false;
  // strtod needs a terminated string, which a string_view does not promise.
  std::string copy(text);
  char* end = nullptr;
  double seconds = std::strtod(copy.c_str(), &end);
  // strtod also reads "inf" and "nan", so a fully used text is not enough; the value has to be
  // finite before it is compared and rounded.
  if (end != copy.c_str() + copy.size() || !std::isfinite(seconds)) return false;
  if (seconds <= 0 || seconds > 600) return false;
  // "0.001" gives 0.1, which rounds to 0 and is raised to 1 below, so a positive timeout cannot
  // turn into zero. The upper limit of 600 seconds gives 60000, which fits an int.
  long rounded = std::lround(seconds * 100);
  *hundredths = static_cast<int>(rounded < 1 ? 1 : rounded);
  return true;
}

// Reads ID=VALUE or ID@ROW=VALUE: "12@3=a=b" gives id 12, row 3 and the value "a=b", as the first
// equals sign is the one that splits. An empty value is accepted. Without a row, the row field
// keeps the default the Assignment was made with.
bool ParseAssignment(std::string_view arg, Assignment* out, std::string* error) {
  size_t equals = arg.find('=');
  if (equals == std::string_view::npos) {
    *error = "expected ID=VALUE or ID@ROW=VALUE, not \"" + std::string(arg) + "\"";
    return false;
  }
  std::string_view target = arg.substr(0, equals);
  std::string_view idText = target;
  // The search covers the part before the equals sign, so an @ in the value, as in "5=a@b", is not
  // taken for a row.
  size_t at = target.find('@');
  long long number = 0;
  if (at != std::string_view::npos) {
    idText = target.substr(0, at);
    // The upper limit keeps the row within an int for the cast below; row 0 is refused.
    if (!ParseInt(target.substr(at + 1), 1, 1 << 30, &number)) {
      *error = "bad row in \"" + std::string(target) + "\": rows count from 1";
      return false;
    }
    out->row = static_cast<int>(number);
  }
  // INT32_MAX as the limit makes the cast to INT below lossless.
  if (!ParseInt(idText, 1, INT32_MAX, &number)) {
    *error = "bad element id in \"" + std::string(target) + "\"";
    return false;
  }
  out->id = static_cast<INT>(number);
  out->value = std::string(arg.substr(equals + 1));
  // The target is kept as typed, with its row, apart from the numbers read from it.
  out->target = std::string(target);
  return true;
}

}  // namespace

std::string_view CommandName(Command command) {
  for (const CommandInfo& info : kCommands) {
    if (info.command == command) return info.name;
  }
  return "";
}

// The first argument is already an option or the command, so the program's own name must not be in
// the list. A true result can also mean that help or the version was asked for: the command may
// then be kNone and the device empty, so callers have to look at those two flags before they run
// the command. After false, the options may be partly filled.
bool ParseCommandLine(const std::vector<std::string>& args, Options* options, std::string* error) {
  *options = Options();
  size_t i = 0;
  // Options before the command: only --help and --version.
  for (; i < args.size() && IsOption(args[i]); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      options->help = true;
    } else if (args[i] == "--version") {
      options->version = true;
    } else {
      *error = "unknown option " + std::string(OptionName(args[i])) + " (the command comes first)";
      return false;
    }
  }
  // The arguments ended without a command: enough for "--help" or "--version", an error for an
  // empty command line.
  if (i == args.size()) {
    if (options->help || options->version) return true;
    *error = "no command given";
    return false;
  }
  for (const CommandInfo& info : kCommands) {
    if (args[i] == info.name) options->command = info.command;
  }
  // A request for help or the version wins over an unknown word after it: "--help foo" succeeds
  // with kNone.
  if (options->command == Command::kNone) {
    if (options->help || options->version) return true;
    *error = "unknown command \"" + args[i] + "\"";
    return false;
  }
  ++i;
  const unsigned allowed = OptionsOf(options->command);
  // The views point into the argument list, which outlives this call; whatever goes into the
  // options is copied.
  std::vector<std::string_view> positional;
  bool optionsEnded = false;
  for (; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // After "--" even "-x" is a plain argument.
    if (optionsEnded || !IsOption(arg)) {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Parsing goes on after --help, so a wrong option later in the line is still reported.
    // "--help=1" does not match here and ends as an unknown option.
    if (arg == "--help" || arg == "-h") {
      options->help = true;
      continue;
    }
    std::string_view name = OptionName(arg);
    // Optional, to tell "--community=" with an empty value from "--community", whose value is the
    // next argument.
    std::optional<std::string_view> inlineValue;
    if (name.size() < arg.size()) inlineValue = arg.substr(name.size() + 1);

    // For options without a value: checks that the command takes the option and that no "=value"
    // was attached.
    auto flag = [&](unsigned bit) -> bool {
      if ((allowed & bit) == 0) {
        *error = std::string(name) + " does not apply to " + std::string(CommandName(options->command));
        return false;
      }
      if (inlineValue) {
        *error = std::string(name) + " takes no value";
        return false;
      }
      return true;
    };
    // The option's value: after '=' or the next argument.
    auto value = [&](unsigned bit, std::string* out) -> bool {
      // Applicability comes first, so "schema --device" is told that the option does not apply and
      // not that it needs a value.
      if ((allowed & bit) == 0) {
        *error = std::string(name) + " does not apply to " + std::string(CommandName(options->command));
        return false;
      }
      if (inlineValue) {
        *out = std::string(*inlineValue);
        return true;
      }
      // The next argument is taken whatever it looks like, even with a leading dash. Moving i past
      // it keeps the main loop from reading it again as an option or a plain argument.
      if (i + 1 >= args.size()) {
        *error = std::string(name) + " needs a value";
        return false;
      }
      *out = args[++i];
      return true;
    };

    // Each branch below overwrites its setting, so the last of a repeated option counts.
    std::string text;
    if (name == "--json") {
      if (!flag(kJsonOption)) return false;
      options->json = true;
    } else if (name == "--module") {
      if (!value(kModuleOption, &text)) return false;
      // Both "--module=" and an empty next argument arrive here as empty text.
      if (text.empty()) {
        *error = "--module needs a path";
        return false;
      }
      options->modulePath = text;
    } else if (name == "--device") {
      if (!value(kDeviceOptions, &text)) return false;
      // The length is counted in bytes. Unlike a community, the address may not be empty.
      if (text.empty() || text.size() > kMaxSettingText) {
        *error = "--device needs an address of 1 to " + std::to_string(kMaxSettingText) + " characters";
        return false;
      }
      options->device = text;
    } else if (name == "--community" || name == "--write-community") {
      if (!value(kDeviceOptions, &text)) return false;
      // The value is a secret: the message says what is wrong, never what it was.
      if (text.size() > kMaxSettingText) {
        *error = std::string(name) + " is longer than " + std::to_string(kMaxSettingText) + " characters";
        return false;
      }
      (name == "--community" ? options->community : options->writeCommunity) = text;
    } else if (name == "--timeout") {
      if (!value(kDeviceOptions, &text)) return false;
      int hundredths = 0;
      if (!ParseTimeout(text, &hundredths)) {
        *error = "--timeout needs seconds above 0 and at most 600, e.g. 0.5, not \"" + text + "\"";
        return false;
      }
      options->timeout = hundredths;
    } else if (name == "--retries") {
      if (!value(kDeviceOptions, &text)) return false;
      long long retries = 0;
      // Zero is allowed and leaves just the first try.
      if (!ParseInt(text, 0, 100, &retries)) {
        *error = "--retries needs a number from 0 to 100, not \"" + text + "\"";
        return false;
      }
      options->retries = static_cast<int>(retries);
    } else {
      *error = "unknown option " + std::string(name) + " for " + std::string(CommandName(options->command));
      return false;
    }
  }
  // Leaving before the checks below lets "set --help" work without an assignment or a device.
  if (options->help) return true;

  switch (options->command) {
    case Command::kRead:
      for (std::string_view arg : positional) {
        long long id = 0;
        // Ids have to be positive and fit an INT; the first bad one ends parsing. No ids at all is
        // valid and leaves the list empty, which the help describes as reading the whole tree.
        if (!ParseInt(arg, 1, INT32_MAX, &id)) {
          *error = "\"" + std::string(arg) + "\" is not an element id";
          return false;
        }
        options->ids.push_back(static_cast<INT>(id));
      }
      break;
    case Command::kSet:
      if (positional.empty()) {
        *error = "set needs at least one ID=VALUE";
        return false;
      }
      for (std::string_view arg : positional) {
        Assignment assignment;
        // ParseAssignment has already written the message when it fails.
        if (!ParseAssignment(arg, &assignment, error)) return false;
        options->assignments.push_back(std::move(assignment));
      }
      break;
    case Command::kCheckMaps:
      if (positional.size() > 1) {
        *error = "check-maps takes one folder at most";
        return false;
      }
      // Without a folder the map directory keeps its default.
      if (!positional.empty()) options->mapDirectory = std::string(positional[0]);
      break;
    // Schema, register and unregister take options but no plain arguments.
    default:
      if (!positional.empty()) {
        *error = std::string(CommandName(options->command)) + " takes no arguments, not \"" +
                 std::string(positional[0]) + "\"";
        return false;
      }
      break;
  }
  // The mask decides this as well: a command that takes the device options cannot do without a
  // device, which here means read and set.
  if ((allowed & kDeviceOptions) != 0 && options->device.empty()) {
    *error = std::string(CommandName(options->command)) + " needs --device ADDR";
    return false;
  }
  return true;
}

// Each case starts the text with its own usage and then appends the shared blocks, with the exit
// codes last. The pieces are simply joined, so each has to end with a newline for the next to
// start on its own line. kNone gives the general help with the list of commands.
std::string HelpText(Command command) {
  std::string text;
  switch (command) {
    case Command::kNone:
      text =
          "Usage: orvalink COMMAND [OPTION...]\n"
          "Reads and writes a networked printer's status through the Orvalink\n"
          "element provider, as any host of the provider does.\n"
          "\n"
          "Commands:\n"
          "  read        read the element tree (or some elements) from a device\n"
          "  set         write element values to a device and read them back\n"
          "  schema      print the element tree without a device\n"
          "  register    register the provider module (DllRegisterServer)\n"
          "  unregister  remove its registration (DllUnregisterServer)\n"
          "  check-maps  check the five map files and report their faults\n"
          "  maps from-mib  write map files from MIB modules (Linux only)\n"
          "\n"
          "  orvalink COMMAND --help   the options of a command\n"
          "  orvalink --version        the program's version\n"
          "\n"
          "No output, message or JSON ever shows a community.\n\n";
      break;
    case Command::kRead:
      text =
          "Usage: orvalink read --device ADDR [OPTION...] [ID...]\n"
          "Reads the whole element tree from the device, or the elements with the\n"
          "given ids (a scalar, a group or a table), and prints each with its name\n"
          "from the map files, its id, its syntax and its value; tables print as\n"
          "tables with numbered rows. Dates print as ISO 8601 (device time), and\n"
          "control characters in texts as \\xNN. Progress goes to stderr when it\n"
          "is a terminal.\n"
          "\n"
          "Options:\n";
      text += kDeviceHelp;
      text +=
          "  --json                print JSON instead (see the README for its shape)\n";
      text += kProviderChoice;
      text += "\n";
      break;
    case Command::kSet:
      text =
          "Usage: orvalink set --device ADDR [OPTION...] ID=VALUE [ID@ROW=VALUE...]\n"
          "Writes each value to its element, then reads the element back and says\n"
          "whether the device took it. ID@ROW names a cell of a table: the column's\n"
          "element id and the row as `orvalink read` numbers it (from 1). The\n"
          "element's syntax types the value: a number for integer, counter, gauge\n"
          "and timeticks elements, text for the others. Elements holding a\n"
          "DateAndTime cannot be written.\n"
          "\n"
          "Options:\n";
      text += kDeviceHelp;
      text += "  --json                report as JSON\n";
      text += kProviderChoice;
      text += "\n";
      break;
    case Command::kSchema:
      text =
          "Usage: orvalink schema [--json] [--module PATH]\n"
          "Prints the provider's element tree without talking to a device: each\n"
          "element's name, id, type (group, table or value), syntax and access.\n"
          "\n"
          "Options:\n"
          "  --json                print JSON instead\n";
      text += kProviderChoice;
      text += "\n";
      break;
    case Command::kRegister:
    case Command::kUnregister:
      // The two commands differ in their first lines alone; the part about the registry and the
      // option is appended for both.
      text = command == Command::kRegister
                 ? "Usage: orvalink register [--module PATH]\n"
                   "Registers the provider module's classes (its DllRegisterServer), so\n"
                   "that hosts create Orvalink.DSE_Provider by ProgID.\n"
                 : "Usage: orvalink unregister [--module PATH]\n"
                   "Removes the provider module's registration (its DllUnregisterServer).\n";
      text +=
          "On Linux the registry is a file of the current user: $ORVALINK_REGISTRY,\n"
          "else $XDG_CONFIG_HOME/orvalink/registry.reg, else\n"
          "~/.config/orvalink/registry.reg. On Windows it is HKEY_CLASSES_ROOT.\n"
          "\n"
          "Options:\n"
          "  --module PATH         the module file (default: the module beside this\n"
          "                        program, or in ../lib/orvalink/ from it)\n\n";
      break;
    case Command::kCheckMaps:
      text =
          "Usage: orvalink check-maps [DIR]\n"
          "Loads the five map files (HRMap.txt, PrintMap.txt, VessMap.txt,\n"
          "VessJMap.txt, VessNMap.txt) from DIR, by default the folder of the\n"
          "provider module, as the provider does, and reports:\n"
          "  errors    a file that cannot be read, an invalid line (with its line\n"
          "            number and first column): the provider would start without\n"
          "            a schema\n"
          "  warnings  unknown keywords, duplicate ids, definitions before the root,\n"
          "            readable elements without a position (not in the tree)\n"
          "\n";
      break;
  }
  text += kExitCodes;
  return text;
}

}  // namespace orvalink::cli
