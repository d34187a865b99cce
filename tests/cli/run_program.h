// RunProgram: how run_cli.cpp starts one run of the program and waits for
// it, on each platform (run_cli_posix.cpp forks and execs, with a
// pseudo-terminal when asked; run_cli_windows.cpp calls CreateProcessW).
// Internal to cli_runner.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "run_cli.h"

namespace cli_test {

// Runs program with args (path text) and this process's environment, less
// unset and with set, stdin empty, stdout and stderr written to outPath and
// errPath, or the one on names a pseudo-terminal whose text is returned in
// that stream instead. A run that outlasts limitMilliseconds is killed, a
// test failure, exit -1. The run's exit status (-1 when it did not exit
// normally) and the terminal's text only: run_cli.cpp reads the files.
CliRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& unset,
                  const std::map<std::string, std::string>& set, const std::string& outPath,
                  const std::string& errPath, Terminal on, int limitMilliseconds);

}  // namespace cli_test
