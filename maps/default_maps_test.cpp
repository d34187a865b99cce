// The default map files as the provider loads them: they load whole, every
// keyword is known, ids are unique and keep clear of the settings ids, the
// tree has the shape hosts rely on (a table holds one row, the row holds the
// columns, each column reads by a walk of its own table), and the demo
// printer answers for every element the files define.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "schema/definition_tree.h"
#include "schema/oid_array.h"
#include "schema/schema_table.h"

namespace orvalink {
namespace {

const std::string kMapsDir = ORVALINK_SOURCE_DIR "/maps";
const std::string kDemoRecording = ORVALINK_SOURCE_DIR "/tests/data/demo/harbor.snmprec";

constexpr int32_t kDeviceIndexId = 1051;  // hrDeviceIndex

bool IsValueKind(int32_t kind) { return kind >= kKindDynamic && kind <= kKindFixed; }

std::string Where(const SchemaTable& table, size_t i) {
  const DefinitionSource& source = table.SourceOf(i);
  return table.MapFiles()[source.file] + ":" + std::to_string(source.fileLine) + " " +
         table.At(i).name;
}

class DefaultMaps : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(table_.LoadSchema(kMapsDir));
    ASSERT_TRUE(BuildTree(table_, &root_));
  }

  // The index of the definition with id, or Count() when there is none.
  size_t IndexOf(int32_t id) const {
    for (size_t i = 0; i < table_.Count(); ++i) {
      if (table_.At(i).id == id) return i;
    }
    return table_.Count();
  }

  SchemaTable table_;
  DefinitionNode root_;
};

TEST_F(DefaultMaps, EveryLineLoadsWithKnownKeywordsAndItsOwnId) {
  std::map<int32_t, size_t> seen;
  for (size_t i = 0; i < table_.Count(); ++i) {
    const ElementDefinition& d = table_.At(i);
    EXPECT_EQ(table_.SourceOf(i).unknownKeywords, 0) << Where(table_, i);
    EXPECT_FALSE(d.id >= 995 && d.id <= 999) << Where(table_, i) << ": a settings id";
    auto [it, fresh] = seen.emplace(d.id, i);
    EXPECT_TRUE(fresh) << Where(table_, i) << ": id " << d.id << " also at "
                       << Where(table_, it->second);
    EXPECT_FALSE(d.oid.empty()) << Where(table_, i);
  }
  // The vendor files only hold their header until vendor subtrees are added.
  ASSERT_EQ(table_.MapFiles().size(), kMapFileNames.size());
  for (size_t i = 0; i < table_.Count(); ++i)
    EXPECT_LT(table_.SourceOf(i).file, 2u) << Where(table_, i);

  size_t device = IndexOf(kDeviceIndexId);
  ASSERT_LT(device, table_.Count());
  EXPECT_EQ(table_.At(device).name, "hrDeviceIndex");
  EXPECT_EQ(OidText(table_.At(device).oid), "1.3.6.1.2.1.25.3.2.1.1");
}

TEST_F(DefaultMaps, RootComesFirstAndHoldsTheGroupsAndTables) {
  ASSERT_NE(root_.definition(), nullptr);
  EXPECT_TRUE(root_.definition()->IsRootOid());
  EXPECT_EQ(root_.definition()->id, table_.At(0).id);
  size_t tables = 0;
  for (size_t c = 0; c < root_.ChildCount(); ++c) {
    const ElementDefinition& child = *root_.Child(c).definition();
    if (child.IsTable()) ++tables;
    if (child.kind == kKindRow) {
      // A group of scalars read with a get each.
      ASSERT_GT(root_.Child(c).ChildCount(), 0u) << child.name;
      for (size_t s = 0; s < root_.Child(c).ChildCount(); ++s) {
        const ElementDefinition& scalar = *root_.Child(c).Child(s).definition();
        EXPECT_TRUE(IsValueKind(scalar.kind)) << scalar.name;
        EXPECT_FALSE(scalar.InTable()) << scalar.name;
        EXPECT_EQ(scalar.oid[scalar.oid.count() - 1], 0u) << scalar.name << ": no instance 0";
      }
    }
  }
  EXPECT_EQ(tables, 21u);  // 5 of HOST-RESOURCES-MIB, 16 of Printer-MIB
}

