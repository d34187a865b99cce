#include "paths/module_path.h"

#include <vector>

#include "paths/path_text.h"
#include "platform/no_throw_call.h"

namespace orvalink {
namespace {

#ifdef _WIN32
constexpr char kPathSeparator = '\\';
constexpr std::string_view kPathSeparators = "\\/";
#else
constexpr char kPathSeparator = '/';
constexpr std::string_view kPathSeparators = "/";
#endif

// Longest module path asked for; Windows' own limit for long paths.
constexpr size_t kMaxModulePath = 32768;

}  // namespace

std::string ModulePath(HMODULE module) {
  std::string path;
  NoThrowCall([&] {  // out of memory leaves the path empty
#ifdef _WIN32
    // The wide-character path, whatever the code page can spell; as UTF-8.
    std::vector<wchar_t> buffer(MAX_PATH);
#else
    std::vector<char> buffer(MAX_PATH);
#endif
    for (;;) {
#ifdef _WIN32
      DWORD length = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
#else
      DWORD length = GetModuleFileNameA(module, buffer.data(), static_cast<DWORD>(buffer.size()));
#endif
      if (length == 0) return;
      if (length < buffer.size()) {
#ifdef _WIN32
        path = Utf8Text(std::wstring_view(buffer.data(), length));
#else
        path.assign(buffer.data(), length);
#endif
        return;
      }
      // The path was cut to fit: ask again with more room, never use a cut one.
      if (buffer.size() >= kMaxModulePath) return;
      buffer.resize(buffer.size() * 2);
    }
  });
  return path;
}

bool ModuleDirectory(HMODULE module, std::string* directory) {
  return NoThrowCall([&] {
    std::string path = ModulePath(module);
    size_t cut = path.find_last_of(kPathSeparators);
    if (cut == std::string::npos) return false;
    directory->assign(path, 0, cut == 0 ? 1 : cut);  // the root keeps its separator
    return true;
  });
}

std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty() && kPathSeparators.find(path.back()) == std::string_view::npos)
    path += kPathSeparator;
  path += name;
  return path;
}

}  // namespace orvalink
