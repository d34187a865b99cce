// TestRegistry: where a module test's registrations go, undone when the
// test ends. On the POSIX stand-in it is a registry file of the test's own
// (TemporaryRegistry, set for the whole process); in the Windows build it is
// the real registry, Wine's in the test run's prefix (such a test is
// registered with ctest's REGISTRY, so it holds the registry lock), from
// which the provider's keys are removed again. One lives at a time, on the
// test's thread.
#pragma once

#include <memory>
#include <source_location>
#include <string>

#include "platform/com.h"

namespace module_test {

class TestRegistry {
 public:
  TestRegistry();
  ~TestRegistry();
  TestRegistry(const TestRegistry&) = delete;
  TestRegistry& operator=(const TestRegistry&) = delete;

 private:
  struct File;
  std::unique_ptr<File> file_;  // the stand-in's; null on Windows
};

// The default value of HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 as path
// text (UTF-8 on Windows, read wide); "" when it is absent.
std::string RegisteredServerPath(REFCLSID clsid);

// Expects clsid's registered server to be the file at path: on POSIX its
// full path with links resolved, on Windows a path naming that very file
// (a path the code page could not spell would name none).
void ExpectRegisteredServer(REFCLSID clsid, const std::string& path,
                            std::source_location where = std::source_location::current());

}  // namespace module_test
