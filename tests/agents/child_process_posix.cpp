// ChildProcess in the Linux build: the agent is the test program's own
// child; see child_process.h.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "agents/child_process.h"

// Runs an agent by fork and execve and follows it through pid_, which is positive only while a
// child has yet to be reaped. Start sets it; Running, WaitForExit and Stop collect the child with
// waitpid and put it back to -1, so that a process id the kernel may reuse is not signalled later.
// Running and WaitForExit also keep the exit status, so a later WaitForExit can still report it.
// Test and agent share one file system here, so paths need no translation.
extern char** environ;

namespace agents {

// The full path of |program| on PATH; "" when it is not there.
static std::string FindOnPath(const std::string& program) {
  // A name with a slash is taken as a path and not searched for, as a shell does.
  if (program.find('/') != std::string::npos) {
    return access(program.c_str(), X_OK) == 0 ? program : std::string();
  }
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::string();
  std::string dirs = path;
  size_t start = 0;
  // With "/usr/bin:/bin" (13 characters) start goes 0, 9, 14: the last folder ends at dirs.size(),
  // and the step past it ends the loop.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::string();
}

bool ChildProcess::Start(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& environment,
                         const std::string& logPath) {
  Stop();
  error_.clear();
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    bool replaced = false;
    for (const auto& [name, value] : environment) {
      // The '=' must follow the name directly, or overriding PATH would also drop an entry such as
      // PATH_X=1. Dropping the inherited entry leaves one value per name.
      if (std::strncmp(*e, name.c_str(), name.size()) == 0 && (*e)[name.size()] == '=') {
        replaced = true;
      }
    }
    if (!replaced) env.emplace_back(*e);
  }
  for (const auto& [name, value] : environment) env.push_back(name + "=" + value);

  std::vector<char*> args;
  // args and envp only point into argv and env, which must stay unchanged until execve. They are
  // built before the fork because the child may not allocate memory.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Looked up before the fork, since execve does not search PATH and a missing program can still
  // be reported through error_ here. The PATH used is the test's own, not one given in
  // |environment|.
  const std::string program = FindOnPath(argv[0]);
  if (program.empty()) {
    error_ = "cannot start " + argv[0] + ": not found on PATH";
    return false;
  }
  const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (log < 0 || null < 0) {
    error_ = "cannot open " + logPath + ": " + std::strerror(errno);
    if (log >= 0) close(log);
    if (null >= 0) close(null);
    return false;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here on. The agent ends with the
    // test, even when the test is killed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the test died before prctl took effect, no signal would ever come; a changed parent id
    // reveals that.
    if (getppid() != parent) _exit(127);
    dup2(null, 0);
    // The copies dup2 makes lack the close-on-exec flag, so the agent keeps only these and not the
    // descriptors they came from.
    dup2(log, 1);
    dup2(log, 2);
    execve(program.c_str(), args.data(), envp.data());
    // Start has already returned true by then; the failure shows up as exit status 127.
    _exit(127);
  }
  // Saved first because close may change errno.
  const int forkError = errno;
  close(log);
  close(null);
  if (pid < 0) {
    error_ = "cannot start " + argv[0] + ": " + std::strerror(forkError);
    return false;
  }
  pid_ = pid;
  return true;
}

namespace {

// A wait status as a shell reports it: the exit code, or 128 + the signal.
int ExitStatus(int raw) {
  // For example, exit code 3 gives 3 and SIGKILL (9) gives 137.
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  return WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
}

}  // namespace

bool ChildProcess::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t done = waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
  if (done == 0) return true;
  if (done == static_cast<pid_t>(pid_)) exitStatus_ = ExitStatus(status);
  pid_ = -1;
  return false;
}

bool ChildProcess::WaitForExit(std::chrono::milliseconds wait, int* status) {
  if (pid_ <= 0) {
    *status = exitStatus_;
    return exitStatus_ >= 0;
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (true) {
    int raw = 0;
    pid_t done = waitpid(static_cast<pid_t>(pid_), &raw, WNOHANG);
    if (done == static_cast<pid_t>(pid_)) {
      pid_ = -1;
      exitStatus_ = ExitStatus(raw);
      *status = exitStatus_;
      return true;
    }
    // Checked after waitpid, so a wait of zero still polls once.
    if (done < 0 || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void ChildProcess::Stop() {
  if (pid_ <= 0) return;
  const auto pid = static_cast<pid_t>(pid_);
  kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // SIGKILL cannot be caught, so this blocking wait ends, and it leaves no zombie.
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
}

std::string AgentPath(const std::string& path) { return path; }

std::string LocalPath(const std::string& linuxPath) { return linuxPath; }

bool AgentsRunAsRoot() { return geteuid() == 0; }

bool OpenToAgents(const std::string& path) { return chmod(path.c_str(), 0777) == 0; }

std::string WhyAgentCannotRun(const std::string& program, const std::string& package) {
  if (!FindOnPath(program).empty()) return std::string();
  return program + " is not installed (Debian package " + package + ")";
}

}  // namespace agents
