// The standalone element: binding an id to its definition, the type that
// follows from the definition's kind, and the new, independent element
// objects its QueryInterface builds.
#include "element_fixture.h"

namespace elements_test {
namespace {

using host::ExpectInterface;
using host::ExpectNoInterface;
using host::ExpectRefCount;
using host::kJunkPointer;

using StandaloneTest = ElementTest;

// One element is bound to six ids in turn, so each pass also shows that a later put_ElementId
// replaces the binding before it.
TEST_F(StandaloneTest, TheKindOfTheDefinitionGivesTheType) {
  struct Case {
    INT id;
    DSE_ELEMENT_TYPE type;
  } cases[] = {
      {kRoot, DSE_COMPOSITE},        // root-OID
      {kGroup, DSE_COMPOSITE},       // row
      {kTrayTable, DSE_COLLECTION},  // table
      {kName, DSE_SCALAR},           // static
      {kCount, DSE_SCALAR},          // dynamic
      {kDate, DSE_SCALAR},           // fixed
  };
  auto element = NewStandalone();
  ASSERT_TRUE(element);
  for (const Case& c : cases) {
    ASSERT_EQ(element->put_ElementId(c.id), S_OK) << c.id;
    // Starts at a value outside the table above, so a call that returned S_OK without writing the
    // type would fail the comparison.
    DSE_ELEMENT_TYPE type = static_cast<DSE_ELEMENT_TYPE>(-1);
    EXPECT_EQ(element->get_ElementType(&type), S_OK);
    EXPECT_EQ(type, c.type) << c.id;
    EXPECT_EQ(IdOf(element.get()), c.id);
  }
}

TEST_F(StandaloneTest, AnUnknownIdKeepsTheBinding) {
  auto element = NewStandalone();
  EXPECT_EQ(IdOf(element.get()), 0);
  // S_FALSE is a success code to SUCCEEDED(), so a caller has to compare the result itself to
  // notice that the id was not found.
  EXPECT_EQ(element->put_ElementId(12345), S_FALSE);
  ASSERT_EQ(element->put_ElementId(kTrayTable), S_OK);
  EXPECT_EQ(element->put_ElementId(12345), S_FALSE);
  EXPECT_EQ(IdOf(element.get()), kTrayTable);
  // Seeded with a type other than the expected one: DSE_COLLECTION can only come from the call,
  // and shows that the refused 12345 left the type alone as well as the id.
  DSE_ELEMENT_TYPE type = DSE_SCALAR;
  element->get_ElementType(&type);
  EXPECT_EQ(type, DSE_COLLECTION);
  EXPECT_EQ(element->get_ElementType(nullptr), E_POINTER);
  EXPECT_EQ(element->get_ElementId(nullptr), E_POINTER);
}

TEST_F(StandaloneTest, EachQueryInterfaceBuildsAFreshElementThatOutlivesIt) {
  SKIP_WITHOUT_AGENT();
  auto element = NewStandalone();
  ASSERT_EQ(element->put_ElementId(kCount), S_OK);
  ComPtr<IDSE_SCALAR> first, second;
  ASSERT_EQ(element->QueryInterface(IID_IDSE_SCALAR, first.put_void()), S_OK);
  ASSERT_EQ(element->QueryInterface(IID_IDSE_SCALAR, second.put_void()), S_OK);
  // Both references are held during the comparison, so the second object cannot merely reuse the
  // address of a released first one.
  EXPECT_NE(first.get(), second.get());
  ExpectRefCount(first.get(), 1);
  ExpectRefCount(element.get(), 1);  // it keeps nothing of what it handed out
  // Releases the test's only reference to the standalone element. From here on the two scalars
  // have to work without it.
  element.reset();

  auto parent = Parent();
  for (IDSE_SCALAR* scalar : {first.get(), second.get()}) {
    EXPECT_EQ(IdOf(scalar), kCount);
    ASSERT_EQ(scalar->SetParent(parent->element()), S_OK);
    // A new callback for each scalar keeps the expected count at 1; one shared by both would stand
    // at 2 in the second pass.
    host::CompletionCallback callback;
    ASSERT_EQ(scalar->GetValue(&callback), S_OK);
    EXPECT_EQ(callback.count(), 1u);
    EXPECT_EQ(ValueOf(scalar).AsInt(), 42);
    // The element it handed out does not lead back to it.
    ExpectNoInterface(scalar, IID_IDSE_ELEMENT);
  }
}

TEST_F(StandaloneTest, GroupsAreBuiltWithTheirSubtree) {
  auto element = NewStandalone();
  ASSERT_EQ(element->put_ElementId(kTrayTable), S_OK);
  ComPtr<IDSE_COLLECTION> trays;
  ASSERT_EQ(element->QueryInterface(IID_IDSE_COLLECTION, trays.put_void()), S_OK);
  ComPtr<IDSE_EP_ITERATOR> rows;
  ASSERT_EQ(trays->get_ElementIterator(rows.put()), S_OK);
  EXPECT_EQ(IdOf(Find(rows.get(), kTrayLevel).get()), kTrayLevel);

  // Binds the same element again while trays and its iterator are still held.
  ASSERT_EQ(element->put_ElementId(kGroup), S_OK);
  ComPtr<IDSE_COMPOSITE> group;
  ASSERT_EQ(element->QueryInterface(IID_IDSE_COMPOSITE, group.put_void()), S_OK);
  ComPtr<IDSE_EP_ITERATOR> children;
  ASSERT_EQ(group->get_ElementIterator(children.put()), S_OK);
  // The comparison covers order as well as content. No SetParent has run on this group, so the
  // list holds its own five scalars and no settings elements such as 996.
  EXPECT_EQ(NextIds(children.get()),
            (std::vector<INT>{kTicks, kObject, kAddress, kCounter, kGauge}));
  // Built as a top-level element: no parent.
  IDSE_ELEMENT* parent = static_cast<IDSE_ELEMENT*>(kJunkPointer);
  // The pointer starts as junk, so the null checked next must have been written by the call.
  EXPECT_EQ(group->get_ElementParent(&parent), S_OK);
  EXPECT_EQ(parent, nullptr);
}

TEST_F(StandaloneTest, InterfacesAndOperationsItDoesNotCarry) {
  auto element = NewStandalone();
  // Without a definition only a scalar can be built.
  ExpectNoInterface(element.get(), IID_IDSE_COMPOSITE);
  ExpectNoInterface(element.get(), IID_IDSE_COLLECTION);
  ComPtr<IDSE_SCALAR> scalar;
  // Succeeds with no id bound, unlike the two requests above. The reference is dropped at once, as
  // only the result matters here.
  EXPECT_EQ(element->QueryInterface(IID_IDSE_SCALAR, scalar.put_void()), S_OK);
  scalar.reset();

  // COM identifies an object by its IUnknown pointer, so that query must give back the element
  // itself. IDSE_ELEMENT is also expected at this address, whereas IDSE_SCALAR yields a separate
  // object.
  EXPECT_EQ(ExpectInterface(element.get(), IID_IUnknown), static_cast<void*>(element.get()));
  EXPECT_EQ(ExpectInterface(element.get(), IID_IDSE_ELEMENT), static_cast<void*>(element.get()));
  for (const IID* iid : {&IID_IDSE_EP, &IID_IClassFactory, &IID_IDSE_EP_ITERATOR, &IID_IDSECallback,
                         &IID_IEnumVARIANT}) {
    ExpectNoInterface(element.get(), *iid);
  }

  host::CompletionCallback callback;
  auto parent = Parent();
  EXPECT_EQ(element->GetValue(&callback), E_NOTIMPL);
  EXPECT_EQ(element->SetValue(&callback), E_NOTIMPL);
  EXPECT_EQ(element->SetParent(parent->element()), E_NOTIMPL);
  // The refused GetValue and SetValue must not signal completion either, or a host would take the
  // operation as having run.
  EXPECT_EQ(callback.count(), 0u);
  INT value = -7;
  EXPECT_EQ(element->get_ElementCollectionID(&value), E_NOTIMPL);
  // Unlike the collection id, the refresh time is answered: value goes in as -7, so the 0 below
  // was written by this call.
  EXPECT_EQ(element->get_RefreshTime(&value), S_OK);
  EXPECT_EQ(value, 0);
  // Starts as an error state, so that NO_ERROR has to come from the call.
  DSE_ELEMENT_STATE state = DSE_ELEMENT_OP_GEN_ERROR;
  EXPECT_EQ(element->get_ElementState(&state), S_OK);
  EXPECT_EQ(state, DSE_ELEMENT_NO_ERROR);
  IDSE_ELEMENT* none = static_cast<IDSE_ELEMENT*>(kJunkPointer);
  EXPECT_EQ(element->get_ElementParent(&none), S_OK);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
}  // namespace elements_test
