// Collections as a host walks them, from a recording whose tables give the
// layouts that matter: one group of three rows, one column missing (trays,
// one index entry); two groups of three rows and two (pairs, two index
// entries); rows whose first index is 2 in a table of one index entry
// (late). The row's scalars read the record of the row the shared cursor
// stands on.
#include <map>

#include "element_fixture.h"
#include "table_read.h"

namespace elements_test {
namespace {

using host::kJunkPointer;

class CollectionTest : public ElementTest {
 protected:
  // The collection with the given id below the schema's top, read once
  // through the top composite's settings parent.
  ComPtr<IDSE_COLLECTION> ReadCollection(INT id) {
    schema_ = Schema();
    parent_ = Parent();
    EXPECT_EQ(Top(schema_)->SetParent(parent_->element()), S_OK);
    ComPtr<IDSE_COLLECTION> collection = TopCollection(schema_.get(), id);
    if (!collection) return collection;
    host::CompletionCallback callback;
    EXPECT_EQ(collection->GetValue(&callback), S_OK);
    EXPECT_EQ(callback.count(), 1u);
    EXPECT_EQ(callback.last(), static_cast<IDSE_ELEMENT*>(collection.get()));
    return collection;
  }

  static ComPtr<IDSE_EP_ITERATOR> Rows(IDSE_COLLECTION* collection) {
    ComPtr<IDSE_EP_ITERATOR> rows;
    EXPECT_EQ(collection->get_ElementIterator(rows.put()), S_OK);
    return rows;
  }

  // What each Next hands out, as text: "C" the collection (a group marker),
  // the value of column `column` for the row ("-" when it reads VT_EMPTY),
  // "." for VT_EMPTY.
  static std::vector<std::string> Walk(IDSE_COLLECTION* collection, INT column, int steps) {
    auto scalar = Find(Rows(collection).get(), column);
    return NextSteps(collection, static_cast<size_t>(steps),
                     [&](bool marker) { return marker ? std::string("C") : Cell(scalar.get()); });
  }

  static std::string Cell(IDSE_SCALAR* scalar) {
    Variant value = ValueOf(scalar);
    if (value.empty()) return "-";
    if (auto number = value.AsInt()) return std::to_string(*number);
    return value.AsText().value_or("?");
  }

  static INT RowCount(IDSE_COLLECTION* collection) {
    INT count = -7;
    EXPECT_EQ(collection->get_ElementRowCount(&count), S_OK);
    return count;
  }

  void TearDown() override {
    schema_.reset();
    parent_.reset();
    ElementTest::TearDown();
  }

