// The objects a host gets from the module, through its exports only: the
// two class objects, the provider object, the schema's iterator, the three
// kinds of element and the standalone element. What each answers to
// QueryInterface (out pointers pre-filled with junk), the reference counts
// it hands out, aggregation refused, and the independence of the trees that
// GetSchema builds. Runs on tests/data/module/small; needs no agent.
#include <gtest/gtest.h>

#include <vector>

#include "host/com_expect.h"
#include "host/variant.h"
#include "module/module_fixture.h"
#include "platform/com_ptr.h"

namespace module_test {
namespace {

using host::ExpectInterface;
using host::ExpectNoInterface;
using host::ExpectRefCount;
using host::kJunkPointer;
using platform::ComPtr;

// Ids of tests/data/module/small.
constexpr INT kRootId = 1;
constexpr INT kNameId = 2;   // scalar, static
constexpr INT kGroupId = 3;  // composite (row)
constexpr INT kCountId = 4;  // scalar in the group, dynamic
constexpr INT kTableId = 5;  // collection
constexpr INT kAbsentId = 4242;

// Every interface identifier a host might ask an object of the module for.
const IID* const kAllInterfaces[] = {
    &IID_IUnknown,         &IID_IClassFactory, &IID_IEnumVARIANT, &IID_IDSE_EP,
    &IID_IDSE_EP_ITERATOR, &IID_IDSE_ELEMENT,  &IID_IDSE_SCALAR,  &IID_IDSE_COMPOSITE,
    &IID_IDSE_COLLECTION,  &IID_IDSECallback,  &IID_IDispatch,
};

// Checks that object answers exactly the interfaces in offered, each with
// object's own pointer (the iterator answers with its composite's), and
// refuses every other one with a null pointer.
template <class T>
void ExpectInterfaces(T* object, std::vector<const IID*> offered, void* identity,
                      std::source_location where = std::source_location::current()) {
  testing::ScopedTrace trace(where.file_name(), static_cast<int>(where.line()), "ExpectInterfaces");
  for (const IID* iid : kAllInterfaces) {
    bool expected = false;
    for (const IID* o : offered) expected = expected || IsEqualIID(*o, *iid);
    if (expected) {
      EXPECT_EQ(ExpectInterface(object, *iid, where), identity);
    } else {
      ExpectNoInterface(object, *iid, where);
    }
  }
}

// The next element of iterator, with the reference Next gave; empty at the end.
ComPtr<IUnknown> NextElement(IDSE_EP_ITERATOR* iterator) {
  VARIANT item;
  VariantInit(&item);
  EXPECT_EQ(iterator->Next(1, &item, nullptr), S_OK);
  if (V_VT(&item) != VT_UNKNOWN) return nullptr;
  return ComPtr<IUnknown>::Adopt(V_UNKNOWN(&item));  // takes over the VARIANT's reference
}

ComPtr<IDSE_ELEMENT> Find(IDSE_EP_ITERATOR* iterator, INT id) {
  ComPtr<IDSE_ELEMENT> element;
  EXPECT_EQ(iterator->FindElement(id, element.put()), S_OK);
  return element;
}

class ModuleInterfaces : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(module_.loaded()) << module_.error(); }
  void TearDown() override {
    // Every reference the test took is given back: nothing of the module lives.
    EXPECT_EQ(module_->CanUnloadNow(), S_OK);
  }

  LoadedModule module_{MapFolder("small")};
};

TEST_F(ModuleInterfaces, ClassObjects) {
  for (const CLSID* clsid : {&CLSID_DSE_Provider, &CLSID_DSE_SNMPElement}) {
    ComPtr<IClassFactory> factory = module_.ClassObject(*clsid);
    ASSERT_TRUE(factory);
    ExpectRefCount(factory.get(), 1);  // the caller holds the only reference
    ExpectInterfaces(factory.get(), {&IID_IUnknown, &IID_IClassFactory}, factory.get());

    // Aggregation is refused and nothing is made.
    IUnknown* outer = factory.get();
    void* object = kJunkPointer;
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
    // An interface the new object lacks: the object is destroyed at once.
    object = kJunkPointer;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(module_->CanUnloadNow(), S_OK);
  }
}

