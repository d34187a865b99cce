// `orvalink exporter` where cpp-httplib cannot be had (the Windows build):
// the command exists and says where it runs.
#include "exporter/exporter.h"
#include "output/command_output.h"

namespace orvalink::exporter {

std::string ExporterHelp() {
  return "Usage: orvalink exporter --listen ADDR:PORT --config FILE\n"
         "\n"
         "The Prometheus exporter of printer status. It is built on Linux only; run it\n"
         "there (see \"A fleet of printers\" in the README).\n";
}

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