  ComPtr<IDSE_EP_ITERATOR> schema_;
  ComPtr<host::SettingsParent> parent_;
};

TEST_F(CollectionTest, OneListOfRowsStartsAgainAfterItsEnd) {
  SKIP_WITHOUT_AGENT();
  auto trays = ReadCollection(kTrayTable);
  ASSERT_TRUE(trays);
  EXPECT_EQ(RowCount(trays.get()), 3);
  Rows(trays.get())->Reset();
  EXPECT_EQ(Walk(trays.get(), kTrayName, 5),
            (std::vector<std::string>{"Tray 1", "Tray 2", "Tray 3", ".", "Tray 1"}));
  Rows(trays.get())->Reset();
  EXPECT_EQ(Walk(trays.get(), kTrayLevel, 3), (std::vector<std::string>{"100", "-2", "-3"}));
  // The last column, which the device does not have, reads empty on every
  // row rather than hiding them.
  Rows(trays.get())->Reset();
  EXPECT_EQ(Walk(trays.get(), kTrayNote, 4), (std::vector<std::string>{"-", "-", "-", "."}));
}

// Each group has its own number of rows: no padding row after the shorter
// one. Reset goes back before the first group, so a second pass sees every
// group again.
TEST_F(CollectionTest, GroupsOfTheirOwnLengthAndResetBackToTheFirst) {
  SKIP_WITHOUT_AGENT();
  auto pairs = ReadCollection(kPairTable);
  ASSERT_TRUE(pairs);
  EXPECT_EQ(RowCount(pairs.get()), 5);
  // While a marker is out, its group's first row is current.
  const std::vector<std::string> pass{"C", "12", "13", ".", "C", "22", ".", ".", "."};
  EXPECT_EQ(Walk(pairs.get(), kPairLevel, 9), pass);
  Rows(pairs.get())->Reset();
  EXPECT_EQ(Walk(pairs.get(), kPairLevel, 9), pass);
}

TEST_F(CollectionTest, SkipSetsAnAbsolutePlaceAcrossGroups) {
  SKIP_WITHOUT_AGENT();
  auto pairs = ReadCollection(kPairTable);
  ASSERT_TRUE(pairs);
  auto rows = Rows(pairs.get());
  auto level = Find(rows.get(), kPairLevel);
  struct Case {
    ULONG skip;
    std::string cell;  // read at the place Skip set
    std::string next;  // read after one Next from there
  } cases[] = {
      {1, "12", "13"},                   // group 1, row 2
      {3, "21", "22"},                   // the first row of group 2
      {4, "22", "."},                    // its last row: the next Next is the end
      {0, "11", "12"}, {300, "-", "."},  // past the last row: nothing
  };
  for (const Case& c : cases) {
    ASSERT_EQ(rows->Skip(c.skip), S_OK);
    EXPECT_EQ(Cell(level.get()), c.cell) << "skip " << c.skip;
    Variant v;
    rows->Next(1, v.put(), nullptr);
    EXPECT_EQ(v.empty() ? "." : Cell(level.get()), c.next) << "skip " << c.skip;
  }
  // A write on no row is refused.
  rows->Skip(300);
  Variant five(5);
  EXPECT_EQ(level->put_ElementValue(five.get()), E_INVALIDARG);
}

// A table of one index entry is one group whatever its first index: rows
// 2.1 and 2.2 are its two rows.
TEST_F(CollectionTest, OneIndexEntryIsOneGroupWhateverTheFirstIndex) {
  SKIP_WITHOUT_AGENT();
  auto late = ReadCollection(kLateTable);
  ASSERT_TRUE(late);
  EXPECT_EQ(RowCount(late.get()), 2);
  EXPECT_EQ(Walk(late.get(), kLateLevel, 4), (std::vector<std::string>{"21", "22", ".", "21"}));
}

TEST_F(CollectionTest, AColumnHeldByTheHostOutlivesItsTable) {
  SKIP_WITHOUT_AGENT();
  auto trays = ReadCollection(kTrayTable);
  ASSERT_TRUE(trays);
  auto rows = Rows(trays.get());
  rows->Skip(1);
  auto name = Find(rows.get(), kTrayName);
  rows.reset();
  trays.reset();
  schema_.reset();
  parent_.reset();
  // The element keeps its settings and the cursor where the table left it.
  EXPECT_EQ(Cell(name.get()), "Tray 2");
  host::CompletionCallback callback;
  ASSERT_EQ(name->GetValue(&callback), S_OK);
  EXPECT_EQ(callback.count(), 1u);
  EXPECT_EQ(Cell(name.get()), "Tray 2");
  ComPtr<IDSE_ELEMENT> parent;
  EXPECT_EQ(name->get_ElementParent(parent.put()), S_OK);
  EXPECT_FALSE(parent);  // its owner is gone
}

TEST_F(CollectionTest, BeforeTheFirstReadOneEmptyRow) {
  auto schema = Schema();
  auto trays = TopCollection(schema.get(), kTrayTable);
  EXPECT_EQ(RowCount(trays.get()), 1);
  EXPECT_EQ(Walk(trays.get(), kTrayName, 2), (std::vector<std::string>{"-", "."}));
}

TEST_F(CollectionTest, IdsIndexFlagAndSearch) {
  auto schema = Schema();
  std::map<INT, ComPtr<IDSE_COLLECTION>> tables;
  for (Variant v; schema->Next(1, v.put(), nullptr) == S_OK && !v.empty();) {
    DSE_ELEMENT_TYPE type = DSE_SCALAR;
    ElementIn(v)->get_ElementType(&type);
    if (type == DSE_COLLECTION) {
      tables[IdOf(ElementIn(v))] =
          ComPtr<IDSE_COLLECTION>::Retain(static_cast<IDSE_COLLECTION*>(ElementIn(v)));
    }
  }
  ASSERT_EQ(tables.size(), 4u);
  // Index entries (21), (1051, 31), (7, -1, 1051): only a counted 1051 counts.
  struct Case {
    INT id;
    INT hasIndex1051;
    INT column;  // a scalar of its row; 0 for none
  } cases[] = {{kTrayTable, 0, kTrayName},
               {kPairTable, 1, kPairLevel},
               {kLateTable, 0, kLateLevel},
               {kBareTable, 0, 0}};
  for (const Case& c : cases) {
    IDSE_COLLECTION* table = tables[c.id].get();
    INT value = -7;
    EXPECT_EQ(table->get_ElementHasIndex1051(&value), S_OK);
    EXPECT_EQ(value, c.hasIndex1051) << c.id;
    EXPECT_EQ(table->get_ElementCollectionID(&value), S_OK);
    EXPECT_EQ(value, c.id);
    auto rows = Rows(table);
    IDSE_ELEMENT* found = static_cast<IDSE_ELEMENT*>(kJunkPointer);
    // The row composite itself is never found, only its scalars.
    EXPECT_EQ(rows->FindElement(c.id + 1, &found), S_FALSE) << c.id;
    EXPECT_EQ(found, nullptr);
    if (c.column != 0) {
      auto column = Find(rows.get(), c.column);
      EXPECT_EQ(column->get_ElementCollectionID(&value), S_OK);
      EXPECT_EQ(value, c.id);
    }
  }
  EXPECT_EQ(tables[kTrayTable]->get_ElementRowCount(nullptr), E_POINTER);
}

}  // namespace
}  // namespace elements_test
