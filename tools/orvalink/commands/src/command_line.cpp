/*
 * Turns the argument vector into an Options struct and builds the help texts. ParseCommandLine
 * looks the command up in kCommands, gets the mask of its options from OptionsOf, and checks each
 * option as it meets it. Positional arguments are set aside until the loop ends, as are the rules
 * that involve several options. The first failure ends the parse with a message in *error. The
 * help blocks are put together by hand per command, so a new option needs a branch in the loop, a
 * bit in OptionsOf and a line in the help.
 */
#include "commands/command_line.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "device/device_address.h"
#include "snmp_client/usm.h"

namespace orvalink::cli {
namespace {

struct CommandInfo {
  Command command;
  std::string_view name;
};

// Serves both directions: ParseCommandLine goes from the typed word to the enum, CommandName from
// the enum to the word. A command without a row here cannot be typed. kNone has none on purpose,
// as it stands for "no command recognised".
constexpr CommandInfo kCommands[] = {
    {Command::kRead, "read"},
    {Command::kStatus, "status"},
    {Command::kSet, "set"},
    {Command::kSchema, "schema"},
    {Command::kRegister, "register"},
    {Command::kUnregister, "unregister"},
    {Command::kCheckMaps, "check-maps"},
};

// Which options a command takes.
enum OptionBit : unsigned {
  // The values are powers of two, so OptionsOf can combine them with |. This bit also admits
  // --user, --context, the two protocol options and the two passphrase files.
  kDeviceOptions = 1,  // --device --community --timeout --retries --snmp-version
  kJsonOption = 2,
  kModuleOption = 4,     // --module
  kProviderOptions = 8,  // --registered --verbose
  kReadOptions = 16,     // --raw --wide --columns
  kForceOption = 32,
  // Besides admitting its own options, this bit decides whether a second --device is accepted and
  // how the message about a missing device is worded.
  kSeveralDevices = 64,  // --device may be given more than once; --devices --config --parallel
  kStrictOption = 128,   // check-maps --strict
  kWriteCommunityOption = 256,  // --write-community: not for status, which never writes
};

// An option that exists but whose bit is missing here is refused with "does not apply to", not as
// unknown. For example, set lacks kSeveralDevices, so `set --parallel 4` is refused that way. The
// kDeviceOptions bit also makes a device mandatory at the end of the parse.
unsigned OptionsOf(Command command) {
  switch (command) {
    case Command::kRead:
      return kDeviceOptions | kWriteCommunityOption | kJsonOption | kModuleOption |
             kProviderOptions | kReadOptions | kSeveralDevices;
    case Command::kStatus:
      return kDeviceOptions | kJsonOption | kModuleOption | kProviderOptions | kSeveralDevices;
    case Command::kSet:
      return kDeviceOptions | kWriteCommunityOption | kJsonOption | kModuleOption |
             kProviderOptions | kForceOption;
    case Command::kSchema: return kJsonOption | kModuleOption | kProviderOptions;
    case Command::kRegister:
    case Command::kUnregister: return kModuleOption;
    case Command::kCheckMaps: return kStrictOption;
    default: return 0;
  }
}

// The exit codes a command can end with, as its help lists them.
std::string ExitCodesOf(Command command) {
  struct Row {
    ExitCode code;
    const char* meaning;
  };
  // Rows are added in rising order of their code, and that is the order printed: the switch gives
  // 0 and, where it can occur, 1; codes 2, 3 and 4 are appended after it.
  std::vector<Row> rows;
  switch (command) {
    case Command::kRead:
      rows = {{kExitOk,
               "read (elements that got no answer now and then are marked, and a warning\n"
               "     on stderr counts them)"},
              {kExitFailed,
               "the device did not answer, or stopped answering part-way (what was\n"
               "     read is printed, the rest marked as not read)"}};
      break;
    case Command::kStatus:
      rows = {{kExitOk, "the status was read"},
              {kExitFailed, "the device did not answer, or stopped answering part-way"}};
      break;
    case Command::kSet:
      rows = {{kExitOk, "every value was written and reads back as written"},
              {kExitFailed, "a value was refused, read back otherwise, or got no answer"}};
      break;
    // No row for code 1, since printing the schema does not talk to a device.
    case Command::kSchema: rows = {{kExitOk, "success"}}; break;
    case Command::kRegister:
    case Command::kUnregister:
      rows = {{kExitOk, "success (also when nothing was registered)"},
              {kExitFailed, "a registry key could not be written or removed"}};
      break;
    case Command::kCheckMaps:
      rows = {{kExitOk, "no errors (warnings may be listed, unless --strict)"}};
      break;
    case Command::kNone:
      rows = {{kExitOk, "success"},
              {kExitFailed, "the device did not answer, or an operation failed"}};
      break;
  }
  rows.push_back({kExitUsage,
                  "usage error (unknown command or option, a bad value or address, an\n"
                  "     element the schema lacks)"});
  // RunCheckMaps ends with 0 or 4 and creates no provider, so this row would mislead in its help.
  if (command != Command::kCheckMaps)
    rows.push_back({kExitNoProvider, "the provider module could not be loaded or created"});
  // For check-maps the row has a wording of its own, because there --strict makes a warning end in
  // this code too.
  if (command != Command::kRegister && command != Command::kUnregister) {
    rows.push_back(
        {kExitInvalidMaps, command == Command::kCheckMaps
                               ? "a map file is missing or holds an invalid line, or one the\n"
                                 "     provider reads otherwise (with --strict, also a warning)"
                               : "a map file is missing or holds an invalid line"});
  }
  std::string text = "Exit status:\n";
  // The text starts at column 5: two blanks, one digit, two blanks. The longer meanings indent
  // their further lines by five blanks to match, which holds as long as the codes have one digit.
  for (const Row& row : rows) text += "  " + std::to_string(row.code) + "  " + row.meaning + "\n";
  return text;
}

// Shared by read, status, set and schema, the commands with kProviderOptions. Register and
// unregister also take --module but describe it themselves, because their default module differs.
constexpr std::string_view kProviderChoice =
    "  --module PATH         load the provider from this module file. Without it\n"
    "                        (and without --registered) the module beside this\n"
    "                        program is used, or the one in ../lib/orvalink/\n"
    "                        from it (the installed layout).\n"
    "  --registered          create the provider through the registry, as any COM\n"
    "                        host does (the module `orvalink register` recorded)\n"
    "  --verbose             say on stderr which module and map folder are used\n";

// The default of 16 is typed into the text, so it has to be changed together with
// kDefaultParallel; the static_assert further down covers the timeout and the retries only.
constexpr std::string_view kFleetHelp =
    "  --devices FILE        more printers, one a line: ADDR [auth=NAME]; `#`\n"
    "                        starts a comment. --device or --devices is required\n"
    "  --config FILE         the file of auth names (the exporter's): each gives\n"
    "                        its devices' community, SNMP version, timeout and\n"
    "                        retries (--snmp-version, --timeout and --retries\n"
    "                        still win)\n"
    "  --parallel N          devices read at once (default 16). Several devices\n"
    "                        print one block each (one JSON document a line with\n"
    "                        --json) in the order given; the exit status is the\n"
    "                        highest of theirs (0 < 1 < 2 < 3 < 4). On a terminal\n"
    "                        progress counts the devices done.\n";

// --device for a command of one device, and for one of several.
constexpr std::string_view kOneDeviceHelp =
    "  --device ADDR         the printer: host, host:port, host/port, [v6] or\n"
    "                        [v6]:port (port 161 when not given); required\n";
constexpr std::string_view kSeveralDevicesHelp =
    "  --device ADDR         the printer: host, host:port, host/port, [v6] or\n"
    "                        [v6]:port (port 161 when not given); given more\n"
    "                        than once, several printers\n";

// The device's settings, after --device: the communities, then the rest.
constexpr std::string_view kCommunityHelp =
    "  --community C         read community (else $ORVALINK_COMMUNITY, else the\n"
    "                        provider's default: the built-in `harbor`, which\n"
    "                        $ORVALINK_DEFAULT_COMMUNITY replaces)\n";
constexpr std::string_view kWriteCommunityHelp =
    "  --write-community C   write community (else $ORVALINK_WRITE_COMMUNITY, else\n"
    "                        the read community)\n";
constexpr std::string_view kDeviceHelp =
    "  --timeout SECONDS     wait per try, e.g. 0.5 (default 1)\n"
    "  --retries N           tries after the first (default 2)\n"
    "  --snmp-version V      1 (the default), 2c or 3: SNMPv2c and SNMPv3 read\n"
    "                        tables with GetBulk and read 64-bit counters\n"
    "  --user NAME           SNMPv3: the user (required with --snmp-version 3)\n"
    "  --auth-protocol P     SNMPv3 authentication: MD5, SHA, SHA224, SHA256,\n"
    "                        SHA384 or SHA512; its passphrase from\n"
    "                        $ORVALINK_AUTH_PASSPHRASE or --auth-passphrase-file\n"
    "  --priv-protocol P     SNMPv3 privacy (needs authentication): DES, AES,\n"
    "                        AES192 or AES256; its passphrase from\n"
    "                        $ORVALINK_PRIV_PASSPHRASE or --priv-passphrase-file\n"
    "  --auth-passphrase-file FILE, --priv-passphrase-file FILE\n"
    "                        read the passphrase from the first line of FILE\n"
    "                        (never given on the command line itself)\n"
    "  --context NAME        SNMPv3 context name (default: none)\n";
// The timeout is held in hundredths of a second, so 100 is the 1 second the help names. Changing
// either default stops the build until the help text is looked at again.
static_assert(kDefaultTimeout == 100 && kDefaultRetries == 2, "the help states the defaults");

// A lone "-" is too short to be an option and counts as a positional argument. Text such as "-5"
// is an option, so an argument that starts with '-' has to come after "--".
bool IsOption(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

// A passphrase from the file at path into *out: its first line, without the
// line end. False with *error naming the option and the file, never what it
// holds.
bool ReadPassphraseFile(std::string_view option, const std::string& path, std::string* error,
                        std::optional<std::string>* out) {
  // Opened in binary mode so the bytes arrive unchanged on every platform; the '\r' of a CRLF line
  // end is then removed below.
  std::ifstream file(path, std::ios::binary);
  std::string line;
  // An empty file fails here because getline reads nothing. A file whose first line is blank
  // succeeds with an empty passphrase, which counts as given, so the environment does not replace
  // it later.
  if (path.empty() || !file || !std::getline(file, line)) {
    *error = std::string(option) + ": cannot read a passphrase from " + path;
    return false;
  }
  // Without this, a file saved with CRLF line ends would give a passphrase with one extra
  // character.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  *out = std::move(line);
  return true;
}

// The SNMPv3 options agree: they are given with --snmp-version 3 only, each
// protocol with its passphrase (from its file, else the environment) and no
// passphrase without its protocol, privacy with authentication; --user is
// required unless a configuration file's auths name the users. False with
// *error saying which, never a passphrase.
bool CheckSnmpV3(Options* options, std::string* error) {
  const bool v3 = options->snmpVersion == kSnmpVersion3Option;
  // Runs before the environment is read, so only what was typed counts: passphrase variables that
  // are set do not make an SNMPv1 command fail. The check is for presence, so an empty --context
  // is refused without version 3 too.
  for (auto [given, option] :
       {std::pair{options->user.has_value(), "--user"},
        std::pair{options->authProtocol.has_value(), "--auth-protocol"},
        std::pair{options->privProtocol.has_value(), "--priv-protocol"},
        std::pair{options->context.has_value(), "--context"},
        std::pair{options->authPassphrase.has_value(), "--auth-passphrase-file"},
        std::pair{options->privPassphrase.has_value(), "--priv-passphrase-file"}}) {
    if (given && !v3) {
      *error = std::string(option) + " applies to --snmp-version 3 only";
      return false;
    }
  }
  if (!v3) return true;
  // The checks further down need a user name. When only the configuration file can supply it, they
  // are left out and the options are accepted as they are.
  if (!options->user) {
    if (!options->configPath.empty()) return true;  // the auths name their users
    *error = "--snmp-version 3 needs --user NAME";
    return false;
  }
  // Pairs each passphrase with the variable that can supply it, so both follow the same rule of
  // precedence.
  struct Secret {
    std::optional<std::string>* passphrase;
    const char* variable;
  };
  for (Secret secret : {Secret{&options->authPassphrase, "ORVALINK_AUTH_PASSPHRASE"},
                        Secret{&options->privPassphrase, "ORVALINK_PRIV_PASSPHRASE"}}) {
    const char* fromEnvironment = std::getenv(secret.variable);
    // A passphrase from a file wins over the environment. A variable that is set but empty is
    // treated like one that is not set.
    if (!*secret.passphrase && fromEnvironment != nullptr && *fromEnvironment != '\0') {
      *secret.passphrase = fromEnvironment;
    }
  }
  snmp_client::UsmSecurity security;
  security.user = *options->user;
  // The protocols travel through Options as int and are turned back into their enums here; one
  // that was not given is passed as 0.
  security.auth = static_cast<snmp_client::AuthProtocol>(options->authProtocol.value_or(0));
  security.authPassphrase = options->authPassphrase.value_or("");
  security.priv = static_cast<snmp_client::PrivProtocol>(options->privProtocol.value_or(0));
  security.privPassphrase = options->privPassphrase.value_or("");
  // The rules that tie protocols to passphrases, and privacy to authentication, are left to
  // problem(), where null means no objection. The message adds the options and variables that can
  // mend the combination.
  if (const char* problem = security.problem()) {
    *error = std::string("--snmp-version 3: ") + problem +
             " (--auth-protocol with $ORVALINK_AUTH_PASSPHRASE or --auth-passphrase-file; "
             "--priv-protocol with $ORVALINK_PRIV_PASSPHRASE or --priv-passphrase-file)";
    return false;
  }
  return true;
}

// The option's name, without any "=value": what an error may show.
std::string_view OptionName(std::string_view arg) { return arg.substr(0, arg.find('=')); }

// Accepts a whole decimal number within [low, high]. from_chars skips no blanks and takes no '+',
// but it does take '-', so the range has to refuse negative numbers where they make no sense. *out
// is written only on success.
bool ParseInt(std::string_view text, long long low, long long high, long long* out) {
  if (text.empty()) return false;
  long long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for long long is reported in ec. The end pointer catches trailing text:
  // "7x" stops at the x, one character early, and is refused.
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
  // strtod stops at the first character it cannot use, so "1s" ends early and is refused. It also
  // understands "inf" and "nan", which isfinite turns away before the range check.
  if (end != copy.c_str() + copy.size() || !std::isfinite(seconds)) return false;
  if (seconds <= 0 || seconds > 600) return false;
  // Rounds to the nearest hundredth: 1.239 becomes 124. A tiny but positive value such as 0.004
  // would round to 0, so it is raised to 1. The limit of 600 seconds gives 60000, which fits an
  // int.
  long rounded = std::lround(seconds * 100);
  *hundredths = static_cast<int>(rounded < 1 ? 1 : rounded);
  return true;
}

// An element as typed: a positive id, or a name of printable ASCII without
// blanks, '=', '@' or ','.
bool IsElementText(std::string_view text) {
  if (text.empty() || text.size() > 255) return false;
  // A leading digit commits the text to being an id, so "7x" is refused instead of being looked up
  // as a name later. Zero and numbers above INT32_MAX are refused as well.
  if (text[0] >= '0' && text[0] <= '9') {
    long long id = 0;
    return ParseInt(text, 1, INT32_MAX, &id);
  }
  for (char c : text) {
    // Both ends of the range are needed because char may be signed or not: a byte from 0x80 up is
    // negative and caught by the first test, or large and caught by the second. '=', '@' and ','
    // are excluded because they separate the parts of assignments and column lists.
    if (c <= ' ' || c >= 0x7F || c == '=' || c == '@' || c == ',') return false;
  }
  return true;
}

// A row's instance as `orvalink read` shows it: sub-identifiers of 32 bits
// in dotted decimal, no more than an OID holds. *canonical receives it
// without leading zeros ("01.5" is "1.5"). False for any other text.
bool ParseInstance(std::string_view text, std::string* canonical) {
  constexpr size_t kMaxSubIdentifiers = 128;
  // Built apart from *canonical, which is therefore left alone when a later piece turns out to be
  // wrong.
  std::string out;
  size_t pieces = 0;
  size_t start = 0;
  for (;;) {
    const size_t dot = text.find('.', start);
    const std::string_view piece =
        text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    long long number = 0;
    // Ten digits are enough for UINT32_MAX, so longer pieces are refused even if they are only
    // zeros in front of a small number. The test of the first character refuses "-0", which
    // ParseInt would take as 0. An empty piece comes from "", "1." or "1..5". The count goes up
    // only for valid pieces, so the 129th is the one refused.
    if (piece.empty() || piece.size() > 10 || piece.front() < '0' || piece.front() > '9' ||
        !ParseInt(piece, 0, UINT32_MAX, &number) || ++pieces > kMaxSubIdentifiers) {
      return false;
    }
    // Printing the parsed number drops the leading zeros: for "01.5" the first round gives "1",
    // the second adds ".5", and the result is "1.5".
    out += (out.empty() ? "" : ".") + std::to_string(number);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  *canonical = std::move(out);
  return true;
}

bool ParseAssignment(std::string_view arg, Assignment* out, std::string* error) {
  // The first '=' ends the target, so the value may hold more of them. Everything after it is kept
  // as typed, even when it is empty.
  size_t equals = arg.find('=');
  if (equals == std::string_view::npos) {
    *error = "expected ID=VALUE or ID@INSTANCE=VALUE, not \"" + std::string(arg) + "\"";
    return false;
  }
  std::string_view target = arg.substr(0, equals);
  std::string_view element = target;
  // Searched in the target only, so an '@' in the value is left alone: in 705=a@b the element is
  // 705 and there is no instance. A second '@' in the target lands in the instance text and is
  // refused there.
  size_t at = target.find('@');
  if (at != std::string_view::npos) {
    element = target.substr(0, at);
    std::string instance;
    if (!ParseInstance(target.substr(at + 1), &instance)) {
      *error =
          "bad instance in \"" + std::string(target) +
          "\": name the row by its instance, as the first column of `orvalink read` shows it (1.5)";
      return false;
    }
    out->instance = std::move(instance);
  }
  if (!IsElementText(element)) {
    *error = "bad element id or name in \"" + std::string(target) + "\"";
    return false;
  }
  out->element = std::string(element);
  out->value = std::string(arg.substr(equals + 1));
  out->target = std::string(target);
  return true;
}

// Splits "a,b,c" into its items; false when one is empty or not an element.
bool ParseColumns(std::string_view text, std::vector<std::string>* columns) {
  // For "a,b" the first round takes "a" and keeps "b"; the second finds no comma, takes the rest
  // and returns. A comma at the end leaves an empty item for the last round, which is refused.
  while (true) {
    size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    if (!IsElementText(item)) return false;
    // Appends, so a repeated --columns adds to the list. Items before a bad one are already in it
    // when the function returns false.
    columns->emplace_back(item);
    if (comma == std::string_view::npos) return true;
    text = text.substr(comma + 1);
  }
}

}  // namespace

// The result is empty for Command::kNone, which has no row in the table. The view points at a
// string literal, so it stays valid for the whole run.
std::string_view CommandName(Command command) {
  for (const CommandInfo& info : kCommands) {
    if (info.command == command) return info.name;
  }
  return "";
}

// Starts from default options, so the same struct can be used for several calls. When the result
// is false, *options keeps what was parsed up to then, and callers use its command to choose the
// help they point to.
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
  // Reached with no arguments at all, or with nothing but --help, -h and --version.
  if (i == args.size()) {
    if (options->help || options->version) return true;
    *error = "no command given";
    return false;
  }
  for (const CommandInfo& info : kCommands) {
    if (args[i] == info.name) options->command = info.command;
  }
  if (options->command == Command::kNone) {
    // After a leading --help or --version an unknown word is not an error: `orvalink --help foo`
    // ends with kNone and gets the program's help.
    if (options->help || options->version) return true;
    *error = "unknown command \"" + args[i] + "\"";
    return false;
  }
  ++i;
  const unsigned allowed = OptionsOf(options->command);
  // These are views into args, which outlives the call; whatever is kept is copied into a
  // std::string in *options.
  std::vector<std::string_view> positional;
  bool optionsEnded = false;
  for (; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // Positional arguments may stand between options. After "--" everything is positional, which
    // is how an element whose name starts with '-' can be given.
    if (optionsEnded || !IsOption(arg)) {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Accepted for every command, so it is tested before the mask. It is only noted here: the loop
    // goes on, and a wrong option after it still fails the parse. --version has no such branch and
    // belongs before the command.
    if (arg == "--help" || arg == "-h") {
      options->help = true;
      continue;
    }
    std::string_view name = OptionName(arg);
    // Optional, because `--community=` gives an empty value while `--community` takes its value
    // from the next argument.
    std::optional<std::string_view> inlineValue;
    if (name.size() < arg.size()) inlineValue = arg.substr(name.size() + 1);

    // Run first by both helpers below, so an option of another command is reported as such before
    // its value is looked at.
    auto applies = [&](unsigned bit) -> bool {
      if ((allowed & bit) != 0) return true;
      *error =
          std::string(name) + " does not apply to " + std::string(CommandName(options->command));
      return false;
    };
    // For options without a value. Text after '=' is refused even if it is empty or reads like a
    // yes, so `--json=no` cannot switch JSON on by surprise.
    auto flag = [&](unsigned bit, bool* out) -> bool {
      if (!applies(bit)) return false;
      if (inlineValue) {
        *error = std::string(name) + " takes no value";
        return false;
      }
      *out = true;
      return true;
    };
    // The option's value: after '=' or the next argument. A next argument
    // that is a long option is not taken: `--timeout --community=x` lacks
    // the timeout, and must not show, or use as a device, what follows.
    auto value = [&](unsigned bit, std::string* out) -> bool {
      if (!applies(bit)) return false;
      if (inlineValue) {
        *out = std::string(*inlineValue);
        return true;
      }
      // rfind from position 0 tests for a leading "--". A single dash is let through, so
      // `--retries -1` reaches the range check and gets its message. A value that does start with
      // "--" can be given after '='.
      if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
        *error = std::string(name) + " needs a value";
        return false;
      }
      *out = args[++i];
      return true;
    };

    std::string text;
    if (name == "--json") {
      if (!flag(kJsonOption, &options->json)) return false;
    } else if (name == "--verbose") {
      if (!flag(kProviderOptions, &options->verbose)) return false;
    } else if (name == "--registered") {
      if (!flag(kProviderOptions, &options->registered)) return false;
    } else if (name == "--raw") {
      if (!flag(kReadOptions, &options->raw)) return false;
    } else if (name == "--wide") {
      if (!flag(kReadOptions, &options->wide)) return false;
    } else if (name == "--force") {
      if (!flag(kForceOption, &options->force)) return false;
    } else if (name == "--strict") {
      if (!flag(kStrictOption, &options->strict)) return false;
    } else if (name == "--columns") {
      if (!value(kReadOptions, &text)) return false;
      if (!ParseColumns(text, &options->columns)) {
        *error = "--columns needs ids or names separated by commas, not \"" + text + "\"";
        return false;
      }
    } else if (name == "--module") {
      if (!value(kModuleOption, &text)) return false;
      if (text.empty()) {
        *error = "--module needs a path";
        return false;
      }
      options->modulePath = text;
    } else if (name == "--device") {
      if (!value(kDeviceOptions, &text)) return false;
      // The length is checked before the syntax, and the message gives only the limit, not the
      // long text.
      if (text.empty() || text.size() > kMaxSettingText) {
        *error =
            "--device needs an address of 1 to " + std::to_string(kMaxSettingText) + " characters";
        return false;
      }
      // Parsed only to find mistakes early; the parsed form is dropped and the text is stored as
      // typed.
      DeviceAddress address;
      std::string why;
      if (!ParseDeviceAddress(text, &address, &why)) {
        *error = "--device " + text + ": " + why;
        return false;
      }
      // For a command of one device the first address fills the list and the next one is refused
      // here, instead of silently replacing it.
      if (!options->devices.empty() && (allowed & kSeveralDevices) == 0) {
        *error = std::string(CommandName(options->command)) + " takes one --device";
        return false;
      }
      options->devices.push_back(text);
    } else if (name == "--community" || name == "--write-community") {
      // The two options need different bits because status takes a read community only. An empty
      // text is accepted and stored, which differs from an option that was not given.
      if (!value(name == "--community" ? kDeviceOptions : kWriteCommunityOption, &text))
        return false;
      // The value is a secret: the message says what is wrong, never what it was.
      if (text.size() > kMaxSettingText) {
        *error = std::string(name) + " is longer than " + std::to_string(kMaxSettingText) +
                 " characters";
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
      // A repeated --timeout overwrites the earlier one, so the last one counts.
      options->timeout = hundredths;
    } else if (name == "--devices" || name == "--config") {
      // Only the paths are recorded here; neither file is opened during the parse, so a missing
      // file is not noticed at this point.
      if (!value(kSeveralDevices, &text)) return false;
      if (text.empty()) {
        *error = std::string(name) + " needs a file";
        return false;
      }
      (name == "--devices" ? options->devicesFile : options->configPath) = text;
    } else if (name == "--parallel") {
      if (!value(kSeveralDevices, &text)) return false;
      long long parallel = 0;
      // The range from 1 to kMaxParallel makes the cast below harmless, and it keeps the
      // precondition of RunInOrder, which needs at least one thread.
      if (!ParseInt(text, 1, kMaxParallel, &parallel)) {
        *error = "--parallel needs a number from 1 to " + std::to_string(kMaxParallel) +
                 ", not \"" + text + "\"";
        return false;
      }
      options->parallel = static_cast<int>(parallel);
    } else if (name == "--retries") {
      if (!value(kDeviceOptions, &text)) return false;
      long long retries = 0;
      // Zero is a valid choice: the device is then tried once and not again.
      if (!ParseInt(text, 0, 100, &retries)) {
        *error = "--retries needs a number from 0 to 100, not \"" + text + "\"";
        return false;
      }
      options->retries = static_cast<int>(retries);
    } else if (name == "--snmp-version") {
      if (!value(kDeviceOptions, &text)) return false;
      // The text is compared whole, so "2" and "v3" are refused.
      if (text != "1" && text != "2c" && text != "3") {
        *error = "--snmp-version needs 1, 2c or 3, not \"" + text + "\"";
        return false;
      }
      // Only the three accepted texts get this far, so the last branch stands for "3".
      options->snmpVersion = text == "1"    ? 1
                             : text == "2c" ? kSnmpVersion2cOption
                                            : kSnmpVersion3Option;
    } else if (name == "--user" || name == "--context") {
      if (!value(kDeviceOptions, &text)) return false;
      // A user needs a name, while an empty context is allowed, being the default context of
      // SNMPv3. The limit counts bytes, so a name with non-ASCII letters reaches it sooner.
      if ((name == "--user" && text.empty()) || text.size() > 32) {
        *error =
            std::string(name) + " needs " + (name == "--user" ? "1" : "0") + " to 32 characters";
        return false;
      }
      (name == "--user" ? options->user : options->context) = text;
    } else if (name == "--auth-protocol") {
      if (!value(kDeviceOptions, &text)) return false;
      snmp_client::AuthProtocol protocol;
      if (!snmp_client::ParseAuthProtocol(text, protocol)) {
        *error = "--auth-protocol needs MD5, SHA, SHA224, SHA256, SHA384 or SHA512, not \"" + text +
                 "\"";
        return false;
      }
      // Stored as int in the options; CheckSnmpV3 converts it back. Whether a passphrase goes with
      // it is checked there, as that option may come later on the line.
      options->authProtocol = static_cast<int>(protocol);
    } else if (name == "--priv-protocol") {
      if (!value(kDeviceOptions, &text)) return false;
      snmp_client::PrivProtocol protocol;
      if (!snmp_client::ParsePrivProtocol(text, protocol)) {
        *error = "--priv-protocol needs DES, AES, AES192 or AES256, not \"" + text + "\"";
        return false;
      }
      options->privProtocol = static_cast<int>(protocol);
    } else if (name == "--auth-passphrase-file" || name == "--priv-passphrase-file") {
      if (!value(kDeviceOptions, &text)) return false;
      // The file is read at once, while the options are still being parsed, so a file that cannot
      // be read fails the parse even if --help is given too. The reader has already written the
      // message.
      if (!ReadPassphraseFile(name, text, error,
                              name == "--auth-passphrase-file" ? &options->authPassphrase
                                                               : &options->privPassphrase)) {
        return false;
      }
    } else {
      *error = "unknown option " + std::string(name) + " for " +
               std::string(CommandName(options->command));
      return false;
    }
  }
  // Leaves before the checks of the whole line, so `set --help` works without a device or an
  // assignment.
  if (options->help) return true;
  // Has to wait until all options are known: `--user x` may come before `--snmp-version 3`, and
  // the order must not matter.
  if (!CheckSnmpV3(options, error)) return false;
  if (options->registered && !options->modulePath.empty()) {
    *error = "--registered and --module name two ways to the module: give one";
    return false;
  }

  switch (options->command) {
    case Command::kRead:
      // With no arguments the list stays empty, which asks for the whole tree. Each element is
      // kept as typed; whether the schema has it cannot be known here.
      for (std::string_view arg : positional) {
        if (!IsElementText(arg)) {
          *error = "\"" + std::string(arg) + "\" is not an element id or name";
          return false;
        }
        options->elements.emplace_back(arg);
      }
      break;
    case Command::kSet:
      if (positional.empty()) {
        *error = "set needs at least one ID=VALUE";
        return false;
      }
      // All assignments are parsed before the function can succeed, so a mistake in the last one
      // stops the command before a first value is written.
      for (std::string_view arg : positional) {
        Assignment assignment;
        if (!ParseAssignment(arg, &assignment, error)) return false;
        options->assignments.push_back(std::move(assignment));
      }
      break;
    case Command::kCheckMaps:
      if (positional.size() > 1) {
        *error = "check-maps takes one folder at most";
        return false;
      }
      // Left empty without an argument, upon which RunCheckMaps takes the default folder.
      if (!positional.empty()) options->mapDirectory = std::string(positional[0]);
      break;
    default:
      // The remaining commands take options only, so a stray word is reported rather than ignored.
      if (!positional.empty()) {
        *error = std::string(CommandName(options->command)) + " takes no arguments, not \"" +
                 std::string(positional[0]) + "\"";
        return false;
      }
      break;
  }
  // Naming a devices file is enough here, since its contents are not known yet. Commands without
  // device options, such as schema, skip the check. For set only --device can satisfy it, because
  // --devices was refused above.
  if ((allowed & kDeviceOptions) != 0 && options->devices.empty() && options->devicesFile.empty()) {
    *error = std::string(CommandName(options->command)) +
             ((allowed & kSeveralDevices) != 0 ? " needs --device ADDR or --devices FILE"
                                               : " needs --device ADDR");
    return false;
  }
  return true;
}

// `maps` has no row in kCommands and no Command value, so its help stands apart from HelpText and
// gets no list of exit codes.
std::string MapsHelpText() {
  return "Usage: orvalink maps COMMAND [OPTION...]\n"
         "Map files for the provider.\n"
         "\n"
         "Commands:\n"
         "  from-mib    write map files from MIB modules (Linux only)\n"
         "\n"
         "  orvalink maps COMMAND --help   the options of a command\n";
}

// Joins a command's own usage text with the shared option blocks. The blocks chosen have to agree
// with the bits OptionsOf gives the command, as nothing compares the two. Each command ends its
// options with an empty line, so that the exit codes appended last stand apart.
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
          "  status      the device, its supplies, trays and alerts on one screen\n"
          "  set         write element values to a device and read them back\n"
          "  schema      print the element tree without a device\n"
          "  register    register the provider module (DllRegisterServer)\n"
          "  unregister  remove its registration (DllUnregisterServer)\n"
          "  check-maps  check the five map files and report their faults\n"
          "  maps from-mib  write map files from MIB modules (Linux only)\n"
          "  exporter    the Prometheus exporter of printer status (Linux only)\n"
          "\n"
          "  orvalink COMMAND --help   the options of a command\n"
          "  orvalink --version        the program's version\n"
          "\n"
          "No output, message or JSON ever shows a community.\n\n";
      break;
    case Command::kRead:
      text =
          "Usage: orvalink read --device ADDR [OPTION...] [ELEMENT...]\n"
          "Reads the whole element tree from the device, or the elements named (by\n"
          "id or by name: a scalar, a group or a table), and prints each with its\n"
          "name from the map files, its id, its syntax and its value; tables print\n"
          "as tables, every row of every group, each row led by its instance (the\n"
          "index values below the column, e.g. 1.5; \"instance\" in the JSON\n"
          "rows). Values with names print with them, as `3 (idle)`; levels with\n"
          "their meaning. Time ticks print with their duration, dates as ISO 8601\n"
          "(device time), control characters in texts as \\xNN. On a terminal,\n"
          "tables fit its width (a wide table in blocks of columns); progress goes\n"
          "to stderr when it is a terminal.\n"
          "\n"
          "Options:\n";
      // Read takes every shared block: several devices, both communities, the device settings and
      // the fleet options.
      text += kSeveralDevicesHelp;
      text += kCommunityHelp;
      text += kWriteCommunityHelp;
      text += kDeviceHelp;
      text += kFleetHelp;
      text +=
          "  --json                print JSON instead\n"
          "  --raw                 values only, without their names or meanings\n"
          "  --wide                one line per table row, however wide\n"
          "  --columns LIST        only these columns of the tables (ids or names,\n"
          "                        separated by commas)\n";
      text += kProviderChoice;
      text += "\n";
      break;
    case Command::kStatus:
      text =
          "Usage: orvalink status --device ADDR [OPTION...]\n"
          "One screen of what an administrator looks at: the device (description,\n"
          "name, uptime, status and the errors it reports), its supplies with a\n"
          "level bar, its paper trays and its current alerts. Colour on a terminal\n"
          "only, and never when $NO_COLOR is set.\n"
          "\n"
          "Options:\n";
      // As for read, but without the write community, which the parser refuses for status.
      text += kSeveralDevicesHelp;
      text += kCommunityHelp;
      text += kDeviceHelp;
      text += kFleetHelp;
      text += "  --json                the same summary as JSON\n";
      text += kProviderChoice;
      text += "\n";
      break;
    case Command::kSet:
      text =
          "Usage: orvalink set --device ADDR [OPTION...] ID=VALUE [ID@INSTANCE=VALUE...]\n"
          "Writes each value to its element (by id or name), then reads the element\n"
          "back and says whether the device took it; a refusal names the device's\n"
          "SNMP error. ID@INSTANCE names a cell of a table: the column and the\n"
          "row's instance as the first column of `orvalink read` shows it\n"
          "(2562@1.5 is the media name of tray 1.5). An instance the table does not\n"
          "hold is refused before anything is written (exit 2), naming those it\n"
          "holds. (A number after @ is an instance, no longer a row count from 1.)\n"
          "The element's syntax types the value: a number for integer, counter,\n"
          "gauge and timeticks elements, text for the others. Elements holding a\n"
          "DateAndTime cannot be written; elements the map files call read-only or\n"
          "not-accessible are refused unless --force.\n"
          "\n"
          "Options:\n";
      // The text for one device and no fleet block, since set refuses a second --device as well as
      // --devices, --config and --parallel.
      text += kOneDeviceHelp;
      text += kCommunityHelp;
      text += kWriteCommunityHelp;
      text += kDeviceHelp;
      text += "  --json                report as JSON\n";
      text += "  --force               send values to read-only elements too\n";
      text += kProviderChoice;
      text += "\n";
      break;
    case Command::kSchema:
      text =
          "Usage: orvalink schema [--json] [--module PATH | --registered]\n"
          "Prints the provider's element tree without talking to a device: each\n"
          "element's name, id, OID, type (group, table or value), syntax and access.\n"
          "\n"
          "Options:\n"
          "  --json                print JSON instead\n";
      // Only the provider block follows, as the schema is printed without a device and its
      // settings would be refused.
      text += kProviderChoice;
      text += "\n";
      break;
    case Command::kRegister:
    case Command::kUnregister:
      // The two commands share the text about the registry and differ in their usage and in the
      // module they fall back to.
      text = command == Command::kRegister
                 ? "Usage: orvalink register [--module PATH]\n"
                   "Registers the provider module's classes (its DllRegisterServer), so\n"
                   "that hosts create Orvalink.DSE_Provider by ProgID.\n"
                 : "Usage: orvalink unregister [--module PATH]\n"
                   "Removes the provider's registration (its DllUnregisterServer); a\n"
                   "registration whose module is gone is removed all the same.\n";
      text +=
          "On Linux the registry is a file of the current user: $ORVALINK_REGISTRY,\n"
          "else $XDG_CONFIG_HOME/orvalink/registry.reg, else\n"
          "~/.config/orvalink/registry.reg. On Windows it is HKEY_CLASSES_ROOT.\n"
          "\n"
          "Options:\n";
      // Register falls back to the module beside the program, unregister to the one already
      // registered; these strings end the options with the empty line themselves.
      text += command == Command::kRegister
                  ? "  --module PATH         the module file (default: the module beside this\n"
                    "                        program, or in ../lib/orvalink/ from it)\n\n"
                  : "  --module PATH         the module file (default: the registered one)\n\n";
      break;
    case Command::kCheckMaps:
      text =
          "Usage: orvalink check-maps [--strict] [DIR]\n"
          "Loads the five map files (HRMap.txt, PrintMap.txt, VessMap.txt,\n"
          "VessJMap.txt, VessNMap.txt) from DIR, by default the folder of the\n"
          "provider module, as the provider does, says which folder it checked,\n"
          "and reports with file and line:\n"
          "  errors    a file that cannot be read or is a folder, an invalid line\n"
          "            (the provider would start without a schema), and lines the\n"
          "            provider would read as something else: a line of fewer than\n"
          "            15 columns (cut short), a NUL byte, a number with text after\n"
          "            it (705abc reads as 705) or beyond 32 bits, an OID that is\n"
          "            not dotted decimal (1..3, x5, abc) or has an arc beyond 32\n"
          "            bits, a readable element without an OID, an id of the device\n"
          "            settings (994 to 999)\n"
          "  warnings  unknown keywords, duplicate ids, definitions before the root,\n"
          "            readable elements without a position (not in the tree), text\n"
          "            in the unused number columns 6 and 7, a table without\n"
          "            columns, a last line without a line feed (a file cut short)\n"
          "\n"
          "Options:\n"
          "  --strict              warnings fail the check too (exit 4)\n"
          "\n";
      break;
  }
  // Added in one place, so each command's help, and the program's own, ends with the codes
  // ExitCodesOf gives it.
  text += ExitCodesOf(command);
  return text;
}

}  // namespace orvalink::cli
