/*
 * Checks the comment test, the blank test and the line parser on lines held in memory, without a
 * file. Accepted lines are compared field by field; refused ones by the null result together with
 * the fault and first column in LineNotes. The three functions are independent: ParseLine() does
 * not look for comments or blank lines itself, so a blank line given to it is refused for its id
 * of 0.
 */
#include "schema/map_file_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "schema/test_lines.h"

namespace orvalink {
namespace {

using test::Columns;
using test::DefinitionLine;

TEST(IsCommentLineTest, HyphenPairBeforeTheFirstTab) {
  // The hyphens must be adjacent and both in the first column, so "-\t-" and "\t--" are no
  // comments. The NUL case gives its length of 4 because a plain literal would end at the NUL and
  // lose the hyphens.
  struct Case {
    std::string line;
    bool comment;
  } cases[] = {
      {"-- a comment", true},
      {"--", true},
      {"Toner--level\t5\t1.3", true},  // in the first column
      {"Toner\t--level", false},       // the first tab comes first
      {"note: ends with --", true},    // no tab: anywhere in the line
      {"-\t-", false},
      {"-", false},
      {"a-\t-b", false},
      {"", false},
      {"\t--", false},
      {"x-- \t", true},
      {std::string("a\0--", 4), true},  // a NUL is just a character
  };
  for (const Case& c : cases) EXPECT_EQ(IsCommentLine(c.line), c.comment) << '"' << c.line << '"';
}

TEST(IsBlankLineTest, OnlyBlanksTabsAndCarriageReturns) {
  struct Case {
    std::string line;
    bool blank;
  } cases[] = {
      {"", true},
      {" \t \r", true},
      {"\r", true},
      {"\t\t\t\t\t\t\t\t\t\t\t\t\t\t", true},  // 15 empty columns
      {" x ", false},
      {"\v", false},                  // no other white space
      {std::string("\0", 1), false},  // nor a NUL
      {"\t0\t", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsBlankLine(c.line), c.blank) << '"' << c.line << '"';
    // The id column of such a line is empty or missing and reads as 0, which is what refuses it.
    if (c.blank) {
      EXPECT_EQ(ParseLine(c.line), nullptr) << "a blank line defines nothing";
    }
  }
}

TEST(ParseLineTest, ReadsEveryColumn) {
  // Numbers are read up to the first non-digit, so " 12abc" gives 12. In the description, \xE9
  // ends where it does because 'l' is not a hex digit; a letter from a to f there would become
  // part of the escape.
  std::string line =
      Columns({"prtMarkerSuppliesLevel", "33", "1.3.6.1.2.1.43.11.1.1.9", "1.4.1.2",
               "Niveau \xE9lev\xE9", " 12abc", "-7", "Counter", "READ-WRITE", "value text",
               "Root-OID", "1051", "0", "", "9", "column 16 is ignored"});
  LineNotes notes;
  std::unique_ptr<ElementDefinition> d = ParseLine(line, &notes);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->name, "prtMarkerSuppliesLevel");
  EXPECT_EQ(d->id, 33);
  EXPECT_EQ(d->oid, (OidArray{1, 3, 6, 1, 2, 1, 43, 11, 1, 1, 9}));
  EXPECT_EQ(d->position, (OidArray{1, 4, 1, 2}));
  // The parser converts with CP_ACP, so the expected text depends on 1252 being the ANSI code
  // page.
  EXPECT_EQ(d->description, u"Niveau \u00E9lev\u00E9");  // from code page 1252
  EXPECT_EQ(d->column6, 12);
  EXPECT_EQ(d->column7, -7);
  EXPECT_EQ(d->syntax, kMapSyntaxCounter32);
  EXPECT_EQ(d->access, kAccessReadWrite);
  EXPECT_EQ(d->kind, kKindRootOid);
  EXPECT_EQ(d->indexEntries[0], 1051);
  EXPECT_EQ(d->indexEntries[1], -1);  // 0 leaves the entry unset
  EXPECT_EQ(d->indexEntries[2], -1);  // so does an empty column
  EXPECT_EQ(d->indexEntries[3], 9);
  EXPECT_FALSE(d->InTable());
  EXPECT_EQ(notes.fault, LineFault::kNone);
  EXPECT_EQ(notes.firstColumn, "prtMarkerSuppliesLevel");
  EXPECT_EQ(notes.unknownKeywords, 0);
}

TEST(ParseLineTest, EmptyColumnsReadAsDefaults) {
  // Every column empty but the id.
  std::unique_ptr<ElementDefinition> d =
      ParseLine(Columns({"", "-5", "", "", "", "", "", "", "", "", "", "", "", "", ""}));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->id, -5);
  EXPECT_TRUE(d->name.empty());
  EXPECT_TRUE(d->oid.empty());
  EXPECT_TRUE(d->position.empty());
  EXPECT_TRUE(d->description.empty());
  // An empty number column is stored as 0, replacing the -1 of a new definition. The index entries
  // differ: there a 0 is skipped and -1 stays.
  EXPECT_EQ(d->column6, 0);
  EXPECT_EQ(d->column7, 0);
  EXPECT_EQ(d->syntax, kMapSyntaxNone);
  EXPECT_EQ(d->access, kAccessNotAccessible);
  EXPECT_EQ(d->kind, kKindRow);
  EXPECT_EQ(d->IndexCount(), 0);
}

