// The module's class-object rules and its unload answer, seen through its
// exports: what loading starts, when the engine starts, which class objects
// are served and when, what missing map files do, and when DllCanUnloadNow
// lets the module go. Each test loads a copy of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "host/com_expect.h"
#include "module/module_fixture.h"
#include "platform/com_ptr.h"

namespace module_test {
namespace {

using host::kJunkPointer;
using platform::ComPtr;

// Ids of tests/data/module/small.
constexpr INT kNameId = 2;

// A class identifier nobody serves.
const CLSID kUnknownClass = {0x0badc1a5, 0x0001, 0x0002, {0, 1, 2, 3, 4, 5, 6, 7}};

TEST(ClassObjects, NeitherLoadingNorTheEnginesStartStartsAThread) {
  const int before = ThreadCount();
  ASSERT_GT(before, 0);
  {
    LoadedModule module(MapFolder("small"));
    ASSERT_TRUE(module.loaded()) << module.error();
    ExpectThreadsBackTo(before);
    EXPECT_EQ(module->CanUnloadNow(), S_OK);
  }
  ExpectThreadsBackTo(before);

  LoadedModule module(MapFolder("small"));
  ASSERT_TRUE(module.loaded()) << module.error();
  ComPtr<IClassFactory> first = module.ClassObject(CLSID_DSE_Provider);
  // The engine's worker runs only while requests are queued.
  ExpectThreadsBackTo(before);
  ComPtr<IClassFactory> second = module.ClassObject(CLSID_DSE_Provider);
  EXPECT_NE(first.get(), second.get());  // a new class object each time
  first.reset();
  second.reset();
  module.Unload();
  EXPECT_FALSE(module.StillMapped());
  ExpectThreadsBackTo(before);
}

TEST(ClassObjects, TheUnloadAnswerStopsNothingAndTheModuleGoesOnServing) {
  LoadedModule module(MapFolder("small"));
  ASSERT_TRUE(module.loaded()) << module.error();
  {
    ComPtr<IDSE_EP_ITERATOR> schema = module.Schema();
    ASSERT_TRUE(schema);
    EXPECT_EQ(module->CanUnloadNow(), S_FALSE);  // the tree is alive
  }
  EXPECT_EQ(module->CanUnloadNow(), S_OK);
  // A host that keeps the module after all is served as before.
  {
    ComPtr<IDSE_EP_ITERATOR> schema = module.Schema();
    ASSERT_TRUE(schema);
    ComPtr<IDSE_ELEMENT> name;
    EXPECT_EQ(schema->FindElement(kNameId, name.put()), S_OK);
  }
  EXPECT_EQ(module->CanUnloadNow(), S_OK);
  module.Unload();
  EXPECT_FALSE(module.StillMapped());
}

TEST(ClassObjects, TheElementClassIsServedOnlyOnceAProviderClassObjectWasMade) {
  LoadedModule module(MapFolder("small"));
  ASSERT_TRUE(module.loaded()) << module.error();
  void* object = kJunkPointer;
  EXPECT_EQ(module.RawGetClassObject(CLSID_DSE_SNMPElement, IID_IClassFactory, &object), E_FAIL);
  EXPECT_EQ(object, nullptr);

  module.ClassObject(CLSID_DSE_Provider).reset();  // made and released at once
  ComPtr<IClassFactory> elements = module.ClassObject(CLSID_DSE_SNMPElement);
  ASSERT_TRUE(elements);
  ComPtr<IDSE_ELEMENT> element;
  ASSERT_EQ(elements->CreateInstance(nullptr, IID_IDSE_ELEMENT, element.put_void()), S_OK);
  EXPECT_EQ(element->put_ElementId(kNameId), S_OK);
  DSE_ELEMENT_TYPE type = DSE_COLLECTION;
  EXPECT_EQ(element->get_ElementType(&type), S_OK);
  EXPECT_EQ(type, DSE_SCALAR);
}

TEST(ClassObjects, MissingMapFilesFailTheFirstRequestOnlyAndLeaveNoSchema) {
  const int before = ThreadCount();
  LoadedModule module("");  // no map file beside the module
  ASSERT_TRUE(module.loaded()) << module.error();
  void* object = kJunkPointer;
  EXPECT_EQ(module.RawGetClassObject(CLSID_DSE_Provider, IID_IClassFactory, &object), E_FAIL);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(ThreadCount(), before);  // no worker for a failed start

  // The start is not tried again: later requests are served.
  ComPtr<IDSE_EP> provider = module.CreateProvider();
  ASSERT_TRUE(provider);
  IDSE_EP_ITERATOR* schema = reinterpret_cast<IDSE_EP_ITERATOR*>(kJunkPointer);
  EXPECT_EQ(provider->GetSchema(&schema), E_FAIL);
  EXPECT_EQ(schema, nullptr);
  EXPECT_EQ(ThreadCount(), before);

  // Standalone elements are made, but no id is found.
  ComPtr<IDSE_ELEMENT> element;
  ASSERT_EQ(module->CreateElement(element.put()), S_OK);
  EXPECT_EQ(element->put_ElementId(kNameId), S_FALSE);
}

TEST(ClassObjects, RequestsTheModuleDoesNotServe) {
  LoadedModule module(MapFolder("small"));
  ASSERT_TRUE(module.loaded()) << module.error();
  struct Case {
    const char* what;
    const CLSID& clsid;
    const IID& iid;
    HRESULT expected;
  } const cases[] = {
      {"unknown class", kUnknownClass, IID_IClassFactory, E_FAIL},
      {"null class", GUID_NULL, IID_IClassFactory, E_FAIL},
      {"an interface id as class", IID_IDSE_EP, IID_IUnknown, E_FAIL},
      {"provider class, not a factory interface", CLSID_DSE_Provider, IID_IDSE_EP, E_NOINTERFACE},
      {"element class, not a factory interface", CLSID_DSE_SNMPElement, IID_IDSE_ELEMENT,
       E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    void* object = kJunkPointer;
    EXPECT_EQ(module.RawGetClassObject(c.clsid, c.iid, &object), c.expected);
    EXPECT_EQ(object, nullptr);
  }
  EXPECT_EQ(module.RawGetClassObject(CLSID_DSE_Provider, IID_IClassFactory, nullptr), E_POINTER);
  // A class object asked for as IUnknown is one all the same.
  ComPtr<IUnknown> unknown;
  ASSERT_EQ(module->GetClassObject(CLSID_DSE_Provider, IID_IUnknown, unknown.put_void()), S_OK);
  host::ExpectInterface(unknown.get(), IID_IClassFactory);
  host::ExpectRefCount(unknown.get(), 1);
}

TEST(ClassObjects, TheModuleMayUnloadOnlyWithoutLocksAndLiveObjects) {
  LoadedModule module(MapFolder("small"));
  ASSERT_TRUE(module.loaded()) << module.error();
  ComPtr<IClassFactory> providers = module.ClassObject(CLSID_DSE_Provider);
  ComPtr<IClassFactory> elements = module.ClassObject(CLSID_DSE_SNMPElement);
  ASSERT_TRUE(providers && elements);
  EXPECT_EQ(module->CanUnloadNow(), S_OK);  // class objects do not count

  // Locks: two taken through one factory, given back through the other.
  EXPECT_EQ(providers->LockServer(TRUE), S_OK);
  EXPECT_EQ(providers->LockServer(TRUE), S_OK);
  EXPECT_EQ(elements->LockServer(FALSE), S_OK);
  EXPECT_EQ(module->CanUnloadNow(), S_FALSE);
  EXPECT_EQ(elements->LockServer(FALSE), S_OK);
  EXPECT_EQ(module->CanUnloadNow(), S_OK);

  // Each kind of live object holds the module.
  ComPtr<IDSE_EP> provider;
  ASSERT_EQ(providers->CreateInstance(nullptr, IID_IDSE_EP, provider.put_void()), S_OK);
  EXPECT_EQ(module->CanUnloadNow(), S_FALSE);
  ComPtr<IDSE_EP_ITERATOR> schema;
  ASSERT_EQ(provider->GetSchema(schema.put()), S_OK);
  provider.reset();
  EXPECT_EQ(module->CanUnloadNow(), S_FALSE);  // the tree lives on
  VARIANT first;
  VariantInit(&first);
  ASSERT_EQ(schema->Next(1, &first, nullptr), S_OK);
  ASSERT_EQ(V_VT(&first), VT_UNKNOWN);
  schema.reset();
  EXPECT_EQ(module->CanUnloadNow(), S_FALSE);  // an element of it is still held
  VariantClear(&first);
  EXPECT_EQ(module->CanUnloadNow(), S_OK);

  ComPtr<IDSE_ELEMENT> standalone;
  ASSERT_EQ(elements->CreateInstance(nullptr, IID_IDSE_ELEMENT, standalone.put_void()), S_OK);
  ASSERT_EQ(standalone->put_ElementId(kNameId), S_OK);
  ComPtr<IDSE_SCALAR> scalar = standalone.As<IDSE_SCALAR>(IID_IDSE_SCALAR);
  ASSERT_TRUE(scalar);
  standalone.reset();
  EXPECT_EQ(module->CanUnloadNow(), S_FALSE);  // the scalar it made
  scalar.reset();
  EXPECT_EQ(module->CanUnloadNow(), S_OK);
}

TEST(ClassObjectsDeathTest, AProcessEndingWithTheEngineStartedEnds) {
  LoadedModule module(MapFolder("small"));
  ASSERT_TRUE(module.loaded()) << module.error();
  // The module is never unloaded: its detach runs at process exit.
  EXPECT_EXIT(
      {
        module.ClassObject(CLSID_DSE_Provider).reset();  // starts the engine
        std::exit(3);
      },
      testing::ExitedWithCode(3), "");
}

TEST(ClassObjects, TheTypeLibraryIsResourceTypelibOne) {
  LoadedModule module(MapFolder("small"));
  ASSERT_TRUE(module.loaded()) << module.error();
  HRSRC resource = FindResourceA(module.handle(), MAKEINTRESOURCEA(1), "TYPELIB");
  ASSERT_NE(resource, nullptr);
  const DWORD size = SizeofResource(module.handle(), resource);
  const void* data = LockResource(LoadResource(module.handle(), resource));
  ASSERT_NE(data, nullptr);
  // widl writes the MSFT format of OLE Automation type libraries.
  ASSERT_GT(size, 4u);
  EXPECT_EQ(std::memcmp(data, "MSFT", 4), 0);
  EXPECT_EQ(FindResourceA(module.handle(), MAKEINTRESOURCEA(2), "TYPELIB"), nullptr);
}

}  // namespace
}  // namespace module_test
