// TestRegistry; see test_registry.h.
#include "module/test_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "contract/dse_interfaces.h"
#include "paths/path_text.h"
#include "platform/registry.h"
#include "registry/provider_registration.h"

#ifndef _WIN32
#include "temporary_registry.h"
#endif

namespace module_test {

#ifdef _WIN32
// Empty, but still defined, because the unique_ptr member needs a complete type where the
// destructor is compiled.
struct TestRegistry::File {};

// Whatever an earlier, failed run left is gone before the test starts.
TestRegistry::TestRegistry() { UnregisterServer(); }
TestRegistry::~TestRegistry() { UnregisterServer(); }
#else
struct TestRegistry::File {
  TemporaryRegistry registry;
};

TestRegistry::TestRegistry() : file_(std::make_unique<File>()) {}
// Defaulted here and not in the header, where File is incomplete; destroying file_ ends the
// TemporaryRegistry.
TestRegistry::~TestRegistry() = default;
#endif

std::string RegisteredServerPath(REFCLSID clsid) {
  OLECHAR text[40];
  // A GUID in braces takes 38 characters and a terminator, 39 in all, so 40 is enough; 0 would
  // mean the buffer was too small.
  if (StringFromGUID2(clsid, text, 40) == 0) return "";
  std::string key = "CLSID\\";
  // Narrowing loses nothing, as the text holds only hex digits, hyphens and braces.
  for (const OLECHAR* c = text; *c != 0; ++c) key += static_cast<char>(*c);
  key += "\\InprocServer32";
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) {
    return "";
  }
  std::string path;
  DWORD type = 0;
#ifdef _WIN32
  std::vector<wchar_t> value(32768, L'\0');
  // The size is in bytes and leaves out the last element: 32767 * 2 = 65534. That element stays
  // zero, so the text is terminated even if the stored value is not.
  DWORD size = static_cast<DWORD>((value.size() - 1) * sizeof(wchar_t));
  // The null name asks for the key's default value. A failed query or a type other than REG_SZ
  // leaves path empty.
  if (RegQueryValueExW(handle, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                       &size) == ERROR_SUCCESS &&
      type == REG_SZ) {
    path = orvalink::Utf8Text(value.data());
  }
#else
  std::vector<char> value(32768, '\0');
  DWORD size = static_cast<DWORD>(value.size() - 1);
  if (RegQueryValueExA(handle, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                       &size) == ERROR_SUCCESS &&
      type == REG_SZ) {
    path = value.data();
  }
#endif
  RegCloseKey(handle);
  return path;
}

void ExpectRegisteredServer(REFCLSID clsid, const std::string& path, std::source_location where) {
  testing::ScopedTrace trace(where.file_name(), static_cast<int>(where.line()),
                             "registered server");
  namespace fs = std::filesystem;
  const std::string registered = RegisteredServerPath(clsid);
  std::error_code failure;
#ifdef _WIN32
  // Compares the files themselves, not their spelling; an empty registered path names no file and
  // so fails.
  EXPECT_TRUE(fs::equivalent(orvalink::FilePath(registered), orvalink::FilePath(path), failure))
      << registered << " for " << path;
#else
  // Only path has its links resolved, so the registered text must already be the resolved full
  // path.
  EXPECT_EQ(registered, fs::canonical(path, failure).string());
#endif
}

}  // namespace module_test
