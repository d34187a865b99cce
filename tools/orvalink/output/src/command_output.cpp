#include "output/command_output.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace orvalink::cli {
namespace {

thread_local CapturedOutput* captured = nullptr;

}  // namespace

CapturedOutput::CapturedOutput() { captured = this; }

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

void Fail(const std::string& message) {
  if (captured != nullptr) {
    captured->err += "orvalink: " + message + "\n";
    return;
  }
  std::fprintf(stderr, "orvalink: %s\n", message.c_str());
}

void WarnOnce(const std::string& message) {
  static std::mutex lock;
  static std::set<std::string> given;
  {
    std::lock_guard<std::mutex> hold(lock);
    if (!given.insert(message).second) return;
  }
  Fail("warning: " + message);
}

ExitCode UsageError(std::string_view command, const std::string& message) {
  Fail(message);
  std::string name(command);
  std::string hint = "Try 'orvalink " + (name.empty() ? "" : name + " ") + "--help'.\n";
  if (captured != nullptr) {
    captured->err += hint;
  } else {
    std::fputs(hint.c_str(), stderr);
  }
  return kExitUsage;
}

}  // namespace orvalink::cli
