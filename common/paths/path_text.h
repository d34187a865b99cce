// Path text: how the product holds a file path and hands it to the system.
// A path is a std::string. On Windows it is UTF-8, turned into UTF-16 for
// the wide-character functions at the system's edge and back, so that a
// folder of any name works whatever the ANSI code page (a module in
// C:\Temp\ünï or C:\Temp\Кир loads its map files and registers its real
// path). On POSIX it is the bytes as the system gave them, unchanged. Pure
// functions; any thread.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/module.h"

namespace orvalink {

// The std::filesystem path of path text, and the path text of a
// std::filesystem path. May throw std::bad_alloc.
std::filesystem::path FilePath(std::string_view text);
std::string PathText(const std::filesystem::path& path);

// std::fopen of the file at path (_wfopen on Windows); null on failure, as
// std::fopen. REQUIRES: mode is ASCII.
std::FILE* OpenFile(const std::string& path, const char* mode);

// LoadLibraryA of path (LoadLibraryW on Windows): the module's handle, one
// reference that one FreeLibrary undoes; null on failure, with the last
// error set.
HMODULE LoadModule(const std::string& path);

#ifdef _WIN32
// The UTF-16 text of UTF-8 text for the wide-character functions, and back;
// "" for text that is not valid UTF-8 (or UTF-16). Windows only: the only
// place wchar_t is met.
std::wstring WideText(std::string_view utf8);
std::string Utf8Text(std::wstring_view wide);
#endif

}  // namespace orvalink
