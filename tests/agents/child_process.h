// ChildProcess, an agent program (snmpd, snmpsimd; or snmpwalk, which tests
// compare with) run in the foreground for one test: its output goes to a log file, and it is
// stopped (SIGTERM, then SIGKILL) when the object dies, or when the test program ends however it
// ends, so a killed test leaves no agent behind.
//
// The agents are Linux programs. In the Linux build the test program runs
// them as its own children (started from a thread that outlives them, such
// as the test's main thread: the agent ends with that thread). In the
// Windows build the test runs under Wine, where a Windows program cannot
// run a Linux one; the agent launcher (agent_launcher.py, which ctest starts
// for the Windows tests and names in ORVALINK_AGENT_LAUNCHER) runs it on the
// Linux side instead, for as long as the test holds the connection that
// asked for it. Either way the agent sees Linux paths: AgentPath gives them.
#pragma once

#include <chrono>
#include <cstdint>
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

  // Runs |argv| (argv[0] one of those programs, looked up on PATH) with the
  // current environment plus |environment| (NAME, value), stdout and stderr
  // appended to |logPath|. Paths in all three are the agent's (AgentPath).
  // False, with error() saying why, when it could not be started.
  bool Start(const std::vector<std::string>& argv,
             const std::vector<std::pair<std::string, std::string>>& environment,
             const std::string& logPath);
  // True while the program runs.
  bool Running();
  // Asks the program to end and waits for it (a few seconds, then kills it).
  void Stop();

  const std::string& error() const { return error_; }

  // Waits up to |wait| for the program to end by itself. True with its exit
  // status in *status (128 + the signal's number when a signal ended it)
  // when it did, now or before (Running saw it end).
  bool WaitForExit(std::chrono::milliseconds wait, int* status);
#if !defined(_WIN32)
  // The program's process id while it runs; -1 before and after.
  long pid() const { return pid_; }
#endif

 private:
#if defined(_WIN32)
  uintptr_t connection_ = ~uintptr_t{0};  // the launcher's socket while the agent runs
#else
  long pid_ = -1;
#endif
  int exitStatus_ = -1;  // of the program Running or WaitForExit saw end
  std::string error_;
};

// The path of the local file or folder |path| as the agent programs see it:
// |path| itself on Linux; under Wine the Linux path of the Windows one. ""
// when it has none.
std::string AgentPath(const std::string& path);

// The local path of the path |linuxPath| of the Linux side (one the
// environment names, say): |linuxPath| itself on Linux; under Wine its
// Windows path. "" when it has none.
std::string LocalPath(const std::string& linuxPath);

// True when the agent programs run as root (snmpsimd is then told to run as
// nobody).
bool AgentsRunAsRoot();

// Opens the local folder |path| to every user, so that an agent that drops
// its privileges still reads and writes there. False when it could not.
bool OpenToAgents(const std::string& path);

// Why the agent |program| cannot run here ("snmpd is not installed ...",
// "no agent launcher ..."), or "" when it can.
std::string WhyAgentCannotRun(const std::string& program, const std::string& package);

}  // namespace agents
