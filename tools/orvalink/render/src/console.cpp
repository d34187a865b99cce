/*
 * Tells the rest of the program what the terminal can show, and draws a counter on it. OutputWidth
 * asks IsTerminal first, so a redirected stdout gives 0 before COLUMNS or the system is consulted.
 * ProgressLine decides once, in its constructor, whether it may draw; Update and Finish then share
 * drawn_, so Finish writes nothing unless a line is showing and may be called repeatedly.
 */
#include "render/console.h"

#include <cstdlib>

#include "output/command_output.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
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

size_t OutputWidth() {
  if (!IsTerminal(stdout)) return 0;
  if (const char* columns = std::getenv("COLUMNS"); columns != nullptr && *columns != '\0') {
    char* end = nullptr;
    long value = std::strtol(columns, &end, 10);
    // COLUMNS counts only when all of it is a number from 1 to 10000; "120x", "0" or "-5" falls
    // through to the system's answer.
    if (*end == '\0' && value > 0 && value <= 10000) return static_cast<size_t>(value);
  }
#ifdef _WIN32
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
    // Both edges belong to the window, hence the + 1: 0 to 79 is 80 columns.
    return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
  }
#else
  winsize size{};
  if (ioctl(fileno(stdout), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#endif
  return 80;
}

#ifdef _WIN32
namespace {
UINT previousCodePage = 0;
void RestoreConsole() { SetConsoleOutputCP(previousCodePage); }
}  // namespace
#endif

void UseUtf8Console() {
#ifdef _WIN32
  // The console keeps its code page after the program: put it back at exit.
  previousCodePage = GetConsoleOutputCP();
  if (previousCodePage != 0 && previousCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    std::atexit(RestoreConsole);
  }
#endif
}

ProgressLine::ProgressLine(const char* what)
    : what_(what), enabled_(IsTerminal(stderr) && !OutputCaptured()) {}

void ProgressLine::Update(size_t done, size_t total) {
  if (!enabled_) return;
  std::fprintf(stderr, "\rreading %zu/%zu %s", done, total, what_);
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressLine::Finish() {
  if (!drawn_) return;
  // Blanks rather than an erase sequence: every console understands them.
  std::fprintf(stderr, "\r%*s\r", 48, "");
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace orvalink::cli