TEST_F(DefaultMaps, EachTableHoldsOneRowOfColumnsReadByItsOwnWalk) {
  for (size_t c = 0; c < root_.ChildCount(); ++c) {
    const DefinitionNode& node = root_.Child(c);
    const ElementDefinition& table = *node.definition();
    if (!table.IsTable()) continue;
    SCOPED_TRACE(table.name);
    ASSERT_EQ(node.ChildCount(), 1u);
    const DefinitionNode& row = node.Child(0);
    EXPECT_EQ(row.definition()->kind, kKindRow);
    ASSERT_GT(row.ChildCount(), 0u);
    for (size_t k = 0; k < row.ChildCount(); ++k) {
      const ElementDefinition& column = *row.Child(k).definition();
      EXPECT_TRUE(IsValueKind(column.kind)) << column.name;
      EXPECT_EQ(row.Child(k).ChildCount(), 0u) << column.name;
      EXPECT_TRUE(column.IsAccessible()) << column.name;
      EXPECT_TRUE(column.InTable()) << column.name;
      EXPECT_TRUE(IsOidPrefix(row.definition()->oid, column.oid)) << column.name;
      EXPECT_EQ(column.oid.count(), row.definition()->oid.count() + 1) << column.name;
      const ElementDefinition* enclosing = table_.FindEnclosingTable(column.oid, kFirstWithOid);
      ASSERT_NE(enclosing, nullptr) << column.name;
      EXPECT_EQ(enclosing->id, table.id) << column.name;
    }
    // The index entries name loaded definitions; tables of the devices and of
    // the Printer-MIB are indexed by hrDeviceIndex first.
    ASSERT_GT(table.IndexCount(), 0);
    for (int i = 0; i < table.IndexCount(); ++i) {
      EXPECT_LT(IndexOf(table.IndexEntry(i)), table_.Count())
          << "index entry " << table.IndexEntry(i);
    }
    const OidArray hrDevice = {1, 3, 6, 1, 2, 1, 25, 3};
    const OidArray printerMib = {1, 3, 6, 1, 2, 1, 43};
    const OidArray storageRef = {1, 3, 6, 1, 2, 1, 43, 5, 2};
    bool byDevice = (IsOidPrefix(hrDevice, table.oid) || IsOidPrefix(printerMib, table.oid)) &&
                    !OidsEqual(storageRef, table.oid);
    EXPECT_EQ(table.IndexEntry(0) == kDeviceIndexId, byDevice);
  }
}

TEST_F(DefaultMaps, OnlyIndexObjectsThatCannotBeReadStayOutOfTheTree) {
  std::set<int32_t> inTree;
  std::vector<const DefinitionNode*> pending = {&root_};
  while (!pending.empty()) {
    const DefinitionNode* node = pending.back();
    pending.pop_back();
    inTree.insert(node->definition()->id);
    for (size_t c = 0; c < node->ChildCount(); ++c) pending.push_back(&node->Child(c));
  }
  for (size_t i = 0; i < table_.Count(); ++i) {
    const ElementDefinition& d = table_.At(i);
    if (inTree.count(d.id)) continue;
    EXPECT_TRUE(d.position.empty()) << Where(table_, i);
    EXPECT_TRUE(d.InTable() && !d.IsAccessible() && IsValueKind(d.kind)) << Where(table_, i);
  }
}

// Every element of the default maps has a value in the demo printer: a scalar
// at its instance, a column in at least one row.
TEST_F(DefaultMaps, DemoPrinterAnswersForEveryElement) {
  std::ifstream recording(kDemoRecording);
  ASSERT_TRUE(recording) << kDemoRecording;
  std::vector<OidArray> recorded;
  for (std::string line; std::getline(recording, line);) {
    OidArray oid;
    ASSERT_TRUE(ParseOid(line.substr(0, line.find('|')), &oid)) << line;
    recorded.push_back(oid);
  }
  ASSERT_FALSE(recorded.empty());
  for (size_t i = 0; i < table_.Count(); ++i) {
    const ElementDefinition& d = table_.At(i);
    if (!d.IsAccessible()) continue;
    bool answered = false;
    for (const OidArray& oid : recorded) {
      answered =
          d.InTable() ? IsOidPrefix(d.oid, oid) && !OidsEqual(d.oid, oid) : OidsEqual(d.oid, oid);
      if (answered) break;
    }
    EXPECT_TRUE(answered) << Where(table_, i) << " (" << OidText(d.oid) << ")";
  }
}

}  // namespace
}  // namespace orvalink
