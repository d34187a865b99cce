/*
 * Checks the schema table from single definitions up to whole map directories. The first tests
 * call Add with hand-made definitions and compare the in-table flag, the stored OID and the table
 * search. The later ones load small files from the test data and look at what was kept, where it
 * came from and what reached a recording sink. Loads that fail are checked as closely as those
 * that succeed, since definitions read before the failure stay in the table. Each test builds its
 * own tables, so none depends on another's order.
 */
#include "schema/schema_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "schema/map_file_parser.h"
#include "schema/test_lines.h"

namespace orvalink {
namespace {

using test::Definition;

const std::string kMaps = ORVALINK_SOURCE_DIR "/tests/data/maps/";

struct RecordedReport {
  WORD type;
  DWORD eventId;
  std::vector<std::string> strings;
};

class RecordingSink : public EventLogSink {
 public:
  void Report(WORD type, DWORD eventId, const std::vector<std::string>& strings) override {
    // Copies the strings, because the table's vector is gone once the call is over.
    reports.push_back({type, eventId, strings});
  }
  std::vector<RecordedReport> reports;
};

std::vector<int32_t> Ids(const SchemaTable& table) {
  std::vector<int32_t> ids;
  for (size_t i = 0; i < table.Count(); ++i) ids.push_back(table.At(i).id);
  return ids;
}

// ---- Taking definitions in -------------------------------------------------

struct Step {
  // The text handed to Add; storedOid is what must be there afterwards, with ".0" if it was
  // appended.
  const char* oid;
  int32_t access;
  int32_t kind;
  bool inTable;
  const char* storedOid;
};

// Adds all steps before it checks any, so a later Add that altered an earlier definition would
// show. Ids run from 1 and match the step numbers in the messages. A failed ASSERT_TRUE leaves
// only this helper, and the calling test goes on to its next list.
void ExpectSteps(const std::vector<Step>& steps, const char* what) {
  SchemaTable table;
  for (size_t i = 0; i < steps.size(); ++i) {
    ASSERT_TRUE(table.Add(Definition(static_cast<int32_t>(i + 1), steps[i].oid, "1",
                                     steps[i].access, steps[i].kind)));
  }
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(table.At(i).InTable(), steps[i].inTable) << what << ", step " << i + 1;
    EXPECT_EQ(OidText(table.At(i).oid), steps[i].storedOid) << what << ", step " << i + 1;
  }
}

constexpr int32_t RO = kAccessReadOnly, RW = kAccessReadWrite, RC = kAccessReadCreate,
                  NA = kAccessNotAccessible;
constexpr int32_t kScalar = kKindStatic, kTable = kKindTable, kRow = kKindRow, kRoot = kKindRootOid;

TEST(SchemaTableAddTest, InTableFlagAndInstanceZero) {
  // The table at position 1 is the boundary for every later step. 25.1.1 reaches it too, but 25
  // differs from 43, so the prefix test fails and the accessible scalar gains ".0".
  ExpectSteps(
      {
          {"1.3.6.1.2.1.1.5", RO, kScalar, false, "1.3.6.1.2.1.1.5.0"},  // before any table
          {"1.3.6.1.2.1.43.11", NA, kTable, true,
           "1.3.6.1.2.1.43.11"},  // a table is its own prefix
          {"1.3.6.1.2.1.43.11.1", NA, kRow, true, "1.3.6.1.2.1.43.11.1"},
          {"1.3.6.1.2.1.43.11.1.1.6", RO, kScalar, true, "1.3.6.1.2.1.43.11.1.1.6"},
          {"1.3.6.1.2.1.25.1.1", RO, kScalar, false,
           "1.3.6.1.2.1.25.1.1.0"},  // not under the table
          {"1.3.6.1.2.1.43.11.1.1.9", RW, kScalar, true,
           "1.3.6.1.2.1.43.11.1.1.9"},                             // scalars do not stop the search
          {"1.3.6.1.4.1.2", NA, kScalar, false, "1.3.6.1.4.1.2"},  // not accessible: unchanged
      },
      "table with rows");
  // The root-OID becomes the boundary of both columns. Although 43.11 is a prefix of them, the
  // search stops there, and only the accessible one gains ".0".
  ExpectSteps(
      {
          {"1.3.6.1.2.1.43.11", NA, kTable, true, "1.3.6.1.2.1.43.11"},
          {"1.3.6.1.2.1", NA, kRoot, false, "1.3.6.1.2.1"},
          {"1.3.6.1.2.1.43.11.1.1.6", RO, kScalar, false, "1.3.6.1.2.1.43.11.1.1.6.0"},  // cut off
          {"1.3.6.1.2.1.43.11.1.1.7", NA, kScalar, false, "1.3.6.1.2.1.43.11.1.1.7"},
      },
      "root-OID between table and column");
  // The column 43.11.1.1.6 follows table 43.8, so it is tested against that one alone and counts
  // as a scalar.
  ExpectSteps(
      {
          {"1.3.6.1.2.1.43.11", NA, kTable, true, "1.3.6.1.2.1.43.11"},
          {"1.3.6.1.2.1.43.8", NA, kTable, true, "1.3.6.1.2.1.43.8"},
          {"1.3.6.1.2.1.43.11.1.1.6", RC, kScalar, false,
           "1.3.6.1.2.1.43.11.1.1.6.0"},  // only the nearest table counts
          {"1.3.6.1.2.1.43.8.2.1.10", RO, kScalar, true, "1.3.6.1.2.1.43.8.2.1.10"},
      },
      "two tables");
  // A root-OID is its own boundary but no table, so it takes the scalar path. The accessible table
  // at the end gains nothing, because the in-table branch comes first.
  ExpectSteps(
      {
          {"1.3.6.1.2.1", RO, kRoot, false,
           "1.3.6.1.2.1.0"},             // an accessible root-OID is a scalar instance
          {"", RO, kScalar, false, ""},  // an empty OID stays empty
          {"1.3.6.1.2.1.2.2", RO, kTable, true, "1.3.6.1.2.1.2.2"},
      },
      "odd definitions");
}

TEST(SchemaTableAddTest, RefusesAnOidThatTheInstanceWouldMakeTooLong) {
  std::string oid = "1";
  while (oid.size() < kMaxOidTextLength - 2) oid += ".1";  // 157 characters: ".0" still fits
  SchemaTable table;
  EXPECT_TRUE(table.Add(Definition(1, oid.c_str(), "1", RO, kScalar)));
  // 157 characters plus two for ".0" are exactly the limit of 159.
  EXPECT_EQ(OidTextLength(table.At(0).oid), kMaxOidTextLength);
  // Turns the last component from 1 into 11: one character more, the same number of components,
  // and 158 + 2 passes the limit.
  oid += "1";  // 158 characters
  EXPECT_FALSE(table.Add(Definition(2, oid.c_str(), "1", RO, kScalar)));
  EXPECT_TRUE(table.Add(Definition(3, oid.c_str(), "1", NA, kScalar)));  // needs no instance
  // The refused definition leaves no gap, and id 3 moves up to position 1.
  EXPECT_EQ(Ids(table), (std::vector<int32_t>{1, 3}));
}

// ---- Enclosing-table search and cursor -------------------------------------

TEST(SchemaTableTest, FindEnclosingTable) {
  // Positions 0 to 3 are table, column, root-OID and the column's OID again, with boundaries 0, 0,
  // 2 and 2.
  SchemaTable table;
  table.Add(Definition(1, "1.3.6.1.2.1.43.11", "1", NA, kTable));
  table.Add(Definition(2, "1.3.6.1.2.1.43.11.1.1.6", "1", NA, kScalar));
  table.Add(Definition(3, "1.3.6.1.2.1", "1", NA, kRoot));
  table.Add(
      Definition(4, "1.3.6.1.2.1.43.11.1.1.6", "1", NA, kScalar));  // same OID as 2, after the root
  const ElementDefinition* tableDefinition = &table.At(0);
  OidArray column = table.At(1).oid;

  EXPECT_EQ(table.FindEnclosingTable(column, kFirstWithOid),
            tableDefinition);  // starts from the first bearer
  EXPECT_EQ(table.FindEnclosingTable(column, 1), tableDefinition);
  EXPECT_EQ(table.FindEnclosingTable(column, 3), nullptr);  // the root-OID ends the search
  EXPECT_EQ(table.FindEnclosingTable(column, 2), nullptr);
  // With kFirstWithOid some definition must bear the OID; the same OID is found below from start
  // 1, where only the boundary and its prefix count.
  EXPECT_EQ(table.FindEnclosingTable(OidArray{1, 3, 6, 1, 2, 1, 43, 11, 1, 1, 6, 1}, kFirstWithOid),
            nullptr);  // no bearer
  EXPECT_EQ(table.FindEnclosingTable(OidArray{1, 3, 6, 1, 2, 1, 43, 11, 1, 1, 6, 1}, 1),
            tableDefinition);
  EXPECT_EQ(table.FindEnclosingTable(OidArray{1, 3, 6, 1, 2, 1, 43, 12}, 1),
            nullptr);                                       // not a prefix
  EXPECT_EQ(table.FindEnclosingTable(column, 4), nullptr);  // past the end
  // Negative but not kFirstWithOid, so it is an invalid start and not a lookup.
  EXPECT_EQ(table.FindEnclosingTable(column, -2), nullptr);
}

// The search answers from what Add recorded; these are the schemas where an
// answer kept from the wrong definition would show.
TEST(SchemaTableTest, FindEnclosingTableStartsFromTheFirstBearerOfTheStoredOid) {
  const std::string column = "1.3.6.1.2.1.43.11.1.1.6";
  // Grows from 19 characters by 2 to 159, the whole limit, so it can be stored as it is but not
  // with ".0".
  std::string longColumn = "1.3.6.1.2.1.43.11.1";
  while (longColumn.size() < kMaxOidTextLength - 1) longColumn += ".1";  // no room for ".0"
  struct Add {
    int32_t id;
    std::string oid;
    int32_t access;
    int32_t kind;
    bool taken = true;
  };
  struct Query {
    std::string oid;
    int32_t table;  // the id of the table found, 0 for none
  };
  // In the third case id 3 is stored as column.0, so the plain column is first borne by id 5,
  // behind table 4. In the last case id 3 is refused and position 2 goes to table 4. An index
  // entry left over from id 3 would lead the query for longColumn to that table, where the right
  // answer is none, because id 7 stands behind root-OID 6.
  struct Case {
    const char* what;
    std::vector<Add> adds;
    std::vector<Query> queries;
  } cases[] = {
      {"the first bearer lies before every table",
       {{1, column, NA, kScalar}, {2, "1.3.6.1.2.1.43.11", NA, kTable}, {3, column, NA, kScalar}},
       {{column, 0}}},
      {"the first bearer is cut off by a root-OID, a later one is not",
       {{1, "1.3.6.1.2.1.43.11", NA, kTable},
        {2, "1.3.6.1.2.1.43", NA, kRoot},
        {3, column, NA, kScalar},
        {4, "1.3.6.1.2.1.43.11", NA, kTable},
        {5, column, NA, kScalar}},
       {{column, 0}, {"1.3.6.1.2.1.43.11", 1}}},
      {"an OID that gained its instance is borne with it only",
       {{1, "1.3.6.1.2.1.43.11", NA, kTable},
        {2, "1.3.6.1.2.1.43", NA, kRoot},
        {3, column, RO, kScalar},
        {4, "1.3.6.1.2.1.43.11", NA, kTable},
        {5, column, NA, kScalar}},
       {{column, 4}, {column + ".0", 0}}},
      {"a refused definition bears nothing",
       {{1, "1.3.6.1.2.1.43.11", NA, kTable},
        {2, "1.3.6.1.2.1.43.12", NA, kRoot},
        {3, longColumn, RO, kScalar, false},
        {4, "1.3.6.1.2.1.43.11", NA, kTable},
        {5, "1.3.6.1.2.1.43.11.1", NA, kRow},
        {6, "1.3.6.1.2.1.43.12", NA, kRoot},
        {7, longColumn, NA, kScalar}},
       {{longColumn, 0}, {"1.3.6.1.2.1.43.11.1", 4}}},
  };
  for (const Case& c : cases) {
    SchemaTable table;
    for (const Add& a : c.adds) {
      EXPECT_EQ(table.Add(Definition(a.id, a.oid.c_str(), "1", a.access, a.kind)), a.taken)
          << c.what << ", id " << a.id;
    }
    for (const Query& q : c.queries) {
      OidArray oid;
      ParseOid(q.oid, &oid);
      const ElementDefinition* found = table.FindEnclosingTable(oid, kFirstWithOid);
      EXPECT_EQ(found != nullptr ? found->id : 0, q.table) << c.what << ", " << q.oid;
    }
  }
}

TEST(SchemaTableTest, Cursor) {
  SchemaTable empty;
  empty.SeekRoot();
  EXPECT_EQ(empty.Current(), nullptr);
  EXPECT_EQ(empty.Next(), nullptr);

  SchemaTable table;
  table.Add(Definition(1, "1.1", "1", NA, kTable));
  table.Add(Definition(2, "1.2", "1", NA, kScalar));
  table.SeekRoot();  // no root-OID: the first definition
  EXPECT_EQ(table.Current()->id, 1);
  table.Add(Definition(3, "1.3", "1", NA, kRoot));
  table.Add(Definition(4, "1.4", "1", NA, kRoot));
  // Adding did not move the cursor; the search starts over and stops at the first of the two
  // root-OIDs, id 3.
  table.SeekRoot();
  EXPECT_EQ(table.Current()->id, 3);
  EXPECT_EQ(table.Next()->id, 4);
  EXPECT_EQ(table.Next(), nullptr);
  EXPECT_EQ(table.Next(), nullptr);
  EXPECT_EQ(table.Current(), nullptr);
}

// ---- One map file ----------------------------------------------------------

TEST(LoadMapFileTest, CommentsDoNotCountAndAnInvalidLineEndsTheFile) {
  RecordingSink sink;
  SchemaTable table(&sink);
  EXPECT_FALSE(table.LoadMapFile(kMaps + "lines/line_numbers.txt"));
  EXPECT_EQ(Ids(table),
            (std::vector<int32_t>{1, 2}));  // the line after the invalid one is not read
  ASSERT_EQ(sink.reports.size(), 1u);
  EXPECT_EQ(sink.reports[0].type, EVENTLOG_ERROR_TYPE);
  EXPECT_EQ(sink.reports[0].eventId, 0xC00003EAu);
  // The report names the third line that is neither comment nor blank, then its first column.
  EXPECT_EQ(sink.reports[0].strings, (std::vector<std::string>{"3", "bad"}));
  EXPECT_EQ(table.SourceOf(1).lineNumber, 2u);
  // Second definition, fourth line of the file: two skipped lines come before it.
  EXPECT_EQ(table.SourceOf(1).fileLine, 4u);
  EXPECT_EQ(table.MapFiles()[table.SourceOf(1).file], kMaps + "lines/line_numbers.txt");
  EXPECT_EQ(table.Current(), &table.At(0));  // the cursor is back on the first definition
}

// Empty lines, and lines of blanks, tabs and a carriage return, are skipped
// like comments; an invalid line after them is still reported, counted
// without them.
TEST(LoadMapFileTest, BlankLinesAreSkippedAndNotCounted) {
  RecordingSink sink;
  SchemaTable table(&sink);
  EXPECT_FALSE(table.LoadMapFile(kMaps + "lines/blank_lines.txt"));
  EXPECT_EQ(Ids(table), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(table.SourceOf(1).lineNumber, 2u);
  // Three skipped lines come before the second definition, which raises fileLine to 5 and leaves
  // lineNumber at 2.
  EXPECT_EQ(table.SourceOf(1).fileLine, 5u);
  ASSERT_EQ(sink.reports.size(), 1u);
  EXPECT_EQ(sink.reports[0].strings, (std::vector<std::string>{"3", "bad"}));
}

TEST(LoadMapFileTest, LineEndsAndLengths) {
  struct Case {
    const char* file;
    bool result;
    std::vector<int32_t> ids;
  } cases[] = {
      {"crlf.txt", true, {1, 2}},
      {"no_final_newline.txt", true, {1, 2}},
      {"long_line.txt", true, {1, 2, 3}},     // read whole, and the file goes on after it
      {"instance_too_long.txt", false, {1}},  // its ".0" would not fit the OID's text form
  };
  for (const Case& c : cases) {
    SchemaTable table;
    EXPECT_EQ(table.LoadMapFile(kMaps + "lines/" + c.file), c.result) << c.file;
    EXPECT_EQ(Ids(table), c.ids) << c.file;
    // A failed load here keeps one definition, so At(1) would be out of range.
    if (c.result) {
      EXPECT_EQ(table.At(1).kind, kKindFixed) << c.file << ": the last column keeps no line end";
    }
  }
  SchemaTable unknown;
  unknown.LoadMapFile(kMaps + "lines/instance_too_long.txt");
  // An unknown kind does not make the line invalid; it is only noted with the source.
  EXPECT_EQ(unknown.SourceOf(0).unknownKeywords, kUnknownKind);  // "scalar" is no kind

  SchemaTable table;
  ASSERT_TRUE(table.LoadMapFile(kMaps + "lines/long_line.txt"));
  EXPECT_GT(table.At(1).description.size(), 300u);
  EXPECT_EQ(table.At(1).description.substr(table.At(1).description.size() - 4), u" end");
}

TEST(LoadMapFileTest, AFileThatCannotBeOpenedIsReportedWithTheSystemsText) {
  RecordingSink sink;
  SchemaTable table(&sink);
  std::string path = kMaps + "lines/no_such_file.txt";
  EXPECT_FALSE(table.LoadMapFile(path));
  EXPECT_EQ(table.Count(), 0u);
  ASSERT_EQ(sink.reports.size(), 1u);
  EXPECT_EQ(sink.reports[0].eventId, 0xC00003E9u);
  ASSERT_EQ(sink.reports[0].strings.size(), 2u);
  EXPECT_EQ(sink.reports[0].strings[0], path);
  const std::string& message = sink.reports[0].strings[1];
  EXPECT_FALSE(message.empty());
  // SystemMessage fills a buffer of 100 with the terminating null, so at most 99 characters come
  // back.
  EXPECT_LT(message.size(), 100u);
  EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos);
  // A path is recorded only after the file is open, so a failed open leaves no entry.
  EXPECT_TRUE(table.MapFiles().empty());
}

TEST(LoadMapFileTest, AFileThatCannotBeReadFails) {
  // A directory opens on POSIX but fails at the first read: that must not
  // pass for an empty map file.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "orvalink_schema_unreadable";
  std::filesystem::create_directories(dir);
  RecordingSink sink;
  SchemaTable table(&sink);
  // Where the directory cannot even be opened, the open error is reported with the same event, so
  // the test holds on both kinds of system.
  EXPECT_FALSE(table.LoadMapFile(dir.string()));
  ASSERT_EQ(sink.reports.size(), 1u);
  EXPECT_EQ(sink.reports[0].eventId, 0xC00003E9u);
  std::filesystem::remove(dir);
}

TEST(LoadMapFileTest, NoSinkMeansNoReportAndTheSameResult) {
  SchemaTable table;
  EXPECT_FALSE(table.LoadMapFile(kMaps + "lines/no_such_file.txt"));
  EXPECT_FALSE(table.LoadMapFile(kMaps + "lines/line_numbers.txt"));
  EXPECT_EQ(table.Count(), 2u);
}

// ---- The five map files ----------------------------------------------------

TEST(LoadSchemaTest, ReadsTheFiveFilesInOrder) {
  RecordingSink sink;
  SchemaTable table(&sink);
  ASSERT_TRUE(table.LoadSchema(kMaps + "loads"));
  EXPECT_TRUE(sink.reports.empty());
  // The ids rise through the whole load, so files read in another order would show here.
  EXPECT_EQ(Ids(table), (std::vector<int32_t>{1, 10, 11, 20, 21, 22, 23, 30, 31, 32, 33, 40, 41, 42,
                                              50, 60, 61}));
  ASSERT_EQ(table.MapFiles().size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(std::filesystem::path(table.MapFiles()[i]).filename(), kMapFileNames[i]);
  }
  const ElementDefinition& date = table.At(2);
  EXPECT_EQ(date.description, u"Syst\u00E8me date");
  EXPECT_EQ(date.syntax, kMapSyntaxDateAndTime);
  // Accessible and outside a table, so it ends in the added ".0"; the column at position 10 lies
  // in one and keeps its OID.
  EXPECT_EQ(OidText(date.oid), "1.3.6.1.2.1.25.1.2.0");
  const ElementDefinition& level = table.At(10);
  EXPECT_TRUE(level.InTable());
  EXPECT_EQ(OidText(level.oid), "1.3.6.1.2.1.43.11.1.1.9");
  EXPECT_TRUE(level.IsWritable());
  EXPECT_EQ(table.At(8).IndexCount(), 2);
  EXPECT_EQ(table.At(8).IndexEntry(0), 1051);
  EXPECT_EQ(OidText(table.At(16).oid), "1.3.6.1.4.1.2.3.3.2");  // not accessible
}

TEST(LoadSchemaTest, StopsAtTheFirstFailingFile) {
  struct Case {
    const char* dir;
    size_t definitions;
    size_t filesOpened;
    DWORD eventId;
    std::string lastString;
  } cases[] = {
      // HRMap.txt whole, PrintMap.txt up to its invalid line; VessMap.txt is never opened.
      {"invalid_second", 9, 2, 0xC00003EA, "broken"},
      {"missing_second", 7, 1, 0xC00003E9, ""},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    SchemaTable table(&sink);
    EXPECT_FALSE(table.LoadSchema(kMaps + c.dir)) << c.dir;
    EXPECT_EQ(table.Count(), c.definitions) << c.dir;
    EXPECT_EQ(table.MapFiles().size(), c.filesOpened) << c.dir;
    ASSERT_EQ(sink.reports.size(), 1u) << c.dir;
    EXPECT_EQ(sink.reports[0].eventId, c.eventId) << c.dir;
    if (c.eventId == 0xC00003E9) {
      // The second string is the system's own text, which varies, so only the path is checked.
      EXPECT_EQ(std::filesystem::path(sink.reports[0].strings[0]).filename(), "PrintMap.txt");
    } else {
      // The count starts again in each file: 3, though 7 definitions were loaded before.
      EXPECT_EQ(sink.reports[0].strings, (std::vector<std::string>{"3", c.lastString}));
    }
  }
}

TEST(LoadSchemaTest, FailsWithoutASingleDefinition) {
  RecordingSink sink;
  SchemaTable table(&sink);
  EXPECT_FALSE(table.LoadSchema(kMaps + "comments_only"));
  EXPECT_EQ(table.MapFiles().size(), 5u);  // every file was read
  // Each file is valid by itself; only the final check for an empty table fails, and it sends no
  // report.
  EXPECT_TRUE(sink.reports.empty());
}

TEST(LoadSchemaTest, DirectoryWithOrWithoutTrailingSeparator) {
  SchemaTable withSeparator;
  EXPECT_TRUE(withSeparator.LoadSchema(kMaps + "loads/"));
  EXPECT_EQ(withSeparator.MapFiles()[0], kMaps + "loads/HRMap.txt");
  SchemaTable missing;
  EXPECT_FALSE(missing.LoadSchema(kMaps + "no_such_dir"));
  EXPECT_EQ(missing.Count(), 0u);
}

TEST(LoadSchemaTest, TheDefaultMapFilesLoadCleanly) {
  RecordingSink sink;
  SchemaTable table(&sink);
  EXPECT_TRUE(table.LoadSchema(ORVALINK_SOURCE_DIR "/maps"));
  for (const RecordedReport& report : sink.reports) {
    ADD_FAILURE() << "report " << std::hex << report.eventId << ": " << report.strings[0] << " "
                  << report.strings[1];
  }
  // Unknown keywords do not fail a load, so they are looked for one by one; the message gives path
  // and line as an editor counts them.
  for (size_t i = 0; i < table.Count(); ++i) {
    EXPECT_EQ(table.SourceOf(i).unknownKeywords, 0)
        << table.MapFiles()[table.SourceOf(i).file] << ":" << table.SourceOf(i).fileLine;
  }
}

}  // namespace
}  // namespace orvalink
