// TempDir, a private directory under the system's temporary directory that
// lives as long as the object: the agents keep their configuration, data,
// logs and persistent state in one.
#pragma once

#include <string>

namespace agents {

class TempDir {
 public:
  // Creates "<tmp>/orvalink-<prefix>-<random>"; path() is empty on failure.
  explicit TempDir(const std::string& prefix);
  ~TempDir();  // removes the directory and everything in it
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes |text| to path()/name; false on failure.
  bool WriteFile(const std::string& name, const std::string& text) const;

 private:
  std::string path_;
};

// The whole content of the file at |path|; "" when it cannot be read.
std::string ReadTextFile(const std::string& path);

}  // namespace agents
