/*
 * Runs CheckMaps over sound and spoiled map folders and holds the result to expected diagnostics:
 * severity, file, line, counts and a piece of the message. The default maps must pass with nothing
 * reported, and a fixed folder of faults is matched entry by entry. Faults within one line are
 * made by replacing a column of a sound scalar line, or by giving the line whole, and go to disk
 * through MapFolder. Faults that upset the tree are made on temporary copies of the default maps
 * instead. Messages are matched by fragment, so the wording around a fragment can change without
 * breaking a test.
 */
#include "commands/map_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace orvalink::cli {
namespace {

// The macro has to expand to a string literal, because it is joined to the path by literal
// concatenation.
const std::string kFaults = ORVALINK_SOURCE_DIR "/tests/cli/data/maps_faults";

TEST(MapCheckTest, TheDefaultMapFilesAreClean) {
  MapCheckResult result = CheckMaps(ORVALINK_SOURCE_DIR "/maps");
  EXPECT_EQ(result.errors, 0u) << FormatMapCheck(result);
  EXPECT_EQ(result.warnings, 0u) << FormatMapCheck(result);
  // A check that loaded nothing could also report no faults, so this count shows that the maps
  // were really read.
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
  // Compared by index with the diagnostics: the order matters, and a line inserted in the data
  // files shifts the line numbers below it. Two entries are errors and four are warnings, which
  // the totals after the loop repeat.
  const Expected expected[] = {
      {false, "HRMap.txt", 2, "\"early\" comes before the root"},
      {false, "HRMap.txt", 4, "unknown syntax \"strng\" in \"sysName\""},
      {false, "HRMap.txt", 5, "id 10 of \"sysContact\" is already used by \"sysName\""},
      {false, "HRMap.txt", 6, "\"sysLocation\" can be read but has no position"},
      {true, "PrintMap.txt", 4, "first column \"zeroId\": the id (column 2) is 0"},
      {true, "PrintMap.txt", 6, "first column \"no tabs at all\""},
  };
  // Has to end the test on a mismatch: the loop below indexes result.diagnostics by the positions
  // of expected and would read past the end of a shorter list.
  ASSERT_EQ(result.diagnostics.size(), std::size(expected)) << FormatMapCheck(result);
  for (size_t i = 0; i < std::size(expected); ++i) {
    const MapDiagnostic& diagnostic = result.diagnostics[i];
    EXPECT_EQ(diagnostic.error, expected[i].error) << diagnostic.message;
    // Joined as a path, not as text, so that the separator is the one the platform uses.
    EXPECT_EQ(diagnostic.file, (std::filesystem::path(kFaults) / expected[i].file).string());
    EXPECT_EQ(diagnostic.line, expected[i].line) << diagnostic.message;
    EXPECT_NE(diagnostic.message.find(expected[i].text), std::string::npos) << diagnostic.message;
  }
  EXPECT_EQ(result.errors, 2u);
  EXPECT_EQ(result.warnings, 4u);
  EXPECT_NE(FormatMapCheck(result).find("PrintMap.txt:4: error: "), std::string::npos);
}

// PrintMap.txt needs a definition, since one holding comments alone draws a "holds no definition"
// warning, which would upset the exact diagnostic counts. Column 4, the position, is empty; as the
// line is not-accessible, it is not reported as readable without a position.
const std::string kPrintLine =
    "printMib\t2000\t1.3.6.1.2.1.43\t\tPrinter-MIB\t0\t0\t\tnot-accessible\t\trow\t\t\t\t\n";

// A map folder of the test's own: HRMap.txt as given, PrintMap.txt one
// definition in no tree, the vendor files without definitions; removed
// with the object.
class MapFolder {
 public:
  explicit MapFolder(const std::string& hrMap) {
    // The random suffix keeps folders apart when several tests or test runs use the temporary
    // directory at once.
    path_ = std::filesystem::temp_directory_path() /
            ("orvalink-map-check-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(path_);
    for (const char* name :
         {"HRMap.txt", "PrintMap.txt", "VessMap.txt", "VessJMap.txt", "VessNMap.txt"}) {
      // Binary mode keeps the bytes as given: a text stream on Windows would turn each line feed
      // into two characters. The stream is a temporary, so the file is flushed and closed at the
      // end of this statement, before CheckMaps can read it.
      std::ofstream(path_ / name, std::ios::binary)
          << (std::string(name) == "HRMap.txt"      ? hrMap
              : std::string(name) == "PrintMap.txt" ? kPrintLine
                                                    : "-- empty\n");
    }
  }
  ~MapFolder() {
    std::error_code ignored;
    // The overload with an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the whole test program.
    std::filesystem::remove_all(path_, ignored);
  }
  std::string path() const { return path_.string(); }
  std::string file(const char* name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

const std::string kRootLine =
    "root\t1\t1.3.6.1.2.1\t1\tRoot\t0\t0\t\tnot-accessible\t\troot-OID\t\t\t\t\n";

// The columns of a sound scalar line, to spoil one at a time.
std::vector<std::string> ScalarColumns() {
  return {"sysName",   "705", "1.3.6.1.2.1.1.5", "1.1", "Name", "0", "0", "string",
          "read-only", "",    "dynamic",         "",    "",     "",  ""};
}

// Puts a tab between columns and none after the last, so empty columns survive as adjacent tabs.
// There is no line feed at the end; callers add it, as its absence is itself a reported fault.
std::string Joined(const std::vector<std::string>& columns) {
  std::string line;
  for (size_t i = 0; i < columns.size(); ++i) line += (i == 0 ? "" : "\t") + columns[i];
  return line;
}

// Lines the provider reads as something other than they say, each on line
// 2 of HRMap.txt after the root: an error each (a warning for the columns
// nothing reads), and the loader still takes them.
TEST(MapCheckTest, ReportsLinesTheProviderReadsOtherwise) {
  struct Case {
    const char* what;
    size_t column;     // 1-based; 0: the line is given whole in text
    // A std::string, since some cases hold a NUL byte: they are built with an explicit length,
    // where a plain C string would end at the NUL.
    std::string text;  // the column's text, or the whole line
    bool error;
    // Null when the line must pass without a diagnostic; error is then not looked at.
    const char* message;
    // The exact number for the whole folder. The file cut mid-line expects 2: one for the missing
    // columns and one for the missing line feed.
    size_t diagnostics = 1;
  };
  // The "reads as" numbers are the value modulo 2^32: 4294967997 - 4294967296 = 701, -2147483649 +
  // 4294967296 = 2147483647, and the arc 4294967296 becomes 0. The id cases stand on both sides of
  // the range limits: 984 is free, 985 and 993 give a warning, 994 and 999 an error.
  const Case cases[] = {
      {"a NUL byte in the id", 2, std::string("705\0 52", 6), true,
       "column 2 of \"sysName\" holds a NUL byte (the file is damaged) and reads as 705"},
      {"a NUL byte in the name", 1, std::string("sys\0Name", 8), true, "column 1 of \"sys"},
      {"text after the id", 2, "705abc", true,
       "the id \"705abc\" of \"sysName\" has text after its number and reads as 705"},
      {"an id beyond 32 bits", 2, "4294967997", true, "does not fit 32 bits and reads as 701"},
      {"a negative id beyond 32 bits", 2, "-2147483649", true,
       "does not fit 32 bits and reads as 2147483647"},
      {"an OID arc beyond 32 bits", 3, "1.3.6.1.4294967296", true,
       "arc \"4294967296\" is beyond 32 bits) and reads as 1.3.6.1.0"},
      {"a long arc of leading zeros", 3, "1.3.6.1.2.1.1.00000000005", false, nullptr, 0},
      {"an arc that is no number", 3, "1.3.6.1.2.1.1.x5", true,
       "arc \"x5\" is no number) and reads as 1.3.6.1.2.1.1.0"},
      {"an OID of letters", 3, "abc", true,
       "\"abc\" of \"sysName\" is malformed (arc \"abc\" is no number) and reads as 0"},
      {"a doubled dot", 3, "1..3.6", true, "is malformed (an empty arc) and reads as 1.0.3.6"},
      {"a trailing dot", 3, "1.3.6.", true, "(an empty arc)"},
      {"a position that is no OID", 4, "1.x", true,
       "the position \"1.x\" of \"sysName\" is malformed"},
      {"a readable scalar without an OID", 3, "", true,
       "\"sysName\" can be read but has no OID (column 3)"},
      {"an id of the device settings", 2, "999", true,
       "id 999 of \"sysName\" is that of a device setting (994 to 999)"},
      {"the lowest settings id", 2, "994", true, "is that of a device setting"},
      {"an SNMPv3 setting's id", 2, "993", false,
       "id 993 of \"sysName\" is reserved for settings (985 to 993"},
      {"the lowest reserved id", 2, "985", false, "is reserved for settings"},
      {"below the reserved ids", 2, "984", false, nullptr, 0},
      {"text after an index entry", 12, "21x", true,
       "index entry 1 \"21x\" of \"sysName\" has text after its number and reads as 21"},
      {"an unused column that is no number", 6, "zero", false,
       "column 6 \"zero\" of \"sysName\" is no number and reads as 0"},
      {"a line cut to two columns", 0, "sysName\t705\n", true,
       "\"sysName\" has 2 of the 15 columns: the line is cut short"},
      // A copy that stopped part-way: the line is short and has no line feed.
      {"a file cut mid-line", 0, "sysName\t705\t1.3.6.1.2.1.1.5\t1.1\tNa", true,
       "has 5 of the 15 columns", 2},
      {"a file cut in its last column", 0,
       "sysName\t705\t1.3.6.1.2.1.1.5\t1.1\tName\t0\t0\tstring\tread-only\t\tdynamic\t\t\t\t2",
       false, "the last line has no line feed: the file may have been cut short here"},
      {"a file cut after a table's line", 0,
       "hrStorageTable\t900\t1.3.6.1.2.1.25.2.3\t1.4\tStorage\t\t\t\tnot-"
       "accessible\t\ttable\t901\t\t\t\n",
       false, "the table \"hrStorageTable\" has no columns below its row: it reads nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string line = c.text;
    if (c.column > 0) {
      std::vector<std::string> columns = ScalarColumns();
      // Columns count from 1 and the vector from 0: column 3, the OID, is columns[2].
      columns[c.column - 1] = c.text;
      line = Joined(columns) + "\n";
    }
    MapFolder folder(kRootLine + line);
    MapCheckResult result = CheckMaps(folder.path());
    // The root, the line under test and the single line of PrintMap.txt. A spoiled line that the
    // loader dropped would leave 2.
    ASSERT_EQ(result.definitions, 3u) << "the loader takes the line: " << FormatMapCheck(result);
    ASSERT_EQ(result.diagnostics.size(), c.diagnostics) << FormatMapCheck(result);
    // Such a case expects 0 diagnostics, which the count above has already checked.
    if (c.message == nullptr) continue;
    auto found = std::find_if(
        result.diagnostics.begin(), result.diagnostics.end(),
        [&](const MapDiagnostic& d) { return d.message.find(c.message) != std::string::npos; });
    ASSERT_NE(found, result.diagnostics.end()) << FormatMapCheck(result);
    EXPECT_EQ(found->error, c.error);
    EXPECT_EQ(found->file, folder.file("HRMap.txt"));
    EXPECT_EQ(found->line, 2u);
  }
  // The sound line itself, and the forms the loader reads as they stand.
  for (const std::string& id :
       {std::string("705"), std::string("-5"), std::string(" 7"), std::string("705 ")}) {
    std::vector<std::string> columns = ScalarColumns();
    columns[1] = id;
    MapFolder folder(kRootLine + Joined(columns) + "\n");
    MapCheckResult result = CheckMaps(folder.path());
    EXPECT_TRUE(result.diagnostics.empty()) << id << ": " << FormatMapCheck(result);
  }
}

// Edits of the default maps that change what the tree holds: each gets its
// diagnostic, and the unedited maps none.
TEST(MapCheckTest, ReportsEditsThatChangeTheTree) {
  auto read = [](const char* name) {
    std::ifstream file(std::string(ORVALINK_SOURCE_DIR "/maps/") + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  };
  // Returns the offsets of the line's first character and of the line after it, so erasing from
  // one to the other takes the line feed too. The line feed and tab around the name stop it
  // matching inside a longer name; the line therefore cannot be the first of the file.
  auto lineOf = [](const std::string& text, const std::string& start) {
    size_t at = text.find("\n" + start + "\t");
    EXPECT_NE(at, std::string::npos) << start;
    return std::pair<size_t, size_t>(at + 1, text.find('\n', at + 1) + 1);
  };
  const std::string print = read("PrintMap.txt");
  struct Case {
    const char* what;
    // The lambdas that edit take their argument by value, so each changes a copy and the text in
    // print stays whole for the next case.
    std::function<std::string(const std::string&)> edit;  // of PrintMap.txt
    bool error;
    const char* message;
  };
  const Case cases[] = {
      {"an id written with a plus sign",
       [&](std::string text) {
         auto [from, to] = lineOf(text, "prtGeneralTable");
         // The search starts at the table's own line, so the same number further up is not
         // touched. The 6 characters replaced are the four digits and both tabs.
         text.replace(text.find("\t2000\t", from), 6, "\t+2000\t");
         return text;
       },
       true, "the id \"+2000\" of \"prtGeneralTable\" has a plus sign"},
      {"a table's line deleted",
       [&](std::string text) {
         auto [from, to] = lineOf(text, "prtGeneralTable");
         return text.erase(from, to - from);
       },
       false, "the position 1.9.1 of \"prtGeneralEntry\" is not below that of"},
      {"a scalar turned into a row",
       [&](std::string text) {
         auto [from, to] = lineOf(text, "prtGeneralCurrentLocalization");
         // Column 11 may say dynamic or static. The first is taken only if found before the line's
         // end, since a later hit belongs to another line; the lengths 9 and 8 count the word and
         // its two tabs.
         text.replace(text.find("\tdynamic\t", from) < to ? text.find("\tdynamic\t", from)
                                                          : text.find("\tstatic\t", from),
                      text.find("\tdynamic\t", from) < to ? 9 : 8, "\trow\t");
         return text;
       },
       false, "\"prtGeneralCurrentLocalization\" can be read but is a row with no columns"},
      {"a second root-OID line",
       [&](std::string text) {
         auto [from, to] = lineOf(text, "prtGeneralTable");
         return text.insert(from,
                            "again\t3999\t1.3.6.1.2.1.43\t1\t\t\t\t\tnot-accessible\t\troot-"
                            "OID\t\t\t\t\n");
       },
       false, "a second root-OID line, \"again\""},
      {"an emptied file", [](const std::string&) { return std::string(); }, false,
       "the file is empty"},
      {"a file of comments only", [](const std::string&) { return std::string("-- gone\n"); },
       false, "holds no definition"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("orvalink-map-edit-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(dir);
    for (const char* name :
         {"HRMap.txt", "PrintMap.txt", "VessMap.txt", "VessJMap.txt", "VessNMap.txt"}) {
      std::ofstream(dir / name, std::ios::binary)
          << (std::string(name) == "PrintMap.txt" ? c.edit(print) : read(name));
    }
    MapCheckResult result = CheckMaps(dir.string());
    // Removed before the assertions, because a failing ASSERT returns from the test at once and
    // would leave the folder behind.
    std::filesystem::remove_all(dir);
    // Looks for the expected message among all diagnostics without checking their number, as one
    // edit to the tree may bring several.
    auto found = std::find_if(
        result.diagnostics.begin(), result.diagnostics.end(),
        [&](const MapDiagnostic& d) { return d.message.find(c.message) != std::string::npos; });
    ASSERT_NE(found, result.diagnostics.end()) << FormatMapCheck(result);
    EXPECT_EQ(found->error, c.error);
    EXPECT_NE(found->file.find("PrintMap.txt"), std::string::npos);
  }
}

TEST(MapCheckTest, AFolderInPlaceOfAMapFileIsSaidToBeOne) {
  MapFolder folder(kRootLine);
  // The file has to go first: a directory cannot be created under a name that a file holds.
  std::filesystem::remove(folder.file("PrintMap.txt"));
  std::filesystem::create_directory(folder.file("PrintMap.txt"));
  MapCheckResult result = CheckMaps(folder.path());
  // Guards the access to diagnostics[0] below, which needs at least one entry.
  ASSERT_EQ(result.errors, 1u) << FormatMapCheck(result);
  EXPECT_EQ(result.diagnostics[0].file, folder.file("PrintMap.txt"));
  EXPECT_NE(result.diagnostics[0].message.find("is a folder, not a map file"), std::string::npos)
      << result.diagnostics[0].message;
  // The summary names the folder checked.
  EXPECT_NE(FormatMapCheck(result).find("the map files in " + folder.path() +
                                        ": 1 definition, 1 error, 0 warnings\n"),
            std::string::npos)
      << FormatMapCheck(result);
}

TEST(MapCheckTest, MissingFilesAreErrors) {
  MapCheckResult result = CheckMaps(ORVALINK_SOURCE_DIR "/tests/data/maps/missing_second");
  ASSERT_EQ(result.errors, 1u) << FormatMapCheck(result);
  EXPECT_EQ(result.diagnostics[0].line, 0u);
  EXPECT_NE(result.diagnostics[0].file.find("PrintMap.txt"), std::string::npos);
  EXPECT_NE(result.diagnostics[0].message.find("cannot read"), std::string::npos);
}

}  // namespace
}  // namespace orvalink::cli
