// Runs the built `orvalink` program for a robustness test and collects what
// it printed. POSIX only (popen): the program's stdout and stderr come back
// together, with its exit status (-1 when it did not exit normally).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace robustness {

struct CliRun {
  int exit = -1;
  std::string output;  // stdout and stderr
};

// Each argument is passed as it stands (quoted for the shell; none may hold
// a single quote).
inline CliRun RunOrvalink(const std::vector<std::string>& args) {
  std::string command = "'" ORVALINK_BINARY_DIR "/bin/orvalink'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  command += " 2>&1 </dev/null";
  CliRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, got);
  int status = pclose(pipe);
  if (status != -1 && WIFEXITED(status)) run.exit = WEXITSTATUS(status);
  return run;
}

}  // namespace robustness
