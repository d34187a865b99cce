/*
 * Tests CheckMaps and FormatMapCheck against real folders of map files: the shipped maps, a folder
 * with planted faults and a folder that lacks a file. Each test loads a folder once and streams
 * the formatted report into its first assertions, so a failure shows what the checker found.
 */
#include "map_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace orvalink::cli {
namespace {

// ORVALINK_SOURCE_DIR must be a string literal set by the build, since it is joined to the path at
// compile time.
const std::string kFaults = ORVALINK_SOURCE_DIR "/tests/cli/data/maps_faults";

TEST(MapCheckTest, TheDefaultMapFilesAreClean) {
  MapCheckResult result = CheckMaps(ORVALINK_SOURCE_DIR "/maps");
  EXPECT_EQ(result.errors, 0u) << FormatMapCheck(result);
  EXPECT_EQ(result.warnings, 0u) << FormatMapCheck(result);
  // Guards against an empty pass: a checker that loaded nothing would also report no errors and no
  // warnings.
  EXPECT_GT(result.definitions, 200u);
}

// One of each fault, at the editor's line numbers, in file order.
TEST(MapCheckTest, ReportsEachFaultWhereItIs) {
  MapCheckResult result = CheckMaps(kFaults);
  struct Expected {
    bool error;
    const char* file;
    uint32_t line;
    const char* text;
  };
  // The table follows the order of the diagnostics, and its text is only a part of each message.
  const Expected expected[] = {
      {false, "HRMap.txt", 2, "\"early\" comes before the root"},
      {false, "HRMap.txt", 4, "unknown syntax \"strng\" in \"sysName\""},
      {false, "HRMap.txt", 5, "id 10 of \"sysContact\" is already used by \"sysName\""},
      {false, "HRMap.txt", 6, "\"sysLocation\" can be read but has no position"},
      {true, "PrintMap.txt", 4, "first column \"zeroId\": the id (column 2) is 0"},
      {true, "PrintMap.txt", 6, "first column \"no tabs at all\""},
  };
  // Must be fatal, because the loop indexes both lists by the same i.
  ASSERT_EQ(result.diagnostics.size(), std::size(expected)) << FormatMapCheck(result);
  for (size_t i = 0; i < std::size(expected); ++i) {
    const MapDiagnostic& diagnostic = result.diagnostics[i];
    EXPECT_EQ(diagnostic.error, expected[i].error) << diagnostic.message;
    EXPECT_EQ(diagnostic.file, (std::filesystem::path(kFaults) / expected[i].file).string());
    EXPECT_EQ(diagnostic.line, expected[i].line) << diagnostic.message;
    EXPECT_NE(diagnostic.message.find(expected[i].text), std::string::npos) << diagnostic.message;
  }
  EXPECT_EQ(result.errors, 2u);
  EXPECT_EQ(result.warnings, 4u);
  EXPECT_NE(FormatMapCheck(result).find("PrintMap.txt:4: error: "), std::string::npos);
}

TEST(MapCheckTest, MissingFilesAreErrors) {
  MapCheckResult result = CheckMaps(ORVALINK_SOURCE_DIR "/tests/data/maps/missing_second");
  // Stops here when nothing was found, since diagnostics[0] is read next.
  ASSERT_EQ(result.errors, 1u) << FormatMapCheck(result);
  EXPECT_EQ(result.diagnostics[0].line, 0u);
  EXPECT_NE(result.diagnostics[0].file.find("PrintMap.txt"), std::string::npos);
  EXPECT_NE(result.diagnostics[0].message.find("cannot read"), std::string::npos);
}

}  // namespace
}  // namespace orvalink::cli
