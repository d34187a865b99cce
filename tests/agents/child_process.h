// ChildProcess, an agent program run in the foreground for one test: its
// output goes to a log file, and it is stopped (SIGTERM, then SIGKILL) when
// the object dies, or when the thread that started it ends (so a killed
// test leaves no agent behind: start agents from a thread that outlives
// them, such as the test's main thread). POSIX only; on Windows builds Start
// fails, and the tests that need a real agent skip.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace agents {

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() { Stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Runs |argv| (argv[0] looked up on PATH) with the current environment
  // plus |environment| (NAME, value), stdout and stderr to |logPath|.
  // False, with error() saying why, when it could not be started.
  bool Start(const std::vector<std::string>& argv,
             const std::vector<std::pair<std::string, std::string>>& environment,
             const std::string& logPath);
  // True while the program runs.
  bool Running();
  // Asks the program to end and waits for it (a few seconds, then kills it).
  void Stop();

  const std::string& error() const { return error_; }

 private:
  long pid_ = -1;
  std::string error_;
};

// True when |program| is found on PATH.
bool ProgramOnPath(const std::string& program);

// Why the agent |program| cannot run here ("snmpd is not installed ..."), or
// "" when it can.
std::string WhyAgentCannotRun(const std::string& program, const std::string& package);

}  // namespace agents
