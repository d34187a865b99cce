// Runs the built `orvalink` program for a test; see run_cli.h.
#include "run_cli.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace cli_test {

namespace {

const std::string kProgram = ORVALINK_BINARY_DIR "/bin/orvalink";

// The environment a run of orvalink gets: this process's, with its registry
// in dir, the communities removed and extra set.
std::vector<std::string> ChildEnvironment(const agents::TempDir& dir,
                                          const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> set = extra;
  set["ORVALINK_REGISTRY"] = dir.path() + "/registry.reg";
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    std::string name = text.substr(0, text.find('='));
    if (name == "ORVALINK_COMMUNITY" || name == "ORVALINK_WRITE_COMMUNITY" || set.count(name)) {
      continue;
    }
    environment.push_back(text);
  }
  for (const auto& [name, value] : set) environment.push_back(name + "=" + value);
  return environment;
}

// Checks a run's --json output against the output schema (with the
// jsonschema module of Debian's python3); a document that does not fit is
// a test failure.
void CheckAgainstSchema(const std::string& out, const std::string& path) {
  std::ofstream(path, std::ios::binary) << out;
  const std::string report = path + ".check";
  const std::string command = "/usr/bin/python3 '" ORVALINK_SOURCE_DIR
                              "/tests/cli/check_output_schema.py' '" ORVALINK_SOURCE_DIR
                              "/tools/orvalink/output_schema.json' '" +
                              path + "' >'" + report + "' 2>&1";
  int status = std::system(command.c_str());
  if (status != 0) {
    ADD_FAILURE() << "the --json output does not fit tools/orvalink/output_schema.json:\n"
                  << agents::ReadTextFile(report) << "--- output\n"
                  << out.substr(0, 4000);
  }
}

// How long one run may take before it is ended as hung.
constexpr int kRunLimitMilliseconds = 120000;

}  // namespace

CliRun RunCli(const agents::TempDir& dir, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& extra, Terminal on) {
  static int serial = 0;
  std::string outPath = dir.path() + "/out" + std::to_string(++serial);
  std::string errPath = outPath + ".err";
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
  const int outFlags = outTerminal ? O_RDWR | O_NOCTTY : O_WRONLY | O_CREAT | O_TRUNC;
  const int errFlags = errTerminal ? O_RDWR | O_NOCTTY : O_WRONLY | O_CREAT | O_TRUNC;
  std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment = ChildEnvironment(dir, extra);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t child = fork();
  if (child == 0) {
    int out = open(outTarget.c_str(), outFlags, 0600);
    int err = open(errTarget.c_str(), errFlags, 0600);
    int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execve(kProgram.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  CliRun run;
  int status = 0;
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
        continue;
      }
    } else if (terminal < 0) {
      usleep(10000);
      waited += 10;
    } else {
      waited += 100;
    }
    if (waitpid(child, &status, WNOHANG) == child) {
      ended = true;
    } else if (waited > kRunLimitMilliseconds) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "orvalink did not end within " << kRunLimitMilliseconds << " ms";
      ended = true;
    }
  }
  if (terminal >= 0) close(terminal);
  if (child > 0 && WIFEXITED(status)) run.exit = WEXITSTATUS(status);
  if (!outTerminal) run.out = agents::ReadTextFile(outPath);
  if (!errTerminal) run.err = agents::ReadTextFile(errPath);
  if (outTerminal) {
    // The terminal ends each line with a carriage return too.
    for (size_t at = run.out.find("\r\n"); at != std::string::npos; at = run.out.find("\r\n", at)) {
      run.out.erase(at, 1);
    }
  }
  bool json = std::find(args.begin(), args.end(), "--json") != args.end();
  if (json && !run.out.empty()) CheckAgainstSchema(run.out, outPath + ".json");
  return run;
}

std::string Describe(const CliRun& run) {
  return "exit " + std::to_string(run.exit) + "\n--- stdout\n" + run.out + "--- stderr\n" + run.err;
}

}  // namespace cli_test
