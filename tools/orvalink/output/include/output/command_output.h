// What a command writes: its result on stdout, whole and flushed, and each
// failure on stderr as one "orvalink: MESSAGE" line. A usage error adds the
// line that points to the command's help. Messages never hold a community.
// Called from the program's thread, or from a thread that captures its
// output (CapturedOutput), as the fleet read's workers do.
#pragma once

#include <string>
#include <string_view>

namespace orvalink::cli {

// Exit codes, documented in each command's --help and the README.
enum ExitCode : int {
  kExitOk = 0,
  kExitFailed = 1,       // the device did not answer, or an operation failed
  kExitUsage = 2,        // the command line is wrong
  kExitNoProvider = 3,   // the provider module could not be loaded or created
  kExitInvalidMaps = 4,  // a map file is missing or holds an invalid line
};

void Print(const std::string& text);

// Writes "orvalink: MESSAGE" on stderr, control characters of the message
// escaped (EscapeControls): messages repeat addresses, file lines and
// printer texts, which must not act on the terminal.
void Fail(const std::string& message);

// Text from outside made safe for a terminal line: each control character
// (bytes below 0x20 but the line feed, 0x7f, and the C1 controls U+0080 to
// U+009F in UTF-8) as \xNN, as the read output writes them, and a NUL
// among them, so that nothing is cut short. Other bytes are kept.
std::string EscapeControls(std::string_view text);

// Writes "orvalink: warning: MESSAGE" as Fail writes its line, once in the
// program's life for each message: a fleet read loads the same files for
// every device. Any thread.
void WarnOnce(const std::string& message);

// Fails with message and the pointer to `orvalink [COMMAND] --help` (command:
// the name users type, "" for the program); returns kExitUsage.
ExitCode UsageError(std::string_view command, const std::string& message);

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
