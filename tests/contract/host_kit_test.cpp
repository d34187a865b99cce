// The host kit: Variant's ownership and text conversion, CompletionCallback's
// records, and SettingsParent answering every call the module makes on a
// settings parent. ComPtr is tested with the platform, in
// tests/platform/com_object_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/com_expect.h"
#include "host/completion_callback.h"
#include "host/element_walk.h"
#include "host/provider_module.h"
#include "host/settings_parent.h"
#include "host/variant.h"
#include "platform/com_ptr.h"

namespace host {

using platform::ComPtr;
namespace {

TEST(Variant, HoldsIntegersAndText) {
  EXPECT_TRUE(Variant().empty());
  EXPECT_TRUE(Variant(static_cast<const char*>(nullptr)).empty());
  EXPECT_EQ(Variant(int32_t{-7}).vt(), VT_I4);
  EXPECT_EQ(Variant(int32_t{-7}).AsInt(), -7);
  EXPECT_EQ(Variant("7").AsInt(), std::nullopt);
  EXPECT_EQ(Variant(int32_t{7}).AsText(), std::nullopt);

  struct Case {
    const char* utf8;
    std::u16string utf16;
    const char* back;  // the UTF-8 read back
  };
  const Case cases[] = {
      {"", u"", ""},
      {"harbor", u"harbor", "harbor"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC",
       u"Gr\u00FC\u00DFe \u20AC",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC"},
      {"\xF0\x9F\x96\xA8", u"\U0001F5A8", "\xF0\x9F\x96\xA8"},  // beyond the BMP
      {"a\xFFz", u"a\uFFFDz", "a\xEF\xBF\xBDz"},                // invalid byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    Variant text(c.utf8);
    ASSERT_EQ(text.vt(), VT_BSTR);
    BSTR bstr = V_BSTR(text.get());
    ASSERT_EQ(SysStringLen(bstr), c.utf16.size());
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(bstr), SysStringLen(bstr)), c.utf16);
    EXPECT_EQ(text.AsText(), c.back);
  }
}

TEST(Variant, CopiesOwnTheirValueAndMovesEmptyTheSource) {
  Variant original("10.0.0.5");
  Variant copy(original);
  EXPECT_NE(V_BSTR(copy.get()), V_BSTR(original.get()));
  EXPECT_EQ(copy.AsText(), "10.0.0.5");
  Variant moved(std::move(original));
  EXPECT_TRUE(original.empty());
  EXPECT_EQ(moved.AsText(), "10.0.0.5");
  copy = Variant(int32_t{3});
  EXPECT_EQ(copy.AsInt(), 3);
  copy = copy;
  EXPECT_EQ(copy.AsInt(), 3);

  // An interface pointer is shared with a reference per Variant.
  // CompletionCallback does not free itself, so its count stays observable.
  CompletionCallback object;
  {
    Variant unknown;
    V_VT(unknown.get()) = VT_UNKNOWN;
    V_UNKNOWN(unknown.get()) = ComPtr<IUnknown>::Retain(&object).detach();
    Variant second(unknown);
    EXPECT_EQ(second.AsUnknown(), static_cast<IUnknown*>(&object));
    EXPECT_EQ(object.references(), 2);
    second.put();
    EXPECT_EQ(object.references(), 1);
  }
  EXPECT_EQ(object.references(), 0);
}

TEST(CompletionCallback, RecordsEachCompleteAndRunsTheHandlerInside) {
  auto address = SettingsParent::CreateSetting(kSettingDeviceAddressId, Variant("10.0.0.5"));
  std::vector<std::string> seen;
  CompletionCallback callback([&](IDSE_ELEMENT* element) {
    Variant value;
    static_cast<IDSE_SCALAR*>(element)->get_ElementValue(value.get());
    seen.push_back(value.AsText().value_or("?"));
  });
  EXPECT_EQ(callback.last(), nullptr);
  EXPECT_EQ(address->GetValue(&callback), S_OK);
  EXPECT_EQ(address->SetValue(&callback), S_OK);
  EXPECT_EQ(callback.count(), 2u);
  EXPECT_EQ(callback.last(), address.get());
  EXPECT_EQ(seen, (std::vector<std::string>{"10.0.0.5", "10.0.0.5"}));

  ExpectInterface(&callback, IID_IDSECallback);
  ExpectNoInterface(&callback, IID_IDSE_ELEMENT);
  EXPECT_EQ(callback.references(), 0);
  callback.Release();
  EXPECT_TRUE(callback.overReleased());
}

// The ids of the elements an iterator hands out, in order.
std::vector<INT> ChildIds(IDSE_EP_ITERATOR* iterator) {
  std::vector<INT> ids;
  for (const ComPtr<IDSE_ELEMENT>& element : AllElements(iterator)) {
    INT id = -1;
    element->get_ElementId(&id);
    ids.push_back(id);
  }
  return ids;
}

ComPtr<IDSE_EP_ITERATOR> ParentIterator(SettingsParent* parent) {
  return IteratorOf(parent->element());
}

TEST(SettingsParent, HoldsTheSettingsGivenInOrder) {
  auto parent = SettingsParent::Create({.address = "127.0.0.1:1161",
                                        .readCommunity = "public",
                                        .writeCommunity = "private",
                                        .timeout = 50,
                                        .retries = 1});
  ASSERT_TRUE(parent);
  EXPECT_EQ(ChildIds(ParentIterator(parent.get()).get()),
            (std::vector<INT>{999, 996, 995, 997, 998}));
  EXPECT_EQ(parent->ReadSetting(999).AsText(), "127.0.0.1:1161");
  EXPECT_EQ(parent->ReadSetting(996).AsText(), "public");
  EXPECT_EQ(parent->ReadSetting(995).AsText(), "private");
  EXPECT_EQ(parent->ReadSetting(997).AsInt(), 50);
  EXPECT_EQ(parent->ReadSetting(998).AsInt(), 1);

  auto onlyAddress = SettingsParent::Create({.address = "10.0.0.5"});
  EXPECT_EQ(ChildIds(ParentIterator(onlyAddress.get()).get()), std::vector<INT>{999});
  EXPECT_TRUE(onlyAddress->ReadSetting(996).empty());
  EXPECT_EQ(SettingsParent::Create()->ChildCount(), 0u);
}

// What the module does with a settings parent, through the interfaces only:
// check the type, find 999 and read it, find the other four, and append its
// own settings elements when they are missing.
TEST(SettingsParent, AnswersTheModulesSettingsCalls) {
  auto parent = SettingsParent::Create({.address = "10.0.0.5"});
  IDSE_ELEMENT* given = parent->element();

  DSE_ELEMENT_TYPE type = DSE_SCALAR;
  EXPECT_EQ(given->get_ElementType(&type), S_OK);
  EXPECT_EQ(type, DSE_COMPOSITE);
  ComPtr<IDSE_COMPOSITE> composite =
      ComPtr<IDSE_ELEMENT>::Retain(given).As<IDSE_COMPOSITE>(IID_IDSE_COMPOSITE);
  ASSERT_EQ(composite.get(), static_cast<IDSE_COMPOSITE*>(given));
  ComPtr<IDSE_EP_ITERATOR> iterator;
  ASSERT_EQ(composite->get_ElementIterator(iterator.put()), S_OK);

  ComPtr<IDSE_ELEMENT> found;
  ASSERT_EQ(iterator->FindElement(999, found.put()), S_OK);
  Variant address;
  EXPECT_EQ(static_cast<IDSE_SCALAR*>(found.get())->get_ElementValue(address.get()), S_OK);
  EXPECT_EQ(address.AsText(), "10.0.0.5");

  void* missing = kJunkPointer;
  EXPECT_EQ(iterator->FindElement(996, reinterpret_cast<IDSE_ELEMENT**>(&missing)), S_FALSE);
  EXPECT_EQ(missing, nullptr);

  // The module's own settings elements, appended in the order 996, 995, 997, 998.
  const INT ids[] = {996, 995, 997, 998};
  for (INT id : ids) {
    ComPtr<IDSE_SCALAR> element = SettingsParent::CreateSetting(0, Variant());
    element->put_ElementId(id);
    Variant value(id == 996 || id == 995 ? Variant("harbor")
                                         : Variant(int32_t{id == 997 ? 100 : 2}));
    element->put_ElementValue(value.get());
    EXPECT_EQ(composite->AddElement(element.get()), S_OK);
    ExpectRefCount(element.get(), 2);  // ours and the parent's
  }
  EXPECT_EQ(ChildIds(iterator.get()), (std::vector<INT>{999, 996, 995, 997, 998}));
  EXPECT_EQ(parent->ReadSetting(995).AsText(), "harbor");
  EXPECT_EQ(parent->ReadSetting(997).AsInt(), 100);

  // The host changes a setting; the module reads the new value.
  EXPECT_TRUE(parent->WriteSetting(996, Variant("private")));
  EXPECT_EQ(parent->ChildCount(), 5u);
  EXPECT_EQ(parent->ReadSetting(996).AsText(), "private");
}

TEST(SettingsParent, FindElementSearchesDepthFirstAndFindsTheFirst) {
  auto inner = SettingsParent::Create({.readCommunity = "inner"});
  auto parent = SettingsParent::Create({.address = "10.0.0.5"});
  ASSERT_EQ(parent->AddElement(inner->element()), S_OK);
  ExpectRefCount(inner->element(), 2);
  ASSERT_EQ(parent->AddElement(SettingsParent::CreateSetting(996, Variant("outer")).get()), S_OK);

  EXPECT_EQ(parent->ReadSetting(996).AsText(), "inner");
  EXPECT_TRUE(parent->WriteSetting(998, Variant(int32_t{4})));  // absent: appended
  EXPECT_EQ(parent->ChildCount(), 4u);
  EXPECT_EQ(parent->ReadSetting(998).AsInt(), 4);

  // A composite's own id is never matched.
  inner->put_ElementId(777);
  ComPtr<IDSE_ELEMENT> found;
  EXPECT_EQ(parent->FindElement(777, found.put()), S_FALSE);
  EXPECT_FALSE(found);

  parent.reset();  // releases its children
  ExpectRefCount(inner->element(), 1);
}

TEST(SettingsParent, IteratesLikeAnEnumerator) {
  auto parent =
      SettingsParent::Create({.address = "a", .readCommunity = "b", .writeCommunity = "c"});
  IDSE_EP_ITERATOR* iterator = parent.get();

  VARIANT two[2];
  ULONG fetched = 99;
  EXPECT_EQ(iterator->Skip(1), S_OK);
  EXPECT_EQ(iterator->Next(2, two, &fetched), S_OK);
  EXPECT_EQ(fetched, 2u);
  INT id = 0;
  static_cast<IDSE_ELEMENT*>(V_UNKNOWN(&two[1]))->get_ElementId(&id);
  EXPECT_EQ(id, 995);
  VariantClear(&two[0]);
  VariantClear(&two[1]);

  EXPECT_EQ(iterator->Next(2, two, &fetched), S_FALSE);  // the end: VT_EMPTY, not junk
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(V_VT(&two[0]), VT_EMPTY);
  EXPECT_EQ(iterator->Skip(1), S_FALSE);
  EXPECT_EQ(iterator->Reset(), S_OK);
  EXPECT_EQ(iterator->Skip(4), S_FALSE);

  void* clone = kJunkPointer;
  EXPECT_EQ(iterator->Clone(reinterpret_cast<IEnumVARIANT**>(&clone)), E_NOTIMPL);
  EXPECT_EQ(clone, nullptr);
  ExpectRefCount(parent->element(), 1);  // every child handed out was given back
}

TEST(SettingsParent, AnswersItsInterfacesWithOneIdentity) {
  auto parent = SettingsParent::Create({.address = "a"});
  IDSE_COMPOSITE* composite = parent.get();
  IDSE_EP_ITERATOR* iterator = parent.get();
  for (IUnknown* from : {static_cast<IUnknown*>(composite), static_cast<IUnknown*>(iterator)}) {
    EXPECT_EQ(ExpectInterface(from, IID_IUnknown), composite);
    EXPECT_EQ(ExpectInterface(from, IID_IDSE_ELEMENT), composite);
    EXPECT_EQ(ExpectInterface(from, IID_IDSE_COMPOSITE), composite);
    EXPECT_EQ(ExpectInterface(from, IID_IEnumVARIANT), iterator);
    EXPECT_EQ(ExpectInterface(from, IID_IDSE_EP_ITERATOR), iterator);
    ExpectNoInterface(from, IID_IDSE_SCALAR);
    ExpectNoInterface(from, IID_IDSE_COLLECTION);
    ExpectNoInterface(from, IID_IDSECallback);
  }
  ExpectRefCount(composite, 1);

  IDSE_ELEMENT* setting = parent->ChildAt(0);
  EXPECT_EQ(ExpectInterface(setting, IID_IDSE_SCALAR), setting);
  EXPECT_EQ(ExpectInterface(setting, IID_IDSE_ELEMENT), setting);
  ExpectNoInterface(setting, IID_IDSE_COMPOSITE);
  ExpectNoInterface(setting, IID_IEnumVARIANT);
}

TEST(SettingsParent, ReportsAsAHostSideComposite) {
  auto parent = SettingsParent::Create();
  IDSE_ELEMENT* element = parent->element();
  INT value = -5;
  EXPECT_EQ(element->get_RefreshTime(&value), S_OK);
  EXPECT_EQ(value, 100000);
  ASSERT_TRUE(parent->WriteSetting(999, Variant("a")));
  EXPECT_EQ(element->get_RefreshTime(&value), S_OK);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(element->get_ElementCollectionID(&value), S_OK);
  EXPECT_EQ(value, -1);
  EXPECT_EQ(parent->ChildAt(0)->get_ElementCollectionID(&value), E_FAIL);
  EXPECT_EQ(element->SetParent(element), E_NOTIMPL);
  EXPECT_EQ(parent->AddElement(nullptr), E_POINTER);
  EXPECT_EQ(parent->AddElement(element), E_INVALIDARG);

  CompletionCallback callback;
  EXPECT_EQ(element->GetValue(&callback), S_OK);
  EXPECT_EQ(callback.completed(), std::vector<IDSE_ELEMENT*>{element});
  EXPECT_EQ(element->GetValue(nullptr), S_OK);

  // Null out pointers.
  EXPECT_EQ(element->get_ElementParent(nullptr), E_POINTER);
  EXPECT_EQ(element->get_ElementType(nullptr), E_POINTER);
  EXPECT_EQ(element->get_ElementId(nullptr), E_POINTER);
  EXPECT_EQ(parent->get_ElementIterator(nullptr), E_POINTER);
  EXPECT_EQ(parent->FindElement(999, nullptr), E_POINTER);
  auto* setting = static_cast<IDSE_SCALAR*>(parent->ChildAt(0));
  EXPECT_EQ(setting->get_ElementValue(nullptr), E_POINTER);
  EXPECT_EQ(setting->put_ElementValue(nullptr), E_POINTER);
}

TEST(ProviderModule, RefusesWhatIsNoProviderModule) {
  std::string error;
  EXPECT_EQ(ProviderModule::Load("no-such-module.so", &error), nullptr);
  EXPECT_NE(error.find("cannot load no-such-module.so"), std::string::npos) << error;
  // A module without the COM exports.
  EXPECT_EQ(ProviderModule::Load(CONTRACT_PROBE_MODULE, &error), nullptr);
  EXPECT_NE(error.find("does not export DllGetClassObject"), std::string::npos) << error;
}

// The built provider module with a provider object created from it; the test
// releases everything it got from the module, and TearDown checks that the
// module then answers that it can be unloaded.
class WithProvider : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    module_ = ProviderModule::Load(PROVIDER_MODULE, &error);
    ASSERT_NE(module_, nullptr) << error;
    ASSERT_EQ(module_->CreateProvider(provider_.put()), S_OK);
    ASSERT_TRUE(provider_);
  }
  void TearDown() override {
    provider_.reset();
    if (module_) {
      EXPECT_EQ(module_->CanUnloadNow(), S_OK);
    }
  }

  std::unique_ptr<ProviderModule> module_;
  ComPtr<IDSE_EP> provider_;
};

