// `orvalink check-maps` on map folders the provider cannot load: it must
// say so and end with exit status 4, never crash or pass the folder. Each
// case is the default map files with one of them spoilt.
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "agents/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

struct CliRun {
  int exit = -1;
  std::string output;  // stdout and stderr
};

CliRun CheckMaps(const std::string& folder) {
  std::string command = "'" ORVALINK_BINARY_DIR "/bin/orvalink' check-maps '" + folder + "' 2>&1";
  CliRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, got);
  int status = pclose(pipe);
  if (WIFEXITED(status)) run.exit = WEXITSTATUS(status);
  return run;
}

TEST(BadMapFiles, CheckMapsReportsAFolderThatGivesNoSchema) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> spoil;
    const char* message;
  } const cases[] = {
      {"a map file that is a folder",
       [](const fs::path& folder) {
         fs::remove(folder / "PrintMap.txt");
         fs::create_directory(folder / "PrintMap.txt");
       },
       "PrintMap.txt: error: cannot read the file"},
      {"map files without a definition",
       [](const fs::path& folder) {
         for (const char* name : {"HRMap.txt", "PrintMap.txt"}) {
           std::FILE* file = std::fopen((folder / name).c_str(), "wb");
           ASSERT_NE(file, nullptr);
           std::fputs("-- nothing here yet\n", file);
           std::fclose(file);
         }
       },
       "error: the map files hold no definition"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    agents::TempDir dir("maps");
    ASSERT_FALSE(dir.path().empty());
    for (const auto& entry : fs::directory_iterator(ORVALINK_SOURCE_DIR "/maps")) {
      if (entry.path().extension() == ".txt") fs::copy_file(entry.path(), fs::path(dir.path()) / entry.path().filename());
    }
    c.spoil(dir.path());
    CliRun run = CheckMaps(dir.path());
    EXPECT_EQ(run.exit, 4) << run.output;
    EXPECT_THAT(run.output, HasSubstr(c.message));
  }
}

}  // namespace