TEST_F(ModuleInterfaces, ProviderObject) {
  ComPtr<IDSE_EP> provider = module_.CreateProvider();
  ASSERT_TRUE(provider);
  ExpectRefCount(provider.get(), 1);
  ExpectInterfaces(provider.get(), {&IID_IUnknown, &IID_IDSE_EP}, provider.get());
  EXPECT_EQ(provider->GetSchema(nullptr), E_POINTER);
}

TEST_F(ModuleInterfaces, SchemaIteratorAndElements) {
  ComPtr<IDSE_EP_ITERATOR> schema = module_.Schema();
  ASSERT_TRUE(schema);
  ExpectRefCount(schema.get(), 1);
  // The iterator is the top composite's second interface: QueryInterface
  // leads to the composite, never back to an iterator.
  ComPtr<IDSE_COMPOSITE> top = schema.As<IDSE_COMPOSITE>(IID_IDSE_COMPOSITE);
  ASSERT_TRUE(top);
  ExpectInterfaces(schema.get(), {&IID_IUnknown, &IID_IDSE_COMPOSITE}, top.get());
  INT id = 0;
  EXPECT_EQ(top->get_ElementId(&id), S_OK);
  EXPECT_EQ(id, kRootId);
  ExpectRefCount(top.get(), 2);  // the iterator's reference and ours

  // The children in tree order: a scalar, a composite, a collection.
  ComPtr<IUnknown> name = NextElement(schema.get());
  ComPtr<IUnknown> group = NextElement(schema.get());
  ComPtr<IUnknown> table = NextElement(schema.get());
  EXPECT_FALSE(NextElement(schema.get()));
  ASSERT_TRUE(name && group && table);
  // A child counts the references on it and on the elements above it.
  ExpectRefCount(name.get(), 3);
  ExpectInterfaces(name.get(), {&IID_IUnknown, &IID_IDSE_SCALAR}, name.get());
  ExpectInterfaces(group.get(), {&IID_IUnknown, &IID_IDSE_COMPOSITE}, group.get());
  ExpectInterfaces(table.get(), {&IID_IUnknown, &IID_IDSE_COLLECTION}, table.get());

  // Inner iterators and what FindElement hands out answer the same way.
  ComPtr<IDSE_EP_ITERATOR> rows;
  ASSERT_EQ(
      static_cast<IDSE_COLLECTION*>(static_cast<IDSE_ELEMENT*>(static_cast<void*>(table.get())))
          ->get_ElementIterator(rows.put()),
      S_OK);
  ExpectInterfaces(rows.get(), {&IID_IUnknown, &IID_IDSE_COLLECTION}, table.get());
  ComPtr<IDSE_ELEMENT> count = Find(schema.get(), kCountId);
  ASSERT_TRUE(count);
  ExpectInterfaces(count.get(), {&IID_IUnknown, &IID_IDSE_SCALAR}, count.get());
  IDSE_ELEMENT* none = static_cast<IDSE_ELEMENT*>(kJunkPointer);
  EXPECT_EQ(schema->FindElement(kGroupId, &none), S_FALSE);  // scalars only
  EXPECT_EQ(none, nullptr);

  // The tree outlives its iterator while an element of it is held; the
  // group above the scalar counts until it is released too.
  top.reset();
  schema.reset();
  name.reset();
  table.reset();
  rows.reset();
  ExpectRefCount(count.get(), 2);
  group.reset();
  ExpectRefCount(count.get(), 1);
  EXPECT_EQ(count->get_ElementId(&id), S_OK);
  EXPECT_EQ(id, kCountId);
  EXPECT_EQ(module_->CanUnloadNow(), S_FALSE);
}

