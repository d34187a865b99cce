/*
 * Checks how definitions nest into a tree, how ids are found in it, and that copies stand apart
 * from it. Most tests fill a SchemaTable from short rows, run BuildTree and compare the result
 * with a compact text from Shape. The lookup tests concentrate on ids borne by several nodes and
 * on changes made after the index exists. Trees built by hand with AddChild cover the child
 * cursor.
 */
#include "schema/definition_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schema/schema_table.h"
#include "schema/test_lines.h"

namespace orvalink {
namespace {

using test::Definition;

// The tree as text: each node's id, its children in parentheses.
std::string Shape(const DefinitionNode& node) {
  // A node without a definition prints as "?"; a root 1 whose child 2 has a child 3 prints as
  // "1(2(3))".
  std::string text = node.definition() ? std::to_string(node.definition()->id) : "?";
  if (node.ChildCount() == 0) return text;
  text += '(';
  for (size_t i = 0; i < node.ChildCount(); ++i) {
    if (i > 0) text += ' ';
    // Parent links are checked on the way down, so each comparison of shapes covers them too.
    EXPECT_EQ(node.Child(i).parent(), &node);
    text += Shape(node.Child(i));
  }
  return text + ')';
}

// One row of a test schema. The object OID is left out because Fill gives all rows the same one;
// nesting depends on position alone.
struct Entry {
  int32_t id;
  const char* position;
  int32_t kind;
};

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this function, and
// the caller goes on.
void Fill(SchemaTable* table, const std::vector<Entry>& entries) {
  for (const Entry& e : entries) {
    ASSERT_TRUE(
        table->Add(Definition(e.id, "1.3.6.1.4.1.2", e.position, kAccessNotAccessible, e.kind)));
  }
}

constexpr int32_t kRoot = kKindRootOid, kScalar = kKindStatic, kTable = kKindTable;

// In the jump case, 3 sits at level 5 directly under 2. Then 4, at level 3, climbs past 3 and
// stops at 2, which makes them siblings: 1(2(3 4) 5). Where a later definition has the root's
// level or a lower one, the climb ends at the root for want of a parent, and the definition
// becomes the root's child.
TEST(BuildTreeTest, ShapesFromThePositionLevels) {
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    std::string shape;
  } cases[] = {
      {"levels",
       {{1, "1", kRoot},
        {2, "1.1", kScalar},
        {3, "1.1.1", kScalar},
        {4, "1.2", kScalar},
        {5, "1.2.1", kScalar},
        {6, "1.2.2", kScalar},
        {7, "1.3", kScalar}},
       "1(2(3) 4(5 6) 7)"},
      {"the root's level again",
       {{1, "1", kRoot},
        {2, "1.1", kScalar},
        {3, "1.3", kScalar},
        {4, "1", kScalar},
        {5, "1.1", kScalar}},
       "1(2 3 4(5))"},
      {"a jump of several levels",
       {{1, "1", kRoot},
        {2, "1.1", kScalar},
        {3, "1.1.1.1.1", kScalar},
        {4, "1.1.1", kScalar},
        {5, "1.2", kScalar}},
       "1(2(3 4) 5)"},
      {"component values do not matter, only their count",
       {{1, "9", kRoot}, {2, "7.7", kScalar}, {3, "1.2.3", kScalar}},
       "1(2(3))"},
      {"empty positions take no place",
       {{1, "1", kRoot}, {2, "1.1", kScalar}, {3, "", kScalar}, {4, "1.1.1", kScalar}},
       "1(2(4))"},
      {"no root-OID: the first definition is the root",
       {{1, "1.1", kScalar}, {2, "1.2", kScalar}, {3, "1.2.1", kTable}},
       "1(2(3))"},
      {"definitions before the root are left out",
       {{10, "1.1", kScalar}, {11, "1.2", kTable}, {1, "1", kRoot}, {2, "1.1", kScalar}},
       "1(2)"},
      {"a deep root takes whatever climbs up to it",
       {{1, "1.1.1", kRoot}, {2, "1.1", kScalar}, {3, "1.1.1.1", kScalar}, {4, "1", kScalar}},
       "1(2(3) 4)"},
      {"the root's definition is taken whatever its position",
       {{1, "", kRoot}, {2, "1", kScalar}, {3, "1.1", kScalar}},
       "1(2(3))"},
      {"a later root-OID is an ordinary node",
       {{1, "1", kRoot}, {2, "1.1", kRoot}, {3, "1.1.1", kScalar}},
       "1(2(3))"},
  };
  for (const Case& c : cases) {
    SchemaTable table;
    Fill(&table, c.entries);
    DefinitionNode root;
    ASSERT_TRUE(BuildTree(table, &root)) << c.what;
    EXPECT_EQ(Shape(root), c.shape) << c.what;
    EXPECT_EQ(root.parent(), nullptr);
    // The count includes definitions that got no node, such as those with an empty position or
    // ahead of the root-OID.
    EXPECT_EQ(table.Count(), c.entries.size()) << c.what << ": the table keeps every definition";
  }
}

// BuildTree returns before it fills anything, and FindDefinition then refuses a root without a
// definition, whatever id is asked for.
TEST(BuildTreeTest, AnEmptySchemaLeavesTheRootEmpty) {
  SchemaTable table;
  DefinitionNode root;
  EXPECT_FALSE(BuildTree(table, &root));
  EXPECT_EQ(root.definition(), nullptr);
  std::unique_ptr<DefinitionNode> copy;
  EXPECT_FALSE(FindDefinition(root, 1, &copy));
}

TEST(BuildTreeTest, FromTheFixtureMapFiles) {
  SchemaTable table;
  ASSERT_TRUE(table.LoadSchema(ORVALINK_SOURCE_DIR "/tests/data/maps/loads"));
  DefinitionNode root;
  ASSERT_TRUE(BuildTree(table, &root));
  // 60 has an empty position.
  EXPECT_EQ(Shape(root), "1(10 11 20(21(22 23)) 30(31(32 33)) 40(41 42) 50 61)");
  // The tree holds copies: the in-table flag and instance came along.
  const DefinitionNode* level = root.FindById(33);
  ASSERT_NE(level, nullptr);
  // In the pre-order printed above, 33 is the eleventh node, hence index 10 in the table. A
  // different address shows that the tree does not share the table's definition.
  EXPECT_NE(level->definition(), &table.At(10));
  EXPECT_TRUE(level->definition()->InTable());
}

TEST(DefinitionNodeTest, ChildCursor) {
  DefinitionNode root;
  ElementDefinition d;
  EXPECT_EQ(root.FirstChild(), nullptr);
  EXPECT_EQ(root.NextChild(), nullptr);
  // One object serves for both children because AddChild stores a copy; changing the id afterwards
  // does not reach the first child.
  d.id = 2;
  const DefinitionNode* first = root.AddChild(d);
  d.id = 3;
  const DefinitionNode* second = root.AddChild(d);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(root.FirstChild(), first);
  EXPECT_EQ(root.NextChild(), second);
  EXPECT_EQ(root.NextChild(), nullptr);
  // A second call past the end must stay null and not run on or wrap around.
  EXPECT_EQ(root.NextChild(), nullptr);
  EXPECT_EQ(root.FirstChild(), first);  // starts over
  // Each node has its own cursor, so asking a child does not disturb the root's walk.
  EXPECT_EQ(first->FirstChild(), nullptr);
  EXPECT_EQ(first->parent(), &root);
}

// Gives each test a fresh tree 1(2(5) 3(5 4)), in which id 5 occurs twice. The root is held by
// pointer so that a test can destroy the tree while its copies live on.
class FindDefinitionTest : public testing::Test {
 protected:
  void SetUp() override {
    Fill(&table_, {{1, "1", kRoot},
                   {2, "1.1", kScalar},
                   {5, "1.1.1", kScalar},
                   {3, "1.2", kScalar},
                   {5, "1.2.1", kScalar},
                   {4, "1.2.2", kScalar}});
    // A fatal failure in SetUp keeps the test body from running on an incomplete tree.
    ASSERT_TRUE(BuildTree(table_, root_.get()));
  }
  SchemaTable table_;
  std::unique_ptr<DefinitionNode> root_ = std::make_unique<DefinitionNode>();
};

// The bearers of 5 lie at 1.1.1 and 1.2.1, so the position tells which one was copied. Node 2
// comes before node 3, which makes 1.1.1 the first.
TEST_F(FindDefinitionTest, DuplicateIdsGiveTheFirstInPreOrder) {
  std::unique_ptr<DefinitionNode> copy;
  ASSERT_TRUE(FindDefinition(*root_, 5, &copy));
  EXPECT_EQ(OidText(copy->definition()->position), "1.1.1");
}

TEST_F(FindDefinitionTest, ALeafComesAloneAndIsIndependent) {
  std::unique_ptr<DefinitionNode> copy;
  ASSERT_TRUE(FindDefinition(*root_, 4, &copy));
  EXPECT_EQ(copy->parent(), nullptr);
  EXPECT_EQ(copy->ChildCount(), 0u);
  EXPECT_NE(copy->definition(), root_->FindById(4)->definition());
  // Destroying the copy and then printing the original would expose a definition or node owned by
  // both.
  copy.reset();
  EXPECT_EQ(Shape(*root_), "1(2(5) 3(5 4))");
}

// FindById on a built root answers from an index of ids; these are the trees
// where an index that kept the wrong bearer, or forgot one, would show.
TEST(FindByIdTest, TheFirstBearerInPreOrder) {
  // Hides the outer Entry and adds a tag, since nodes with equal ids cannot be told apart by id.
  struct Entry {
    int32_t id;
    const char* position;
    int32_t kind;
    const char* tag;
  };
  // The first case separates pre-order from a search level by level: the latter would reach the
  // shallow 7 at 1.2 before the deep one under 2.
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    int32_t id;
    const char* found;  // the tag of the node found, "" for none
  } cases[] = {
      {"a deep first bearer before a shallow one",
       {{1, "1", kRoot, "root"},
        {2, "1.1", kScalar, ""},
        {7, "1.1.1.1", kScalar, "deep"},
        {7, "1.2", kScalar, "shallow"}},
       7,
       "deep"},
      {"the root bears the id of a later node",
       {{1, "1", kRoot, "root"}, {1, "1.1", kScalar, "child"}},
       1,
       "root"},
      {"an id borne only before the root-OID",
       {{9, "1.1", kScalar, "outside"}, {1, "1", kRoot, "root"}, {2, "1.1", kScalar, ""}},
       9,
       ""},
      {"an id borne before the root-OID and in the tree",
       {{9, "1.1", kScalar, "outside"}, {1, "1", kRoot, "root"}, {9, "1.1", kScalar, "inside"}},
       9,
       "inside"},
      {"an id borne first without a position",
       {{1, "1", kRoot, "root"}, {5, "", kScalar, "nowhere"}, {5, "1.1", kScalar, "placed"}},
       5,
       "placed"},
      {"an id borne only without a position",
       {{1, "1", kRoot, "root"}, {5, "", kScalar, "nowhere"}},
       5,
       ""},
  };
  for (const Case& c : cases) {
    SchemaTable table;
    for (const Entry& e : c.entries) {
      std::unique_ptr<ElementDefinition> d =
          Definition(e.id, "1.3.6.1.4.1.2", e.position, kAccessNotAccessible, e.kind);
      // The tag travels in name, a field that Copy carries into the tree.
      d->name = e.tag;
      ASSERT_TRUE(table.Add(std::move(d)));
    }
    DefinitionNode root;
    ASSERT_TRUE(BuildTree(table, &root)) << c.what;
    const DefinitionNode* found = root.FindById(c.id);
    // No row bearing a searched id has an empty tag, so an expected "" is met by a null result and
    // not by a wrong bearer.
    EXPECT_EQ(found != nullptr ? found->definition()->name : "", c.found) << c.what;
  }
}