TEST_F(WithProvider, CreatesObjectsThroughTheExports) {
  ExpectRefCount(provider_.get(), 1);
  EXPECT_EQ(module_->CanUnloadNow(), S_FALSE);  // an object is alive
  ComPtr<IDSE_ELEMENT> element;
  EXPECT_EQ(module_->CreateElement(element.put()), S_OK);
  EXPECT_TRUE(element);
  void* junk = kJunkPointer;
  EXPECT_TRUE(
      FAILED(module_->GetClassObject(IID_IDSE_EP, IID_IClassFactory, &junk)));  // no such class
  EXPECT_EQ(junk, nullptr);
}

// The module's own settings logic against SettingsParent: SetParent on the
// schema's top composite reads 999 and appends the four missing settings.
TEST_F(WithProvider, ConfiguresTheSchemaFromASettingsParent) {
  ComPtr<IDSE_EP_ITERATOR> schema;
  ASSERT_EQ(provider_->GetSchema(schema.put()), S_OK);
  // The iterator's IUnknown is the top composite's primary interface.
  ComPtr<IUnknown> top = schema.As<IUnknown>(IID_IUnknown);
  ASSERT_TRUE(top);
  auto* element = static_cast<IDSE_ELEMENT*>(top.get());

  auto empty = SettingsParent::Create();
  EXPECT_EQ(element->SetParent(empty->element()), E_FAIL);  // no device address
  EXPECT_EQ(empty->ChildCount(), 0u);

  // Declared after the schema, so it goes first; it holds module objects
  // once the module has added its settings, and goes before the module.
  auto parent = SettingsParent::Create({.address = "10.0.0.5"});
  EXPECT_EQ(element->SetParent(parent->element()), S_OK);
  EXPECT_EQ(ChildIds(ParentIterator(parent.get()).get()),
            (std::vector<INT>{999, 996, 995, 997, 998}));
  EXPECT_EQ(parent->ReadSetting(996).AsText(), "harbor");
  EXPECT_EQ(parent->ReadSetting(995).AsText(), "harbor");
  EXPECT_EQ(parent->ReadSetting(997).AsInt(), 100);
  EXPECT_EQ(parent->ReadSetting(998).AsInt(), 2);
  ExpectRefCount(parent->element(), 1);  // the module kept no reference
}

// The walk helpers over the module's own elements, whose primary interface
// is the element and which refuse QueryInterface for IDSE_ELEMENT.
TEST_F(WithProvider, WalksTheSchema) {
  ComPtr<IDSE_EP_ITERATOR> schema;
  ASSERT_EQ(provider_->GetSchema(schema.put()), S_OK);
  std::vector<ComPtr<IDSE_ELEMENT>> top = AllElements(schema.get());
  ASSERT_FALSE(top.empty());
  size_t reachedBelow = 0;
  for (const ComPtr<IDSE_ELEMENT>& element : top) {
    std::optional<DSE_ELEMENT_TYPE> type = TypeOf(element.get());
    ASSERT_TRUE(type.has_value());
    ComPtr<IDSE_EP_ITERATOR> below = IteratorOf(element.get());
    EXPECT_EQ(bool(below), *type != DSE_SCALAR);
    if (below) reachedBelow += AllElements(below.get()).size();
  }
  EXPECT_GT(reachedBelow, 0u) << "no element below the top level of the default schema";
  EXPECT_TRUE(RemainingElements(schema.get()).empty());  // the walk left it at the end
  EXPECT_FALSE(IteratorOf(nullptr));
}

}  // namespace
}  // namespace host
