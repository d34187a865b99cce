// TemporaryRegistry: a registry file of the test's own for the tests of the
// stand-in's registry and of everything that registers through it, and
// ReadFile for the text of that file. POSIX only (the stand-in reads
// ORVALINK_REGISTRY; Windows has the real registry). Linked as
// platform_test_support; the object sets the variable for the whole process,
// so one lives at a time, on the test's thread.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// The whole content of a file; "" when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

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