TEST_F(ModuleInterfaces, EachGetSchemaBuildsAnIndependentTreeThatOutlivesTheProvider) {
  ComPtr<IDSE_EP> provider = module_.CreateProvider();
  ASSERT_TRUE(provider);
  ComPtr<IDSE_EP_ITERATOR> first, second;
  ASSERT_EQ(provider->GetSchema(first.put()), S_OK);
  ASSERT_EQ(provider->GetSchema(second.put()), S_OK);
  provider.reset();
  EXPECT_NE(first.get(), second.get());

  ComPtr<IDSE_ELEMENT> nameInFirst = Find(first.get(), kNameId);
  ComPtr<IDSE_ELEMENT> nameInSecond = Find(second.get(), kNameId);
  ASSERT_TRUE(nameInFirst && nameInSecond);
  EXPECT_NE(nameInFirst.get(), nameInSecond.get());
  // A value put into one tree is not seen in the other.
  auto* scalarInFirst = static_cast<IDSE_SCALAR*>(nameInFirst.get());
  auto* scalarInSecond = static_cast<IDSE_SCALAR*>(nameInSecond.get());
  host::Variant text("put into the first tree");
  ASSERT_EQ(scalarInFirst->put_ElementValue(text.get()), S_OK);
  host::Variant read;
  EXPECT_EQ(scalarInSecond->get_ElementValue(read.get()), S_OK);
  EXPECT_TRUE(read.empty());
  nameInSecond.reset();

  // Releasing one tree leaves the other whole.
  nameInFirst.reset();
  first.reset();
  EXPECT_EQ(second->Reset(), S_OK);
  EXPECT_TRUE(NextElement(second.get()));
  EXPECT_TRUE(Find(second.get(), kCountId));
}

TEST_F(ModuleInterfaces, StandaloneElement) {
  ComPtr<IDSE_EP> provider = module_.CreateProvider();  // serves the element class
  ComPtr<IDSE_ELEMENT> element;
  ASSERT_EQ(module_->CreateElement(element.put()), S_OK);
  ExpectRefCount(element.get(), 1);
  // Without a definition there is no group to build.
  ExpectNoInterface(element.get(), IID_IDSE_COMPOSITE);
  ExpectNoInterface(element.get(), IID_IDSE_COLLECTION);

  struct Case {
    INT id;
    DSE_ELEMENT_TYPE type;
    const IID& kind;
  } const cases[] = {
      {kRootId, DSE_COMPOSITE, IID_IDSE_COMPOSITE},   // root-OID
      {kNameId, DSE_SCALAR, IID_IDSE_SCALAR},         // static
      {kGroupId, DSE_COMPOSITE, IID_IDSE_COMPOSITE},  // row
      {kCountId, DSE_SCALAR, IID_IDSE_SCALAR},        // dynamic
      {kTableId, DSE_COLLECTION, IID_IDSE_COLLECTION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_EQ(element->put_ElementId(c.id), S_OK);
    DSE_ELEMENT_TYPE type = static_cast<DSE_ELEMENT_TYPE>(-1);
    EXPECT_EQ(element->get_ElementType(&type), S_OK);
    EXPECT_EQ(type, c.type);
    // The standalone element is itself only as IUnknown and IDSE_ELEMENT;
    // asked for its kind's interface it builds a new object each time.
    EXPECT_EQ(ExpectInterface(element.get(), IID_IUnknown), element.get());
    EXPECT_EQ(ExpectInterface(element.get(), IID_IDSE_ELEMENT), element.get());
    for (const IID* refused : {&IID_IDSE_EP, &IID_IClassFactory, &IID_IDSE_EP_ITERATOR,
                               &IID_IDSECallback, &IID_IEnumVARIANT}) {
      ExpectNoInterface(element.get(), *refused);
    }
    ComPtr<IUnknown> one = element.As<IUnknown>(c.kind);
    ComPtr<IUnknown> two = element.As<IUnknown>(c.kind);
    ASSERT_TRUE(one && two);
    EXPECT_NE(one.get(), two.get());
    EXPECT_NE(one.get(), static_cast<IUnknown*>(element.get()));
    ExpectRefCount(one.get(), 1);
  }

  // An id that no definition bears changes nothing.
  EXPECT_EQ(element->put_ElementId(kAbsentId), S_FALSE);
  INT id = 0;
  EXPECT_EQ(element->get_ElementId(&id), S_OK);
  EXPECT_EQ(id, kTableId);

  // What it made outlives it.
  ASSERT_EQ(element->put_ElementId(kNameId), S_OK);
  ComPtr<IDSE_SCALAR> scalar = element.As<IDSE_SCALAR>(IID_IDSE_SCALAR);
  element.reset();
  ASSERT_TRUE(scalar);
  EXPECT_EQ(scalar->get_ElementId(&id), S_OK);
  EXPECT_EQ(id, kNameId);
}

}  // namespace
}  // namespace module_test
