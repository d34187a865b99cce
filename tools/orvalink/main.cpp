// orvalink: the command-line host of the element provider. See
// `orvalink --help` and the README. It hands the command line to the
// command it names: the commands (commands/), the exporter (exporter/).
#include <string>
#include <vector>

#include "commands/commands.h"
#include "exporter/exporter.h"
#include "output/command_output.h"
#include "render/console.h"

#ifdef _WIN32
#include <windows.h>

#include "paths/path_text.h"
#endif

namespace {

// What this build is for: `--version` says it after the version and the
// product's name, which the Windows binaries' version resources carry too.
#if defined(_WIN64)
constexpr char kBuiltFor[] = "Windows x64";
#elif defined(_WIN32)
constexpr char kBuiltFor[] = "Windows x86";
#else
constexpr char kBuiltFor[] = "Linux";
#endif

// The arguments after the program's name, as path text: on Windows UTF-8
// from the wide command line (argv holds them in the ANSI code page, which
// cannot spell every folder's name), elsewhere as they came.
std::vector<std::string> Arguments(int argc, char** argv) {
#ifdef _WIN32
  int count = 0;
  if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(orvalink::Utf8Text(wide[i]));
    LocalFree(wide);
    return args;
  }
#endif
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace

namespace orvalink::cli {
namespace {

// Parses the arguments after the program name and runs what they ask for:
// the help, the version, or a command.
ExitCode Run(const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "maps") {
    if (args.size() >= 2 && args[1] == "from-mib") {
      return RunMapsFromMib(std::vector<std::string>(args.begin() + 2, args.end()));
    }
    // Given alone (or with --help), the command lists its own.
    if (args.size() == 1 || args[1] == "--help" || args[1] == "-h") {
      Print(MapsHelpText());
      return kExitOk;
    }
    // An option's value is never repeated: it may be a community.
    return UsageError("maps", args[1].rfind('-', 0) == 0
                                  ? "maps takes a command (from-mib) before its options"
                                  : "unknown maps command \"" + args[1] + "\"");
  }
  if (!args.empty() && args[0] == "exporter") {
    return static_cast<ExitCode>(
        exporter::RunExporter(std::vector<std::string>(args.begin() + 1, args.end())));
  }
  Options options;
  std::string error;
  if (!ParseCommandLine(args, &options, &error)) return UsageError(options.command, error);
  if (options.help) {
    Print(HelpText(options.command));
    return kExitOk;
  }
  if (options.version) {
    Print(std::string("orvalink " ORVALINK_VERSION " (" ORVALINK_PRODUCT_NAME ", ") + kBuiltFor +
          ")\n");
    return kExitOk;
  }
  switch (options.command) {
    case Command::kRead: return RunRead(options);
    case Command::kSet: return RunSet(options);
    case Command::kSchema: return RunSchema(options);
    case Command::kRegister: return RunRegister(options);
    case Command::kUnregister: return RunUnregister(options);
    case Command::kCheckMaps: return RunCheckMaps(options);
    case Command::kStatus: return RunStatus(options);
    case Command::kNone: break;
  }
  return UsageError(options.command, "no command given");
}

}  // namespace
}  // namespace orvalink::cli

int main(int argc, char** argv) {
  orvalink::cli::UseUtf8Console();
  return orvalink::cli::Run(Arguments(argc, argv));
}
