// TemporaryRegistry: a registry of the test's own for the tests of the
// registry and of everything that registers through it, and ReadFile for
// the text of a file. On the POSIX stand-in it is a registry file of the
// test's own (the stand-in reads ORVALINK_REGISTRY): the object sets the
// variable for the whole process, so one lives at a time, on the test's
// thread. In the Windows build the registry is Wine's, in the test run's
// prefix: the object removes the keys that these tests write (kTestKeys)
// when it is made and when it goes, and the tests that use it hold ctest's
// registry lock (REGISTRY). DefaultOf reads a key's default value back.
// Linked as platform_test_support.
#pragma once

#ifndef _WIN32
#include <stdlib.h>
#endif

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/registry.h"

// The whole content of a file; "" when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The default value of HKEY_CLASSES_ROOT\path (read wide on Windows, as
// UTF-8), or "<absent>" (no such key) or "<no value>".
inline std::string DefaultOf(const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return "<absent>";
  }
#ifdef _WIN32
  wchar_t data[4096];
  DWORD size = sizeof data;
  LSTATUS read =
      RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || size < sizeof(wchar_t)) return "<no value>";
  const int length = static_cast<int>(size / sizeof(wchar_t)) - 1;  // without the terminator
  std::string text(static_cast<size_t>(length) * 3, '\0');
  text.resize(static_cast<size_t>(WideCharToMultiByte(
      CP_UTF8, 0, data, length, text.data(), static_cast<int>(text.size()), nullptr, nullptr)));
  return text;
#else
  char data[4096];
  DWORD size = sizeof data;
  LSTATUS read =
      RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  return read == ERROR_SUCCESS ? std::string(data, size > 0 ? size - 1 : 0) : "<no value>";
#endif
}

#ifdef _WIN32
// The keys under HKEY_CLASSES_ROOT that the registry tests write.
inline constexpr const char* kTestKeys[] = {
    "CLSID\\{ABC}",
    "CLSID\\{OTHER}",
    "CLSID\\{0C0FFEE0-1234-5678-9ABC-DEF012345678}",
    "CLSID\\{01234567-89AB-CDEF-0123-456789ABCDEF}",
    "CLSID\\{20CBA9DC-9F7A-4A76-BBD1-B4E931C7821C}",
    "CLSID\\{60122FE8-1260-490A-8016-74AC18224AF7}",
    "Orvalink.DSE_Provider",
    "Orvalink.DSE_Provider.1",
    "Orvalink.DSE_SNMPElement",
    "Orvalink.DSE_SNMPElement.1",
    "Key",
    "Top",
    "Tree",
    "TreeNext",
    "Unrelated",
    "Victim",
    "Test.Class",
    "Test.Class.1",
    "Test.Good",
    "Test.NoClsid",
    "Test.NotAGuid",
};

class TemporaryRegistry {
 public:
  TemporaryRegistry() { RemoveTestKeys(); }
  ~TemporaryRegistry() { RemoveTestKeys(); }
  TemporaryRegistry(const TemporaryRegistry&) = delete;
  TemporaryRegistry& operator=(const TemporaryRegistry&) = delete;

 private:
  static void RemoveTestKeys() {
    for (const char* key : kTestKeys) RegDeleteTreeA(HKEY_CLASSES_ROOT, key);
  }
};
#else
// ORVALINK_REGISTRY names a file in a new temporary folder while the object
// lives; the folder goes with it.
class TemporaryRegistry {
 public:
  TemporaryRegistry() {
    char folder[] = "/tmp/orvalink-registry-XXXXXX";
    folder_ = mkdtemp(folder);
    path_ = folder_ + "/registry.reg";
    setenv("ORVALINK_REGISTRY", path_.c_str(), 1);
  }
  ~TemporaryRegistry() {
    unsetenv("ORVALINK_REGISTRY");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  TemporaryRegistry(const TemporaryRegistry&) = delete;
  TemporaryRegistry& operator=(const TemporaryRegistry&) = delete;

  const std::string& folder() const { return folder_; }
  const std::string& path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
};
#endif  // _WIN32
