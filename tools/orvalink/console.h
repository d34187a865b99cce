// The terminal: whether stderr is one, and a progress line drawn on it.
// The only place that knows the platform's call for it (isatty, _isatty).
#pragma once

#include <cstddef>
#include <cstdio>

namespace orvalink::cli {

// True when the stream is an interactive terminal.
bool IsTerminal(std::FILE* stream);

// Makes the console show the program's UTF-8 output as such until the
// program ends (Windows consoles start in an OEM code page); nothing
// elsewhere.
void UseUtf8Console();

// "reading 12/345 elements" rewritten in place on stderr, and erased at the
// end; does nothing when stderr is not a terminal.
class ProgressLine {
 public:
  ProgressLine();
  ~ProgressLine() { Finish(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Update(size_t done, size_t total);
  // Erases the line; later updates draw it again.
  void Finish();

 private:
  bool enabled_;
  bool drawn_ = false;
};

}  // namespace orvalink::cli
