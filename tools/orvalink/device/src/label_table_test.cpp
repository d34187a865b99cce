/*
 * Tests LabelTable against the source tree's own maps, against text given straight to AddText, and
 * against files written to a temporary folder. Together they check exact matching of OID and kind,
 * that the first name of a value is kept, and that bad lines cost one warning per file but no good
 * lines.
 */
#include "device/label_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace orvalink::cli {
namespace {

TEST(LabelTableTest, NamesValuesBitsAndOidsOfTheDefaultMaps) {
  LabelTable labels = LabelTable::Load(std::string(ORVALINK_SOURCE_DIR) + "/maps");
  ASSERT_GT(labels.size(), 100u);
  // Asserted first, because the next line dereferences the pointer.
  ASSERT_NE(labels.EnumName("1.3.6.1.2.1.43.11.1.1.5", 21), nullptr);
  EXPECT_EQ(*labels.EnumName("1.3.6.1.2.1.43.11.1.1.5", 21), "tonerCartridge");
  ASSERT_NE(labels.BitName("1.3.6.1.2.1.25.3.5.1.2", 2), nullptr);
  EXPECT_EQ(*labels.BitName("1.3.6.1.2.1.25.3.5.1.2", 2), "lowToner");
  EXPECT_EQ(labels.EnumName("1.3.6.1.2.1.43.11.1.1.5", 9999), nullptr);
  EXPECT_EQ(labels.EnumName("1.3.6.1.2.1.43.11.1.1.5.1", 21), nullptr) << "an OID is matched whole";
  EXPECT_EQ(labels.BitName("1.3.6.1.2.1.43.11.1.1.5", 21), nullptr) << "kinds are apart";
}

TEST(LabelTableTest, TheFirstNameOfAValueHoldsAndBadLinesAreLeftOut) {
  LabelTable labels;
  // Two labels remain of six lines: "idle", whose line ends in CRLF, and "x"; "later" repeats the
  // key of "idle", and the others are a comment, a bad line and a blank one.
  labels.AddText(
      "# comment\n1.3.6.1\tenum\t3\tidle\r\n1.3.6.1\tenum\t3\tlater\nnot a "
      "line\n\n1.3.6.1\toid\t1.3.6\tx");
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(*labels.EnumName("1.3.6.1", 3), "idle");
  EXPECT_EQ(*labels.Find("1.3.6.1", LabelKind::kOid, "1.3.6"), "x")
      << "the last line without a line end";
}

// A labels file with lines that do not parse keeps its good lines and gets
// one warning, however many lines are bad; a sound file gets none.
TEST(LabelTableTest, AFileWithBadLinesKeepsItsGoodOnesAndIsWarnedOfOnce) {
  // The random suffix keeps runs at the same time out of each other's folder.
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("orvalink-labels-" + std::to_string(std::random_device()()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "HRLabels.txt", std::ios::binary)
      << "1.3.6.1\tenum\t3\tidle\ngarbage\n1.3.6.1\tenum\t4\twarmup\n\x1b]0;x\x07\n"
      << std::string(10000, 'a') << "\n";
  std::ofstream(folder / "PrintLabels.txt", std::ios::binary) << "1.3.6.2\tenum\t1\tother\n";
  LabelTable labels = LabelTable::Load(folder.string());
  EXPECT_EQ(labels.size(), 3u);
  EXPECT_EQ(*labels.EnumName("1.3.6.1", 4), "warmup") << "lines after a bad one are read";
  ASSERT_EQ(labels.warnings().size(), 1u);
  const std::string& warning = labels.warnings()[0];
  EXPECT_NE(warning.find("HRLabels.txt: 3 lines do not parse"), std::string::npos) << warning;
  EXPECT_NE(warning.find("the first is line 2"), std::string::npos) << warning;
  EXPECT_LT(warning.size(), 300u) << "a bad line is not repeated";
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace orvalink::cli
