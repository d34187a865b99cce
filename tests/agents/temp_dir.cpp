/*
 * Creates a randomly named directory, removes it with its object, and reads and writes whole files
 * in binary mode, so line ends stay as given. Errors come back as an empty path, a false or an
 * empty text.
 */
#include "agents/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace agents {

TempDir::TempDir(const std::string& prefix) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error) return;
  std::random_device seed;
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path candidate = base / ("orvalink-" + prefix + "-" + std::to_string(seed()));
    // For a name already taken, create_directory returns false without an error, and the next
    // attempt draws another number.
    if (fs::create_directory(candidate, error) && !error) {
      path_ = candidate.string();
      return;
    }
  }
}

TempDir::~TempDir() {
  // An empty path means nothing was created, so there is nothing to remove.
  if (path_.empty()) return;
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

bool TempDir::WriteFile(const std::string& name, const std::string& text) const {
  std::ofstream out(std::filesystem::path(path_) / name, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace agents
