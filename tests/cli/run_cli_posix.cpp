// RunProgram on POSIX: fork and exec, with a pseudo-terminal when asked;
// see run_program.h.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "run_program.h"

namespace cli_test {

namespace {

// This process's environment, less unset and with set.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& unset,
                                          const std::map<std::string, std::string>& set) {
  std::vector<std::string> environment;
  // An entry without '=' counts as a bare name, since find gives npos and substr then takes the
  // whole text. Names in set are skipped here and appended below, so a replaced variable appears
  // once, and a name in both unset and set ends up set.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    std::string name = text.substr(0, text.find('='));
    if (std::find(unset.begin(), unset.end(), name) != unset.end() || set.count(name)) continue;
    environment.push_back(text);
  }
  for (const auto& [name, value] : set) environment.push_back(name + "=" + value);
  return environment;
}

}  // namespace

CliRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& unset,
                  const std::map<std::string, std::string>& set, const std::string& outPath,
                  const std::string& errPath, Terminal on, int limitMilliseconds) {
  int terminal = -1;
  std::string terminalName;
  if (on != Terminal::kNone) {
    terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) return CliRun();
    terminalName = ptsname(terminal);
  }
  const bool outTerminal = on == Terminal::kStdout;
  const bool errTerminal = on == Terminal::kStderr;
  const std::string& outTarget = outTerminal ? terminalName : outPath;
  const std::string& errTarget = errTerminal ? terminalName : errPath;
  // A file is emptied or created, while the terminal must already exist and is opened with
  // O_NOCTTY so that it does not become the child's controlling terminal.
  const int outFlags = outTerminal ? O_RDWR | O_NOCTTY : O_WRONLY | O_CREAT | O_TRUNC;
  const int errFlags = errTerminal ? O_RDWR | O_NOCTTY : O_WRONLY | O_CREAT | O_TRUNC;
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // This vector must outlive the fork, and must not grow once envp points into its strings.
  // Building it before the fork leaves the child only system calls to make, with no allocation.
  std::vector<std::string> environment = ChildEnvironment(unset, set);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t child = fork();
  if (child == 0) {
    int out = open(outTarget.c_str(), outFlags, 0600);
    int err = open(errTarget.c_str(), errFlags, 0600);
    int in = open("/dev/null", O_RDONLY);
    // _exit ends the child without running the exit handlers or flushing the stdio buffers it
    // copied from the test process. The parent sees 126 (a stream would not open) or 127 (execve
    // failed) as ordinary exit statuses.
    if (out < 0 || err < 0 || in < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  CliRun run;
  int status = 0;
  // A failed fork returns -1, so the loop is skipped and run.exit keeps its initial value.
  bool ended = child <= 0;
  // What the terminal shows is read while the program runs so it never
  // blocks; once the program has gone, reads give EIO. A run that outlasts
  // the limit is killed and reported as exit -1.
  for (int waited = 0; !ended;) {
    pollfd ready{terminal, POLLIN, 0};
    if (terminal >= 0 && poll(&ready, 1, 100) > 0) {
      char buffer[4096];
      ssize_t got = read(terminal, buffer, sizeof buffer);
      if (got > 0) {
        (outTerminal ? run.out : run.err).append(buffer, static_cast<size_t>(got));
        // Going round again before waitpid drains output that is already waiting before the child
        // is reaped.
        continue;
      }
    } else if (terminal < 0) {
      usleep(10000);
      // waited adds up nominal sleep times, not clock time: with a limit of 1000, the run is
      // killed at 1010 when on files, or at 1100 after eleven silent polls of a terminal.
      waited += 10;
    } else {
      waited += 100;
    }
    if (waitpid(child, &status, WNOHANG) == child) {
      ended = true;
    } else if (waited > limitMilliseconds) {
      kill(child, SIGKILL);
      // This wait blocks, so no zombie is left. The status now normally reports a signal, which
      // makes WIFEXITED false and leaves run.exit unset.
      waitpid(child, &status, 0);
      ADD_FAILURE() << program << " did not end within " << limitMilliseconds << " ms";
      ended = true;
    }
  }
  if (terminal >= 0) close(terminal);
  if (child > 0 && WIFEXITED(status)) run.exit = WEXITSTATUS(status);
  return run;
}

}  // namespace cli_test
