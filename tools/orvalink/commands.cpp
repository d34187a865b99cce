/*
 * Hands a command line to the function that runs it. `maps from-mib` and `exporter` are split off
 * first because they parse their own arguments; the rest goes through ParseCommandLine, then help,
 * version and the command.
 */
#include "commands.h"

#include "command_output.h"
#include "exporter/exporter.h"

namespace orvalink::cli {

ExitCode Run(const std::vector<std::string>& args) {
  if (args.size() >= 2 && args[0] == "maps" && args[1] == "from-mib") {
    return RunMapsFromMib(std::vector<std::string>(args.begin() + 2, args.end()));
  }
  if (!args.empty() && args[0] == "exporter") {
    return static_cast<ExitCode>(
        exporter::RunExporter(std::vector<std::string>(args.begin() + 1, args.end())));
  }
  Options options;
  std::string error;
  // On failure options.command holds the command if it was recognised, so the hint points to that
  // command's help.
  if (!ParseCommandLine(args, &options, &error)) return UsageError(options.command, error);
  if (options.help) {
    Print(HelpText(options.command));
    return kExitOk;
  }
  if (options.version) {
    Print("orvalink " ORVALINK_VERSION "\n");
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
  // A parse without a command succeeds only with help or version, both handled above.
  return UsageError(options.command, "no command given");
}

}  // namespace orvalink::cli
