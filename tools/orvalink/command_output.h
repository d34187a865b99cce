// What a command writes: its result on stdout, whole and flushed, and each
// failure on stderr as one "orvalink: MESSAGE" line. A usage error adds the
// line that points to the command's help. Messages never hold a community.
// Called from the program's thread, or from a thread that captures its
// output (CapturedOutput), as the fleet read's workers do.
#pragma once

#include <string>

#include "command_line.h"

namespace orvalink::cli {

void Print(const std::string& text);

void Fail(const std::string& message);

// Fails with message and the pointer to `orvalink [COMMAND] --help`; returns
// kExitUsage.
ExitCode UsageError(Command command, const std::string& message);

// While it lives, what Print, Fail and UsageError write on the thread that
// made it is kept here instead, so that a command run for one device on a
// worker thread has its output printed whole, in the order of the devices.
// One per thread at a time.
class CapturedOutput {
 public:
  CapturedOutput();
  ~CapturedOutput();
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  std::string out;  // what Print wrote
  std::string err;  // what Fail and UsageError wrote, lines with their "orvalink: "
};

// True on a thread whose output a CapturedOutput holds.
bool OutputCaptured();

}  // namespace orvalink::cli
