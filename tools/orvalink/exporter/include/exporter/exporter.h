// `orvalink exporter`: the Prometheus exporter of printer status
// (exporter_server.h). Linux only: Debian's cpp-httplib has no mingw build,
// so the Windows program holds a command that says so. It takes its own
// options, so the command line after "exporter" is handed to it whole.
#pragma once

#include <string>
#include <vector>

namespace orvalink::exporter {

// The help of the command.
std::string ExporterHelp();

// Runs the exporter until SIGTERM or SIGINT; returns the program's exit code
// (command_line.h's: 0 stopped by a signal, 1 cannot listen, 2 a bad option
// or configuration file, 3 no provider, 4 the map files do not load).
int RunExporter(const std::vector<std::string>& args);

}  // namespace orvalink::exporter
