// Tests of the element type rules: the node an id is bound to and the type a
// child is built as. (The type of each kind is checked through the module's
// standalone element, tests/elements/standalone_test.cpp.)
#include "elements/element_type.h"

#include <gtest/gtest.h>

#include "schema/definition_tree.h"
#include "schema/element_definition.h"

namespace orvalink {
namespace {

ElementDefinition Definition(int32_t id, int32_t kind) {
  ElementDefinition definition;
  definition.id = id;
  definition.kind = kind;
  return definition;
}

// A tree in which id 5 is borne twice: first by a table, later by a scalar.
class TwiceBorneId : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.SetDefinition(Definition(1, kKindRootOid)));
    table_ = root_.AddChild(Definition(5, kKindTable));
    ASSERT_NE(table_, nullptr);
    ASSERT_NE(table_->AddChild(Definition(6, kKindRow)), nullptr);
    later_ = root_.AddChild(Definition(5, kKindDynamic));
    ASSERT_NE(later_, nullptr);
    ASSERT_TRUE(own_.SetDefinition(Definition(7, kKindRow)));
  }

  DefinitionNode root_;
  DefinitionNode* table_ = nullptr;
  DefinitionNode* later_ = nullptr;
  DefinitionNode own_;  // an id the tree does not hold
};

TEST_F(TwiceBorneId, TheFirstBearerIsBound) {
  EXPECT_EQ(BoundNode(root_, 5), table_);
  EXPECT_EQ(BoundNode(root_, 7), nullptr);
  DefinitionNode unbuilt;  // a tree that was never built binds nothing
  EXPECT_EQ(BoundNode(unbuilt, 0), nullptr);
}

TEST_F(TwiceBorneId, AChildIsBuiltAsTheFirstBearerOfItsId) {
  DSE_ELEMENT_TYPE type = DSE_SCALAR;
  ASSERT_TRUE(ChildType(&root_, *later_, &type));
  EXPECT_EQ(type, DSE_COLLECTION);  // not its own kind
  // Without a tree, or with one that lacks the id, the child's own kind.
  ASSERT_TRUE(ChildType(nullptr, *later_, &type));
  EXPECT_EQ(type, DSE_SCALAR);
  ASSERT_TRUE(ChildType(&root_, own_, &type));
  EXPECT_EQ(type, DSE_COMPOSITE);

  DefinitionNode empty;
  type = DSE_COMPOSITE;
  EXPECT_FALSE(ChildType(&root_, empty, &type));
  EXPECT_EQ(type, DSE_COMPOSITE);
}

}  // namespace
}  // namespace orvalink
