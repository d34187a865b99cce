// `orvalink check-maps` on map folders the provider cannot load: it must
// say so, briefly, and end with exit status 4, never crash or pass the
// folder. Each case is the default map files with one of them spoilt.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "agents/temp_dir.h"
#include "robustness/run_orvalink.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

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
      {"a line of a megabyte",
       [](const fs::path& folder) {
         std::FILE* file = std::fopen((folder / "VessMap.txt").c_str(), "wb");
         ASSERT_NE(file, nullptr);
         std::fputs(("-- vendor objects\n" + std::string(1 << 20, 'x') + "\n").c_str(), file);
         std::fclose(file);
       },
       "VessMap.txt:2: error: invalid line, first column \"xxxx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    agents::TempDir dir("maps");
    ASSERT_FALSE(dir.path().empty());
    for (const auto& entry : fs::directory_iterator(ORVALINK_SOURCE_DIR "/maps")) {
      if (entry.path().extension() == ".txt") fs::copy_file(entry.path(), fs::path(dir.path()) / entry.path().filename());
    }
    c.spoil(dir.path());
    robustness::CliRun run = robustness::RunOrvalink({"check-maps", dir.path()});
    EXPECT_EQ(run.exit, 4) << run.output;
    EXPECT_THAT(run.output, HasSubstr(c.message));
    EXPECT_LT(run.output.size(), 1000u) << "a report of one fault fits a terminal";
  }
}

}  // namespace
