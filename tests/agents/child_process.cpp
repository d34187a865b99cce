/*
 * Runs an agent program as a child process, with its output in a log file, and tells whether a
 * program can be found to run at all. On Windows the functions are stubs that report failure with
 * a reason. Elsewhere Start spawns the child and keeps its process id, which Running and Stop use
 * to poll, end and reap it. A pid_ of zero or less means there is no child, and both methods
 * return to that state once the child is reaped.
 */
#include "agents/child_process.h"

#if defined(_WIN32)

namespace agents {

// Leaves the reason in error_, as a failed start does in the other branch.
bool ChildProcess::Start(const std::vector<std::string>&,
                         const std::vector<std::pair<std::string, std::string>>&,
                         const std::string&) {
  error_ = "agent programs are run on Linux builds only";
  return false;
}
bool ChildProcess::Running() { return false; }
void ChildProcess::Stop() {}
bool ProgramOnPath(const std::string&) { return false; }

// Never empty here, so the answer is always that the agent cannot run.
std::string WhyAgentCannotRun(const std::string& program, const std::string&) {
  return program + " runs on Linux builds only";
}

}  // namespace agents

#else

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace agents {

// Ends any earlier child first, since one object keeps one process id. The child gets this
// process's environment with the given pairs replacing variables of the same name. True means the
// program was spawned, not that it is ready to answer. argv must hold at least the program's name.
bool ChildProcess::Start(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& environment,
                         const std::string& logPath) {
  Stop();
  error_.clear();
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    bool replaced = false;
    for (const auto& [name, value] : environment) {
      // The '=' must follow the name directly, so that replacing PATH does not also drop a
      // variable such as PATH_EXTRA.
      if (std::strncmp(*e, name.c_str(), name.size()) == 0 && (*e)[name.size()] == '=') {
        replaced = true;
      }
    }
    if (!replaced) env.emplace_back(*e);
  }
  for (const auto& [name, value] : environment) env.push_back(name + "=" + value);

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  // Pointers are taken only now that env is complete; growing it afterwards could move the
  // strings. Both arrays end with a null pointer, as the spawn call requires.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the order added: descriptor 1 must be the log before 2 is duplicated from
  // it. O_APPEND keeps what earlier runs wrote to the same log.
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The call returns the error number itself, so rc rather than errno goes to strerror.
  if (rc != 0) {
    error_ = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
    return false;
  }
  pid_ = pid;
  return true;
}

bool ChildProcess::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // With WNOHANG, 0 means the child still runs. Any other result ends the tracking, because the
  // system may reuse a reaped child's id and a later Stop could then signal a different process.
  pid_t done = waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
  if (done == 0) return true;
  pid_ = -1;
  return false;
}

// Asks with SIGTERM, then polls every 10 ms for up to 5 seconds so that the agent can shut down in
// order. After that SIGKILL is sent, and the blocking waitpid reaps the child so that no zombie
// stays behind.
void ChildProcess::Stop() {
  if (pid_ <= 0) return;
  const auto pid = static_cast<pid_t>(pid_);
  kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
}

bool ProgramOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string dirs = path;
  size_t start = 0;
  // The last directory has no colon after it, so end becomes the text's size and start one more,
  // which ends the loop. For "/usr/bin:/bin", 13 characters long, start goes 0, 9, 14.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Empty text means the program was found; otherwise the text names the package to install.
std::string WhyAgentCannotRun(const std::string& program, const std::string& package) {
  if (ProgramOnPath(program)) return std::string();
  return program + " is not installed (Debian package " + package + ")";
}

}  // namespace agents

#endif
