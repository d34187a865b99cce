// `orvalink check-maps` on spoilt map folders: one the provider cannot load,
// or whose lines it would read as something else, it must report, briefly,
// with exit status 4, never crash or pass; a fault the provider lives with
// it must point out (and fail for with --strict). Each case is the default
// map files with one of them spoilt.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "agents/temp_dir.h"
#include "run_cli.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// Writes text to the file at path, replacing what it held.
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  ASSERT_TRUE(file.good()) << path;
}

// Writes the file at path again with the first from in it replaced by to;
// with cut, it ends right after that from instead, as a copy that stopped
// part-way leaves it.
void ReplaceInFile(const fs::path& path, const std::string& from, const std::string& to,
                   bool cut = false) {
  std::string text = agents::ReadTextFile(path.string());
  size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  if (cut) {
    text.resize(at + from.size());
  } else {
    text.replace(at, from.size(), to);
  }
  WriteFile(path, text);
}

void CutAfter(const fs::path& path, const std::string& text) {
  ReplaceInFile(path, text, "", true);
}

TEST(BadMapFiles, CheckMapsReportsEachSpoiltFolder) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> spoil;
    // 4: the provider would not load the folder, or would read a line
    // otherwise; 0: it would, with a warning.
    int exit;
    const char* message;
    bool strict = false;  // check-maps --strict
  } const cases[] = {
      {"a map file that is a folder",
       [](const fs::path& folder) {
         fs::remove(folder / "PrintMap.txt");
         fs::create_directory(folder / "PrintMap.txt");
       },
       4, "PrintMap.txt: error: is a folder, not a map file"},
      {"map files without a definition",
       [](const fs::path& folder) {
         for (const char* name : {"HRMap.txt", "PrintMap.txt"}) {
           WriteFile(folder / name, "-- nothing here yet\n");
         }
       },
       4, "error: the map files hold no definition"},
      {"a line of a megabyte",
       [](const fs::path& folder) {
         WriteFile(folder / "VessMap.txt",
                   "-- vendor objects\n" + std::string(1 << 20, 'x') + "\n");
       },
       4, "VessMap.txt:2: error: invalid line, first column \"xxxx"},
      {"blank lines between definitions, which are skipped",
       [](const fs::path& folder) {
         ReplaceInFile(folder / "HRMap.txt", "\n", "\n\n  \t \r\n\t\t\n");
       },
       0, " 0 errors, 0 warnings"},
      {"an invalid line after blank lines, at the editor's line number",
       [](const fs::path& folder) {
         WriteFile(folder / "VessMap.txt", "-- vendor objects\n\n \t\r\nbroken\t0\n");
       },
       4, "VessMap.txt:4: error: invalid line, first column \"broken\""},
      {"an id beyond 32 bits, which wraps around to that of sysDescr",
       [](const fs::path& folder) {
         ReplaceInFile(folder / "HRMap.txt", "\t701\t", "\t4294967997\t");
       },
       4, "error: the id \"4294967997\" of \"sysDescr\" does not fit 32 bits and reads as 701"},
      {"a HRMap.txt cut in the middle of a line, which the provider takes without its tables",
       [](const fs::path& folder) {
         CutAfter(folder / "HRMap.txt", "hrStorageTable\t900\t1.3.6.1.2.1.25.2.3\t1.4\tStor");
       },
       4, "\"hrStorageTable\" has 5 of the 15 columns: the line is cut short"},
      {"an unknown keyword, a warning",
       [](const fs::path& folder) {
         ReplaceInFile(folder / "HRMap.txt", "\tstring\t", "\tstrng\t");
       },
       0, "warning: unknown syntax \"strng\""},
      {"an unknown keyword with --strict",
       [](const fs::path& folder) {
         ReplaceInFile(folder / "HRMap.txt", "\tstring\t", "\tstrng\t");
       },
       4, "0 errors, 1 warning\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    agents::TempDir dir("maps");
    ASSERT_FALSE(dir.path().empty());
    for (const auto& entry : fs::directory_iterator(ORVALINK_SOURCE_DIR "/maps")) {
      if (entry.path().extension() == ".txt")
        fs::copy_file(entry.path(), fs::path(dir.path()) / entry.path().filename());
    }
    c.spoil(dir.path());
    std::vector<std::string> args = {"check-maps", dir.path()};
    if (c.strict) args.insert(args.begin() + 1, "--strict");
    cli_test::CliRun run = cli_test::RunCli(dir, args);
    const std::string output = run.out + run.err;
    EXPECT_EQ(run.exit, c.exit) << output;
    EXPECT_THAT(output, HasSubstr(c.message));
    EXPECT_THAT(output, HasSubstr("the map files in " + dir.path() + ": "));
    EXPECT_LT(output.size(), 1000u) << "a report of one fault fits a terminal";
  }
}

}  // namespace
