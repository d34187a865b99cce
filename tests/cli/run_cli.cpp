// Runs the built `orvalink` program for a test; see run_cli.h. What is the
// same on both platforms; RunProgram (run_program.h) starts the process.
#include "run_cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "agents/child_process.h"
#include "run_program.h"

namespace cli_test {

namespace {

#ifdef _WIN32
const std::string kProgram = ORVALINK_BINARY_DIR "/bin/orvalink.exe";
#else
const std::string kProgram = ORVALINK_BINARY_DIR "/bin/orvalink";
#endif

// How long one run may take before it is ended as hung.
constexpr int kRunLimitMilliseconds = 120000;

// Checks a run's --json output against the output schema (with the
// jsonschema module of Debian's python3, on the Linux side under Wine); a
// document that does not fit is a test failure.
void CheckAgainstSchema(const std::string& out, const std::string& path) {
  std::ofstream(path, std::ios::binary) << out;
  const std::string report = path + ".check";
  const std::string schema = ORVALINK_SOURCE_DIR "/tools/orvalink/output_schema.json";
  agents::ChildProcess check;
  int status = -1;
#ifdef _WIN32
  // The agent launcher runs the checker (tests/cli/check_output_schema.py).
  const std::vector<std::string> argv = {"check_output_schema", agents::AgentPath(schema),
                                         agents::AgentPath(path)};
#else
  // Debian's python3, which has the jsonschema module (python3-jsonschema).
  const std::vector<std::string> argv = {
      "/usr/bin/python3", ORVALINK_SOURCE_DIR "/tests/cli/check_output_schema.py", schema, path};
#endif
  if (!check.Start(argv, {}, agents::AgentPath(report))) {
    ADD_FAILURE() << "the output schema check did not start: " << check.error();
    return;
  }
  if (!check.WaitForExit(std::chrono::seconds(60), &status) || status != 0) {
    ADD_FAILURE() << "the --json output does not fit tools/orvalink/output_schema.json:\n"
                  << agents::ReadTextFile(report) << "--- output\n"
                  << out.substr(0, 4000);
  }
}

// text with each "\r\n" as "\n": a Windows program writes its text files so,
// and a terminal ends its lines so.
std::string WithLineFeeds(std::string text) {
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
    text.erase(at, 1);
  }
  return text;
}

}  // namespace

CliRun RunCli(const agents::TempDir& dir, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& extra, Terminal on) {
  static int serial = 0;
  const std::string outPath = dir.path() + "/out" + std::to_string(++serial);
  const std::string errPath = outPath + ".err";
  std::map<std::string, std::string> set = extra;
#ifndef _WIN32
  set["ORVALINK_REGISTRY"] = dir.path() + "/registry.reg";
#endif
  CliRun run = RunProgram(kProgram, args, {"ORVALINK_COMMUNITY", "ORVALINK_WRITE_COMMUNITY"}, set,
                          outPath, errPath, on, kRunLimitMilliseconds);
  if (on != Terminal::kStdout) run.out = agents::ReadTextFile(outPath);
  if (on != Terminal::kStderr) run.err = agents::ReadTextFile(errPath);
#ifdef _WIN32
  run.out = WithLineFeeds(run.out);
  run.err = WithLineFeeds(run.err);
#else
  if (on == Terminal::kStdout) run.out = WithLineFeeds(run.out);
#endif
  bool json = std::find(args.begin(), args.end(), "--json") != args.end();
  if (json && !run.out.empty()) CheckAgainstSchema(run.out, outPath + ".json");
  return run;
}

bool HasTerminals() {
#ifdef _WIN32
  return false;
#else
  return true;
#endif
}

std::string Describe(const CliRun& run) {
  return "exit " + std::to_string(run.exit) + "\n--- stdout\n" + run.out + "--- stderr\n" + run.err;
}

}  // namespace cli_test
