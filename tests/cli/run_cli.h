// Runs the built `orvalink` program the way a user does, for the tests that
// check what it prints and how it ends: on POSIX forked and exec'd, on
// Windows by CreateProcessW. On POSIX each run gets a registry file of its
// own in the test's folder, so the user's registration is never touched; the
// Windows build has the real registry (Wine's, in the test run's prefix), so
// its tests that register hold ctest's registry lock. No community from the
// environment reaches a run.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "agents/temp_dir.h"

namespace cli_test {

struct CliRun {
  int exit = -1;  // -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Which stream of the program is a pseudo-terminal (the other writes to a
// file).
enum class Terminal { kNone, kStderr, kStdout };

// Runs orvalink with args (path text), its registry in dir (POSIX),
// ORVALINK_COMMUNITY and ORVALINK_WRITE_COMMUNITY removed from the
// environment and extra set; stdout and stderr collected (in files of dir),
// with each line ending read back as "\n". A run with --json that printed
// something has it checked against tools/orvalink/output_schema.json (a
// mismatch is a test failure). With on, that stream is a pseudo-terminal
// (REQUIRES: HasTerminals()). A run that does not end within two minutes is
// killed and counts as a test failure.
CliRun RunCli(const agents::TempDir& dir, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& extra = {}, Terminal on = Terminal::kNone);

// Whether RunCli can give the program a pseudo-terminal: on POSIX; not
// under Wine.
bool HasTerminals();

// The run's exit status and both streams, for a failure message.
std::string Describe(const CliRun& run);

}  // namespace cli_test
