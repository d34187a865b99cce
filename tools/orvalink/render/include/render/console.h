// The terminal: whether a stream is one, how wide stdout's is, and a
// progress line drawn on stderr. The only place that knows the platform's
// calls for them (isatty, ioctl, the Windows console).
#pragma once

#include <cstddef>
#include <cstdio>

namespace orvalink::cli {

// True when the stream is an interactive terminal.
bool IsTerminal(std::FILE* stream);

// The columns of the terminal stdout shows on: $COLUMNS when it holds a
// number, else what the terminal says, else 80. 0 when stdout is no
// terminal: output to a file or a pipe has no width limit.
size_t OutputWidth();

// Makes the console show the program's UTF-8 output as such until the
// program ends (Windows consoles start in an OEM code page); nothing
// elsewhere.
void UseUtf8Console();

// "reading 12/345 elements" rewritten in place on stderr, and erased at the
// end; does nothing when stderr is not a terminal, or on a thread whose
// output is captured (command_output.h). what names the things counted.
class ProgressLine {
 public:
  explicit ProgressLine(const char* what = "elements");
  ~ProgressLine() { Finish(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Update(size_t done, size_t total);
  // Erases the line; later updates draw it again.
  void Finish();

 private:
  const char* what_;
  bool enabled_;
  bool drawn_ = false;
};

}  // namespace orvalink::cli
