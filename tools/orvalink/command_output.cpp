/*
 * Writes results to stdout and failures to stderr through C stdio, and flushes each result at
 * once.
 */
#include "command_output.h"

#include <cstdio>

namespace orvalink::cli {

void Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void Fail(const std::string& message) { std::fprintf(stderr, "orvalink: %s\n", message.c_str()); }

ExitCode UsageError(Command command, const std::string& message) {
  Fail(message);
  std::string name(CommandName(command));
  // With a name: 'orvalink read --help'; without one: 'orvalink --help'.
  std::fprintf(stderr, "Try 'orvalink %s--help'.\n", name.empty() ? "" : (name + " ").c_str());
  return kExitUsage;
}

}  // namespace orvalink::cli
