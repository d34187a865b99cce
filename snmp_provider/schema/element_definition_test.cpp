/*
 * Checks the in-memory definition record and the keyword tables that turn text into codes. The
 * definition tests fill an ElementDefinition by hand rather than from map-file text, then compare
 * what its methods derive from the fields. The keyword tests cover both ways of asking: the code
 * functions, which replace unknown text with a default, and LookupKeyword(), which gives nullopt
 * for it. The tests share no objects, so their order does not matter.
 */
#include "schema/element_definition.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace orvalink {
namespace {

TEST(ElementDefinitionTest, StartsWithTheMapFileDefaults) {
  ElementDefinition d;
  EXPECT_EQ(d.id, 0);
  EXPECT_TRUE(d.name.empty());
  EXPECT_TRUE(d.oid.empty());
  EXPECT_TRUE(d.position.empty());
  EXPECT_TRUE(d.description.empty());
  EXPECT_EQ(d.column6, -1);
  EXPECT_EQ(d.column7, -1);
  EXPECT_EQ(d.syntax, kMapSyntaxNone);
  EXPECT_EQ(d.access, kAccessNotAccessible);
  // Depends on the index entries starting as -1; an entry starting at 0 would count as set.
  EXPECT_EQ(d.IndexCount(), 0);
  EXPECT_FALSE(d.InTable());
  EXPECT_FALSE(d.IsAccessible());
}

TEST(ElementDefinitionTest, IndexCountStopsAtTheFirstUnsetEntry) {
  // In {5, -1, 7, -1} the 7 stands behind a gap, so the count is 1, yet IndexEntry(2) still gives
  // 7: it reads the slot without regard to the count.
  struct Case {
    int32_t entries[4];
    int count;
  } cases[] = {
      {{5, -1, 7, -1}, 1},
      {{-1, -1, -1, -1}, 0},
      {{1051, 3, 4, 9}, 4},
      {{1, 2, 3, -1}, 3},
  };
  for (const Case& c : cases) {
    ElementDefinition d;
    std::copy(std::begin(c.entries), std::end(c.entries), d.indexEntries);
    EXPECT_EQ(d.IndexCount(), c.count) << c.entries[0];
    EXPECT_EQ(d.IndexEntry(2), c.entries[2]);
  }
}

TEST(ElementDefinitionTest, AccessAndKindProperties) {
  struct Case {
    int32_t access;
    bool accessible;
    bool writable;
  } cases[] = {
      {kAccessReadOnly, true, false},
      {kAccessReadWrite, true, true},
      {kAccessReadCreate, true, false},  // read-create is not writable
      {kAccessNotAccessible, false, false},
  };
  for (const Case& c : cases) {
    ElementDefinition d;
    d.access = c.access;
    EXPECT_EQ(d.IsAccessible(), c.accessible) << c.access;
    EXPECT_EQ(d.IsWritable(), c.writable) << c.access;
  }
  ElementDefinition d;
  d.kind = kKindTable;
  EXPECT_TRUE(d.IsTable());
  EXPECT_FALSE(d.IsRootOid());
  d.kind = kKindRootOid;
  EXPECT_TRUE(d.IsRootOid());
  EXPECT_FALSE(d.IsTable());
}

TEST(ElementDefinitionTest, AppendInstanceZero) {
  ElementDefinition d;
  d.oid = {1, 3, 6, 1, 2, 1, 1, 5};
  EXPECT_TRUE(d.AppendInstanceZero());
  EXPECT_EQ(d.oid, (OidArray{1, 3, 6, 1, 2, 1, 1, 5, 0}));
  // An empty OID stays empty and the call still returns true, so true does not prove that a 0 was
  // added.
  ElementDefinition empty;
  EXPECT_TRUE(empty.AppendInstanceZero());
  EXPECT_TRUE(empty.oid.empty());
}

TEST(ElementDefinitionTest, OidTextUsesTheDefinitionsBufferAndNeverCuts) {
  ElementDefinition d;
  const char* text = d.OidText(OidArray{1, 3, 6, 1, 2, 1, 25, 1, 1, 0});
  EXPECT_STREQ(text, "1.3.6.1.2.1.25.1.1.0");
  // The second call overwrites the text the first one returned, so a caller that needs both has to
  // copy the first.
  EXPECT_EQ(d.OidText(OidArray{2}), text);  // the same buffer each time
  EXPECT_STREQ(text, "2");

  OidArray longest;  // 80 components: "1.1...1" is 159 characters
  for (int i = 0; i < 80; ++i) longest.Append(1);
  EXPECT_EQ(std::string(d.OidText(longest)).size(), kMaxOidTextLength);
  // One more component makes 81 digits and 80 dots, 161 characters. The result is then the empty
  // text, neither null nor a shortened OID.
  longest.Append(1);
  EXPECT_STREQ(d.OidText(longest), "");
}

TEST(ElementDefinitionTest, CopyIsDeepAndOutlivesItsSource) {
  auto source = std::make_unique<ElementDefinition>();
  source->name = "prtMarkerSuppliesLevel";
  source->oid = {1, 3, 6, 1, 2, 1, 43, 11, 1, 1, 9};
  source->position = {1, 4, 1, 2};
  source->id = 33;
  source->description = u"Supply level, the whole text";
  source->column6 = 6;
  source->column7 = 7;
  source->syntax = kMapSyntaxInteger;
  source->access = kAccessReadWrite;
  source->kind = kKindDynamic;
  // The other three entries keep their -1, which is why the copy's IndexCount() is 1.
  source->indexEntries[0] = 1051;
  source->SetInTable(true);

  std::unique_ptr<ElementDefinition> copy = source->Copy();
  ASSERT_NE(copy, nullptr);
  // Destroying the source before the comparisons means that a copy still sharing its strings or
  // arrays would be reading freed memory below.
  source.reset();
  EXPECT_EQ(copy->name, "prtMarkerSuppliesLevel");
  EXPECT_EQ(copy->oid, (OidArray{1, 3, 6, 1, 2, 1, 43, 11, 1, 1, 9}));
  EXPECT_EQ(copy->position, (OidArray{1, 4, 1, 2}));
  EXPECT_EQ(copy->id, 33);
  EXPECT_EQ(copy->description, u"Supply level, the whole text");
  EXPECT_EQ(copy->column6, 6);
  EXPECT_EQ(copy->column7, 7);
  EXPECT_EQ(copy->syntax, kMapSyntaxInteger);
  EXPECT_EQ(copy->access, kAccessReadWrite);
  EXPECT_EQ(copy->kind, kKindDynamic);
  EXPECT_EQ(copy->IndexCount(), 1);
  EXPECT_EQ(copy->IndexEntry(0), 1051);
  EXPECT_TRUE(copy->InTable());
}

TEST(KeywordTest, WholeTextIgnoringCase) {
  // Each text goes through all three functions, so a keyword of one table must give the defaults
  // of the other two: -1 for syntax, 3 for access, 4 for kind. "not-accessible" and "row" have the
  // same codes as the defaults, so these rows cannot tell a match from a fallback; the
  // LookupKeyword() test below does.
  struct Case {
    const char* text;
    int32_t syntax;
    int32_t access;
    int32_t kind;
  } cases[] = {
      {"integer", 2, 3, 4},      {"Integer", 2, 3, 4},
      {"INTEGER32", 2, 3, 4},    {"bits", 3, 3, 4},
      {"string", 4, 3, 4},       {"oid", 6, 3, 4},
      {"ipaddress", 64, 3, 4},   {"Counter", 65, 3, 4},
      {"counter32", 65, 3, 4},   {"Counter 32", -1, 3, 4},  // a blank inside
      {"gauge", 66, 3, 4},       {"Gauge32", 66, 3, 4},
      {"timeticks", 67, 3, 4},   {"opaque", 68, 3, 4},
      {"counter64", 70, 3, 4},   {"unsigned32", 71, 3, 4},
      {"dateandtime", 79, 3, 4}, {" integer", -1, 3, 4},  // surrounding blanks do not match
      {"integer ", -1, 3, 4},    {"", -1, 3, 4},
      {"read-only", -1, 0, 4},   {"READ-WRITE", -1, 1, 4},
      {"Read-Create", -1, 2, 4}, {"not-accessible", -1, 3, 4},
      {"write-only", -1, 3, 4},  {"dynamic", -1, 3, 0},
      {"Static", -1, 3, 1},      {"FIXED", -1, 3, 2},
      {"table", -1, 3, 3},       {"row", -1, 3, 4},
      {"Root-OID", -1, 3, 5},    {"scalar", -1, 3, 4},
      {"root-oid\r", -1, 3, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SyntaxCode(c.text), c.syntax) << '"' << c.text << '"';
    EXPECT_EQ(AccessCode(c.text), c.access) << '"' << c.text << '"';
    EXPECT_EQ(KindCode(c.text), c.kind) << '"' << c.text << '"';
  }
}

TEST(KeywordTest, LookupTellsAnUnknownKeywordFromADefault) {
  EXPECT_EQ(LookupKeyword(AccessKeywords(), "not-accessible"), kAccessNotAccessible);
  EXPECT_EQ(LookupKeyword(AccessKeywords(), "nope"), std::nullopt);
  EXPECT_EQ(LookupKeyword(KindKeywords(), "row"), kKindRow);
  EXPECT_EQ(LookupKeyword(KindKeywords(), "scalar"), std::nullopt);
  // The reverse direction, from code to text. "counter" and "counter32" share a code, and the text
  // given back is "counter32"; "root-OID" comes back in the table's spelling, although matching
  // ignores case.
  EXPECT_EQ(KeywordText(SyntaxKeywords(), kMapSyntaxCounter32), "counter32");
  EXPECT_EQ(KeywordText(KindKeywords(), kKindRootOid), "root-OID");
  EXPECT_EQ(KeywordText(SyntaxKeywords(), 99), "");
}

}  // namespace
}  // namespace orvalink