TEST(ParseLineTest, ShortLinesReadTheMissingColumnsAsEmpty) {
  // Ends after column 4; from there on ColumnReader gives empty columns, so the result matches a
  // line whose remaining columns are present but empty.
  std::unique_ptr<ElementDefinition> d = ParseLine("name\t7\t1.3.6\t1.2");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->id, 7);
  EXPECT_EQ(d->oid, (OidArray{1, 3, 6}));
  EXPECT_EQ(d->position, (OidArray{1, 2}));
  EXPECT_EQ(d->access, kAccessNotAccessible);
  EXPECT_EQ(d->kind, kKindRow);
  EXPECT_EQ(d->IndexCount(), 0);
}

TEST(ParseLineTest, InvalidLines) {
  std::string longOid = "1";
  while (longOid.size() <= kMaxOidTextLength) longOid += ".1";  // 161 characters
  // The loop still runs at 159 characters and stops at 161. Its first 159 characters end in a
  // digit and form 80 components, exactly the longest text allowed, so the last case must parse.
  std::string longestOid = longOid.substr(0, kMaxOidTextLength);
  struct Case {
    std::string line;
    LineFault fault;
    std::string firstColumn;
  } cases[] = {
      {DefinitionLine("0", "1.3", "1"), LineFault::kZeroId, "name"},
      {DefinitionLine("", "1.3", "1"), LineFault::kZeroId, "name"},
      {DefinitionLine("abc", "1.3", "1"), LineFault::kZeroId, "name"},
      {DefinitionLine("4294967296", "1.3", "1"), LineFault::kZeroId, "name"},  // wraps to 0
      {"", LineFault::kZeroId, ""},
      {"no tab at all", LineFault::kZeroId, "no tab at all"},
      {"first\t", LineFault::kZeroId, "first"},
      {DefinitionLine("5", longOid, "1"), LineFault::kOidTooLong, "name"},
      {DefinitionLine("5", "1.3", longOid), LineFault::kPositionTooLong, "name"},
      {DefinitionLine("5", longestOid, longestOid), LineFault::kNone, "name"},
  };
  for (const Case& c : cases) {
    // The notes' firstColumn is a view into c.line, which outlives them here; a view into a
    // temporary line would dangle.
    LineNotes notes;
    std::unique_ptr<ElementDefinition> d = ParseLine(c.line, &notes);
    EXPECT_EQ(d == nullptr, c.fault != LineFault::kNone) << c.line;
    EXPECT_EQ(notes.fault, c.fault) << c.line;
    EXPECT_EQ(notes.firstColumn, c.firstColumn) << c.line;
    EXPECT_EQ(notes.firstColumn.find('\t'), std::string_view::npos);
  }
}

TEST(ParseLineTest, NotesUnknownKeywordsButNotEmptyOnes) {
  // Keywords match as whole texts: the leading blank in " string", the missing hyphen in
  // "readonly" and the plural "rows" each defeat a match, which together gives 1 | 2 | 4 = 7.
  struct Case {
    std::string syntax, access, kind;
    uint8_t unknown;
  } cases[] = {
      {"integer", "read-only", "static", 0},
      {"", "", "", 0},
      {"Counter 32", "read-only", "static", kUnknownSyntax},
      {"integer", "write-only", "static", kUnknownAccess},
      {"integer", "read-only", "scalar", kUnknownKind},
      {" string", "readonly", "rows", kUnknownSyntax | kUnknownAccess | kUnknownKind},
  };
  for (const Case& c : cases) {
    LineNotes notes;
    auto d = ParseLine(Columns({"n", "1", "1.3", "1", "", "", "", c.syntax, c.access, "", c.kind}),
                       &notes);
    // Unknown keywords do not refuse the line; the definition still comes back, with default
    // codes.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(notes.unknownKeywords, c.unknown) << c.syntax << '|' << c.access << '|' << c.kind;
  }
}

TEST(ParseLineTest, ColumnsAreTakenAsTheyStand) {
  // No trimming: a trailing carriage return or blank is part of the keyword.
  auto d = ParseLine(
      Columns({" name ", "1", "1.3", "1", " d ", "", "", "integer ", "read-only\r", "", "table"}));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->name, " name ");
  EXPECT_EQ(d->description, u" d ");
  // "integer " and "read-only\r" fall back to the defaults because of one trailing character,
  // while "table" matches exactly. A caller therefore has to remove line ends before parsing.
  EXPECT_EQ(d->syntax, kMapSyntaxNone);
  EXPECT_EQ(d->access, kAccessNotAccessible);
  EXPECT_EQ(d->kind, kKindTable);
}

}  // namespace
}  // namespace orvalink
