// Text for a terminal: wrapping within a width, and tables that fit it.
#include "render/text_layout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "render/value_text.h"

namespace orvalink::cli {
namespace {

using testing::ElementsAre;

// Zero width means no limit, and empty text still gives one empty line rather than none. A line
// breaks at the last blank that fits, and that blank is dropped: at width 12, "Cyan Toner" (10)
// cannot take " Cartridge" as well.
TEST(TextLayoutTest, WrapsAtBlanksElseWithinAWord) {
  struct Case {
    const char* text;
    size_t width;
    std::vector<std::string> lines;
  };
  // A word too long for any line starts on a fresh one instead of filling up the line before it,
  // so "ab" stays alone at width 6. "Büro Büro" is 9 code points but 11 bytes, so counting bytes
  // would break it at width 9.
  const Case cases[] = {
      {"short", 10, {"short"}},
      {"", 10, {""}},
      {"no limit at all here", 0, {"no limit at all here"}},
      {"Cyan Toner Cartridge CT-4200C", 12, {"Cyan Toner", "Cartridge", "CT-4200C"}},
      {"abcdefghijkl", 5, {"abcde", "fghij", "kl"}},  // no blank: cut within
      {"ab averyveryverylongword", 6, {"ab", "averyv", "eryver", "ylongw", "ord"}},
      {"Büro Büro Büro", 9, {"Büro Büro", "Büro"}},  // code points, not bytes
  };
  for (const Case& c : cases) EXPECT_EQ(WrapText(c.text, c.width), c.lines) << c.text;
}

// The tests rely on these widths. With an indent of 2, a key column of 3 and gaps of 2, the full
// table takes 2+3+2+12+2+19+2+17 = 59 columns. Changing a name or cell here shifts the limits used
// below.
TextTable Trays() {
  TextTable table;
  table.keyName = "row";
  table.columns = {
      {"prtInputType", "2552"}, {"prtInputMaxCapacity", "2559"}, {"prtInputName", "2563"}};
  table.keys = {"1", "2"};
  table.cells = {{"5", "100", "Multipurpose tray"}, {"3", "550", "Tray 2"}};
  return table;
}

// Measures with DisplayWidth, not bytes. An empty list gives 0, so the tests pair this check with
// checks of the content.
size_t WidestLine(const std::vector<std::string>& lines) {
  size_t widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, DisplayWidth(line));
  return widest;
}

TEST(TextLayoutTest, ATableThatFitsIsOneBlock) {
  const std::vector<std::string> expected = {
      "  row  prtInputType  prtInputMaxCapacity  prtInputName",
      "       2552          2559                 2563",
      "  1    5             100                  Multipurpose tray",
      "  2    3             550                  Tray 2",
  };
  // No limit, ample room, and the exact width of the table: at 59 it must not split yet.
  for (size_t width : {0u, 80u, 59u})
    EXPECT_EQ(LayOutTable(Trays(), 2, width, false), expected) << width;
  // The last argument turns the limit off, so even width 20 leaves one block.
  EXPECT_EQ(LayOutTable(Trays(), 2, 20, true), expected) << "--wide";
}

TEST(TextLayoutTest, AWideTableSplitsIntoBlocksThatRepeatTheKey) {
  // The first two columns end at 2+3+2+12+2+19 = 40, an exact fit, so only the third moves to a
  // second block.
  std::vector<std::string> lines = LayOutTable(Trays(), 2, 40, false);
  EXPECT_THAT(lines, ElementsAre("  row  prtInputType  prtInputMaxCapacity",  //
                                 "       2552          2559",                 //
                                 "  1    5             100",                  //
                                 "  2    3             550",                  //
                                 "",                                          //
                                 "  row  prtInputName",                       //
                                 "       2563",                               //
                                 "  1    Multipurpose tray",                  //
                                 "  2    Tray 2"));
  // Narrower than any one column: cells and names wrap within the room.
  lines = LayOutTable(Trays(), 2, 16, false);
  EXPECT_LE(WidestLine(lines), 16u);
  // Indent, key and gap take 7 of the 16 columns, which leaves 9 for each piece: "prtInputM",
  // "axCapacit".
  EXPECT_THAT(lines, testing::Contains("  row  prtInputM"));
  EXPECT_THAT(lines, testing::Contains("       axCapacit"));
  EXPECT_THAT(lines, testing::Contains("  1    Multipurp"));
  EXPECT_THAT(lines, testing::Contains("       ose tray"));
}

TEST(TextLayoutTest, AOneRowTableThatDoesNotFitIsNameValueLines) {
  TextTable table = Trays();
  // Keys and cells run in parallel, one entry per row, so both are cut to the same length.
  table.keys.resize(1);
  table.cells.resize(1);
  table.cells[0][2] = "Multipurpose tray on the left side of the printer, below the panel";
  std::vector<std::string> lines = LayOutTable(table, 2, 56, false);
  // The longest label has 26 characters, so values start at column 30 and have 26 columns left.
  // "left side of the printer," fills 25 of them.
  EXPECT_THAT(lines,
              ElementsAre("  row                         1", "  prtInputType (2552)         5",
                          "  prtInputMaxCapacity (2559)  100",
                          "  prtInputName (2563)         Multipurpose tray on the",
                          "                              left side of the printer,",
                          "                              below the panel"));
  EXPECT_LE(WidestLine(lines), 56u);
}

TEST(TextLayoutTest, AValueWrapsInItsColumnOrBelowItsLabel) {
  const std::string descr = "Kestrel Imaging CL-4200dn colour laser; firmware 2.4.1";
  EXPECT_THAT(LayOutValue("    sysDescr (701)  string  ", descr, 4, 0),
              ElementsAre("    sysDescr (701)  string  " + descr));
  // The prefix takes 28 columns, and the 32 left hold "Kestrel Imaging CL-4200dn colour" exactly.
  // Later lines start under the value.
  EXPECT_THAT(LayOutValue("    sysDescr (701)  string  ", descr, 4, 60),
              ElementsAre("    sysDescr (701)  string  Kestrel Imaging CL-4200dn colour",
                          "                            laser; firmware 2.4.1"));
  // Too little room beside a long label: below it, indented.
  EXPECT_THAT(
      LayOutValue("    hrSystemInitialLoadParameters (804)  string  ", descr, 4, 60),
      ElementsAre("    hrSystemInitialLoadParameters (804)  string",
                  "        Kestrel Imaging CL-4200dn colour laser; firmware", "        2.4.1"));
  // A label wider than the terminal wraps too.
  EXPECT_THAT(LayOutValue("    prtMarkerSuppliesDescription (2856)  ", "Cyan", 4, 30),
              ElementsAre("    prtMarkerSuppliesDescripti", "    on (2856)", "        Cyan"));
}

}  // namespace
}  // namespace orvalink::cli
