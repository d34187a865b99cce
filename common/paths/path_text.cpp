/*
 * Turns path text into what the system's file and module calls take, and back. In a Windows build
 * each function goes through WideText or Utf8Text, which convert strictly and return an empty
 * string for malformed input. OpenFile and LoadModule treat that empty string as a failure and do
 * not hand it to the system. In other builds the bytes go through unchanged.
 */
#include "paths/path_text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace orvalink {

#ifdef _WIN32

std::wstring WideText(std::string_view utf8) {
  // MultiByteToWideChar treats a length of zero as an error, so empty text is answered here.
  if (utf8.empty()) return std::wstring();
  // Without a buffer the call only counts the UTF-16 units; no terminator is counted, because the
  // input's length is given.
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                         static_cast<int>(utf8.size()), nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                      wide.data(), length);
  return wide;
}

std::string Utf8Text(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  const int length =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                          nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                      text.data(), length, nullptr, nullptr);
  return text;
}

std::filesystem::path FilePath(std::string_view text) {
  return std::filesystem::path(WideText(text));
}

std::string PathText(const std::filesystem::path& path) { return Utf8Text(path.native()); }

std::FILE* OpenFile(const std::string& path, const char* mode) {
  const std::wstring widePath = WideText(path);
  const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  if (widePath.empty()) return nullptr;
  return _wfopen(widePath.c_str(), wideMode.c_str());
}

HMODULE LoadModule(const std::string& path) {
  const std::wstring widePath = WideText(path);
  if (widePath.empty()) {
    // LoadLibraryW is not reached on this path, so the last error has to be set by hand.
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  return LoadLibraryW(widePath.c_str());
}

#else

std::filesystem::path FilePath(std::string_view text) { return std::filesystem::path(text); }

std::string PathText(const std::filesystem::path& path) { return path.native(); }

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

HMODULE LoadModule(const std::string& path) { return LoadLibraryA(path.c_str()); }

#endif

}  // namespace orvalink
