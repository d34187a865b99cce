// `orvalink exporter` where cpp-httplib cannot be had (the Windows build):
// the command exists and says where it runs.
#include "command_line.h"
#include "command_output.h"
#include "exporter/exporter.h"
#include "exporter/exporter_config.h"

namespace orvalink::exporter {

std::string ExporterHelp() {
  return "Usage: orvalink exporter --listen ADDR:PORT --config FILE\n"
         "\n"
         "The Prometheus exporter of printer status. It is built on Linux only; run it\n"
         "there (see \"A fleet of printers\" in the README).\n";
}

// Yields no configuration for any path and never opens the file; error is written without a check,
// so it must not be null.
std::optional<ExporterConfig> LoadExporterConfig(const std::string& path, std::string* error) {
  *error = path +
           ": configuration files are read on Linux builds only (their YAML library has no Windows "
           "build)";
  return std::nullopt;
}

// Help is looked for at every position, so `--listen :80 --help` prints it and returns kExitOk.
// Without it the command ends in kExitFailed, also for an empty list.
int RunExporter(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      cli::Print(ExporterHelp());
      return cli::kExitOk;
    }
  }
  cli::Fail("exporter is Linux-only (its HTTP library has no Windows build); run it on Linux");
  return cli::kExitFailed;
}

}  // namespace orvalink::exporter
