/*
 * Sends text either to the process's streams or to the capture object that a per-thread pointer
 * names, choosing at each write. Fail escapes and prefixes a message before that choice, and
 * WarnOnce and UsageError pass their messages through it. Threads share the set of warnings
 * already given, guarded by a mutex.
 */
#include "output/command_output.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace orvalink::cli {
namespace {

thread_local CapturedOutput* captured = nullptr;

}  // namespace

CapturedOutput::CapturedOutput() { captured = this; }

// Clears the pointer of the thread it runs on, so destruction belongs on the constructing thread;
// no earlier capture is restored.
CapturedOutput::~CapturedOutput() { captured = nullptr; }

bool OutputCaptured() { return captured != nullptr; }

void Print(const std::string& text) {
  if (captured != nullptr) {
    captured->out += text;
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

std::string EscapeControls(std::string_view text) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F || c1) {
      // Steps past the lead byte: the pair C2 9B comes out as \x9B.
      if (c1) byte = static_cast<unsigned char>(text[++i]);
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

void Fail(const std::string& message) {
  const std::string line = "orvalink: " + EscapeControls(message) + "\n";
  if (captured != nullptr) {
    captured->err += line;
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void WarnOnce(const std::string& message) {
  static std::mutex lock;
  static std::set<std::string> given;
  {
    // Held for the insert alone, so no thread waits on another's write.
    std::lock_guard<std::mutex> hold(lock);
    if (!given.insert(message).second) return;
  }
  Fail("warning: " + message);
}

ExitCode UsageError(std::string_view command, const std::string& message) {
  Fail(message);
  std::string name(command);
  // "read" gives 'orvalink read --help'; an empty name leaves no double space.
  std::string hint = "Try 'orvalink " + (name.empty() ? "" : name + " ") + "--help'.\n";
  if (captured != nullptr) {
    captured->err += hint;
  } else {
    std::fputs(hint.c_str(), stderr);
  }
  return kExitUsage;
}

}  // namespace orvalink::cli
