// Where a module's file lies and how a file name is joined to a folder: the
// path rules the parts of the product share (the engine looks for its map
// files beside the module, the command line finds the module beside itself).
//
// On Windows a path may use either separator and is written with '\'; on
// POSIX '/' is the one separator. Paths are path text (paths/path_text.h):
// UTF-8 on Windows, read with GetModuleFileNameW; bytes as they are on POSIX.
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/module.h"

namespace orvalink {

// The full path of module's file (null: the program's), never cut short:
// empty when it cannot be had whole. Never throws.
std::string ModulePath(HMODULE module);

// The folder that holds module's file, without a trailing separator (the
// root keeps its own). False when the module's path cannot be had.
bool ModuleDirectory(HMODULE module, std::string* directory);

// directory and name with exactly one separator added between them, none
// when directory is empty or already ends with one. May throw
// std::bad_alloc.
std::string JoinPath(std::string_view directory, std::string_view name);

}  // namespace orvalink