TEST(FindByIdTest, ChangingTheTreeAfterwardsIsSeen) {
  // Each change on a fresh 1(2(5) 3(4)). The tree hands out its nodes const;
  // they are its own to change.
  auto built = [](SchemaTable* table, DefinitionNode* root) {
    Fill(table, {{1, "1", kRoot},
                 {2, "1.1", kScalar},
                 {5, "1.1.1", kScalar},
                 {3, "1.2", kScalar},
                 {4, "1.2.1", kScalar}});
    return BuildTree(*table, root);
  };
  ElementDefinition d;
  {
    SchemaTable table;
    DefinitionNode root;
    ASSERT_TRUE(built(&table, &root));
    // The new 4 goes under node 5, giving the pre-order 1, 2, 5, 4, 3, 4. The index lies on the
    // root, two levels above node 5, so the drop must climb the whole path; a leftover index would
    // still return the old 4.
    d.id = 4;
    const DefinitionNode* added = const_cast<DefinitionNode&>(root.Child(0).Child(0)).AddChild(d);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(root.FindById(4), added)
        << "a bearer added deep down, before the old one in pre-order";
  }
  {
    SchemaTable table;
    DefinitionNode root;
    ASSERT_TRUE(built(&table, &root));
    d.id = 8;
    // Replacing 3 by 8 tests both directions: the old id must vanish and the new one must be
    // found.
    ASSERT_TRUE(const_cast<DefinitionNode&>(root.Child(1)).SetDefinition(d));
    EXPECT_EQ(root.FindById(3), nullptr) << "an id replaced";
    EXPECT_EQ(root.FindById(8), &root.Child(1));
  }
}

