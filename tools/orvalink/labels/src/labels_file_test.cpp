/*
 * Tests the labels line parser and formatter, the naming of labels files, and the report that
 * CheckLabels makes on a folder. The line tests work on strings in memory; the last test writes a
 * small map file and labels file to a temporary folder and checks the diagnostics by position.
 */
#include "labels/labels_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "commands/labels_check.h"

namespace orvalink::cli {
namespace {

TEST(LabelsFileTest, LinesParseAndFormatBack) {
  for (const char* text :
       {"1.3.6.1.2.1.25.3.5.1.1\tenum\t3\tidle", "1.3.6.1.2.1.25.3.5.1.2\tbit\t0\tlowPaper",
        "1.3.6.1.2.1.25.3.2.1.2\toid\t1.3.6.1.2.1.25.3.1.5\thrDevicePrinter",
        "1.3.6.1.4.1.683.1.7\tenum\t-2\tunknown (two words)"}) {
    Label label;
    std::string error;
    ASSERT_TRUE(ParseLabelLine(text, &label, &error)) << text << ": " << error;
    // Formatting must give back the exact text, which shows that no column was normalised or
    // trimmed on the way; the samples cover the three kinds, a negative number and a name with
    // blanks.
    EXPECT_EQ(FormatLabelLine(label), text);
  }
  Label label;
  std::string error;
  EXPECT_TRUE(ParseLabelLine("1.3.6\tenum\t1\tone\r", &label, &error))
      << "a carriage return is dropped";
  EXPECT_EQ(label.name, "one");
}

TEST(LabelsFileTest, RefusesMalformedLines) {
  // Fifteen bytes that are valid up to the name, so the cases built on it can fail only by their
  // name or their length. The 4097-byte case thus has a name of 4082 bytes.
  const std::string prefix = "1.3.6.1\tenum\t3\t";
  // line is a std::string so that a case can hold a NUL, given with an explicit length; why is a
  // part of the expected message.
  struct Case {
    std::string line;
    const char* why;
  } cases[] = {
      {"1.3.6.1\tenum\t3", "4 columns"},             // no name column
      {"1.3.6.1\tenum\t3\tidle\textra", "more"},     // a fifth column
      {".1.3.6.1\tenum\t3\tidle", "OID"},            // leading dot
      {"1.3..6\tenum\t3\tidle", "OID"},              // doubled dot
      {"1\tenum\t3\tidle", "OID"},                   // one sub-identifier
      {"1.3.4294967296\tenum\t3\tidle", "OID"},      // beyond 32 bits
      {"1.3.6.1\tvalue\t3\tidle", "unknown kind"},   //
      {"1.3.6.1\tenum\t2147483648\tbig", "32-bit"},  // beyond INT32_MAX
      {"1.3.6.1\tenum\t3x\tidle", "32-bit"},         // not a number
      {"1.3.6.1\tbit\t-1\tneg", "bit number"},       //
      {"1.3.6.1\toid\t3\tthree", "dotted-decimal"},  // one sub-identifier
      {"1.3.6.1\tenum\t3\t", "name"},                // empty name
      {prefix + std::string("id\0le", 5), "control character \\x00"},
      {prefix + "\x1b]0;pwned\x07", "control character \\x1b"},
      {prefix + "a\x7f", "control character \\x7f"},
      {prefix + std::string(4097 - prefix.size(), 'n'),
       "4097 bytes long; a labels line is at most 4096"},
      {prefix + std::string(8 << 20, 'n'), "at most 4096"},
  };
  for (const Case& c : cases) {
    Label label;
    std::string error;
    // The cut to 40 bytes keeps the 8 MiB case from flooding a failure's output.
    EXPECT_FALSE(ParseLabelLine(c.line, &label, &error)) << c.line.substr(0, 40);
    // Matching the reason as well proves that the line was refused by the check meant for it, and
    // not by an earlier one.
    EXPECT_THAT(error, ::testing::HasSubstr(c.why)) << c.line.substr(0, 40);
  }
  Label label;
  std::string error;
  // The other side of the length limit: exactly 4096 bytes pass, and the carriage return after
  // them is not counted.
  EXPECT_TRUE(
      ParseLabelLine(prefix + std::string(4096 - prefix.size(), 'n') + "\r", &label, &error))
      << "4096 bytes and a carriage return: " << error;
  EXPECT_TRUE(IsSkippedLabelLine("# a comment"));
  EXPECT_TRUE(IsSkippedLabelLine(" \t\r"));
  EXPECT_FALSE(IsSkippedLabelLine("1.3\tenum\t1\tx"));
}

TEST(LabelsFileTest, LabelsFileLiesBesideItsMapFile) {
  EXPECT_EQ(LabelsFileFor("PrintMap.txt"), "PrintLabels.txt");
  EXPECT_EQ(LabelsFileFor("/opt/maps/VessJMap.txt"), "/opt/maps/VessJLabels.txt");
  EXPECT_EQ(LabelsFileFor("vendor.txt"), "vendorLabels.txt");
}

// check-maps reads the labels beside the map files: a bad line is an error,
// a label for no element and a value named twice are warnings.
TEST(LabelsFileTest, CheckMapsReportsLabelFaults) {
  // The random part keeps test runs at the same time from sharing a folder.
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("orvalink-labels-" + std::to_string(std::random_device()()));
  std::filesystem::create_directories(dir);
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // CheckLabels reads it.
  std::ofstream(dir / "HRMap.txt")
      << "printer\t1\t1.3.6.1\t1\t\t\t\t\tnot-accessible\t\troot-OID\t\t\t\t\n"
         "sysServices\t707\t1.3.6.1.2.1.1.7\t1.1\t\t\t\tinteger\tread-only\t\tfixed\t\t\t\t\n";
  std::ofstream(dir / "HRLabels.txt") << "# labels\n"
                                         "1.3.6.1.2.1.1.7\tenum\t1\tphysical\n"
                                         "1.3.6.1.2.1.1.7\tenum\t1\tagain\n"
                                         "1.3.6.1.2.1.1.8\tenum\t1\tnowhere\n"
                                         "1.3.6.1.2.1.1.7\tenum\n";
  std::vector<MapDiagnostic> found = CheckLabels(dir.string());
  // Removed before the assertions, since a failing ASSERT leaves the test at once.
  std::filesystem::remove_all(dir);
  // Fatal, because the checks below index into found.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_FALSE(found[0].error);
  EXPECT_EQ(found[0].line, 3u);
  EXPECT_THAT(found[0].message, ::testing::HasSubstr("already named on line 2"));
  EXPECT_FALSE(found[1].error);
  EXPECT_THAT(found[1].message, ::testing::HasSubstr("no line of the map files names"));
  EXPECT_TRUE(found[2].error);
  EXPECT_EQ(found[2].line, 5u);
}

}  // namespace
}  // namespace orvalink::cli
