/*
 * Draws progress on stderr if construction found a terminal there; drawn_ tells Finish whether a
 * line needs erasing.
 */
#include "console.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace orvalink::cli {

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

ProgressLine::ProgressLine() : enabled_(IsTerminal(stderr)) {}

void ProgressLine::Update(size_t done, size_t total) {
  if (!enabled_) return;
  // The fixed text takes 18 columns, leaving 30 for both counts within Finish's 48 blanks.
  std::fprintf(stderr, "\rreading %zu/%zu elements", done, total);
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressLine::Finish() {
  if (!drawn_) return;
  // Blanks rather than an erase sequence: every console understands them.
  std::fprintf(stderr, "\r%*s\r", 48, "");
  std::fflush(stderr);
  // Keeps the destructor from erasing again after an explicit Finish.
  drawn_ = false;
}

}  // namespace orvalink::cli
