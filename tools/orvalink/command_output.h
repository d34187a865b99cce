// What a command writes: its result on stdout, whole and flushed, and each
// failure on stderr as one "orvalink: MESSAGE" line. A usage error adds the
// line that points to the command's help. Messages never hold a community.
// Called from the program's one thread.
#pragma once

#include <string>

#include "command_line.h"

namespace orvalink::cli {

void Print(const std::string& text);

void Fail(const std::string& message);

// Fails with message and the pointer to `orvalink [COMMAND] --help`; returns
// kExitUsage.
ExitCode UsageError(Command command, const std::string& message);

}  // namespace orvalink::cli