TEST_F(FindDefinitionTest, AnUnknownIdLeavesTheCallersPointer) {
  // Starting from a non-null pointer makes any write show, even one that only clears it.
  auto sentinel = std::make_unique<DefinitionNode>();
  DefinitionNode* before = sentinel.get();
  EXPECT_FALSE(FindDefinition(*root_, 99, &sentinel));
  EXPECT_EQ(sentinel.get(), before);
}

TEST_F(FindDefinitionTest, ASubtreeCopyOutlivesTheTree) {
  std::unique_ptr<DefinitionNode> copy;
  ASSERT_TRUE(FindDefinition(*root_, 3, &copy));
  std::unique_ptr<DefinitionNode> whole = root_->CopySubtree();
  ASSERT_NE(whole, nullptr);
  // Both copies are read only after the original is gone, so a definition, child or parent link
  // still pointing into it would be dangling here.
  root_.reset();
  EXPECT_EQ(Shape(*copy), "3(5 4)");
  EXPECT_EQ(copy->parent(), nullptr);
  EXPECT_EQ(Shape(*whole), "1(2(5) 3(5 4))");
  // The copied subtree has no index, so this lookup exercises the walk through the children.
  EXPECT_EQ(copy->FindById(4)->definition()->id, 4);
}

}  // namespace
}  // namespace orvalink
