// The module's folder as the engine and the command line find it, and the
// joining of a folder and a file name.
#include "paths/module_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace orvalink {
namespace {

TEST(ModuleDirectoryTest, TheDirectoryOfTheModulesFile) {
  std::string directory;
  ASSERT_TRUE(ModuleDirectory(nullptr, &directory));  // this test program
  EXPECT_TRUE(std::filesystem::is_directory(directory)) << directory;
  EXPECT_EQ(std::filesystem::canonical(directory),
            std::filesystem::canonical(ORVALINK_BINARY_DIR "/bin"));
  EXPECT_EQ(std::filesystem::path(ModulePath(nullptr)).parent_path(),
            std::filesystem::path(directory));
}

TEST(JoinPathTest, OneSeparatorBetweenFolderAndName) {
  struct Case {
    const char* directory;
    const char* joined;
  };
  const Case cases[] = {
#ifdef _WIN32
      {"C:\\maps", "C:\\maps\\HRMap.txt"},
      {"C:\\maps\\", "C:\\maps\\HRMap.txt"},
      {"C:/maps/", "C:/maps/HRMap.txt"},  // either separator ends a folder
#else
      {"/maps", "/maps/HRMap.txt"},
      {"/maps/", "/maps/HRMap.txt"},
      {"/", "/HRMap.txt"},
#endif
      {"", "HRMap.txt"},  // no folder: the name alone
  };
  for (const Case& c : cases)
    EXPECT_EQ(JoinPath(c.directory, "HRMap.txt"), c.joined) << c.directory;
}

}  // namespace
}  // namespace orvalink
