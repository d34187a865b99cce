// The module as COM finds it: registered (into a registry of the test's own
// on the POSIX stand-in, into Wine's on Windows), created by ProgID through
// the COM runtime, and unloaded by CoFreeUnusedLibraries once
// DllCanUnloadNow lets it go.
#include <gtest/gtest.h>

#include <string>

#include "contract/dse_interfaces.h"
#include "module/module_fixture.h"
#include "module/test_registry.h"
#include "platform/com_ptr.h"
#include "platform/comhost.h"

namespace module_test {
namespace {

using platform::ComPtr;

// An id of tests/data/module/small.
constexpr INT kNameId = 2;

TEST(ModuleRegistration, ARegisteredCopyIsCreatedByProgIDAndUnloadedWhenUnused) {
  TestRegistry registry;  // first: the module registers into it
  LoadedModule module(MapFolder("small"));
  ASSERT_TRUE(module.loaded()) << module.error();
  ASSERT_EQ(module->RegisterServer(), S_OK);
  ExpectRegisteredServer(CLSID_DSE_Provider, module.path());
  ExpectRegisteredServer(CLSID_DSE_SNMPElement, module.path());
  module.Unload();  // from now on only COM holds it
  ASSERT_FALSE(module.StillMapped());

  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  {
    CLSID clsid = GUID_NULL;
    ASSERT_EQ(CLSIDFromProgID(OLESTR("Orvalink.DSE_Provider"), &clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_DSE_Provider));
    ComPtr<IDSE_EP> provider;
    ASSERT_EQ(
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDSE_EP, provider.put_void()),
        S_OK);
    ComPtr<IDSE_EP_ITERATOR> schema;
    EXPECT_EQ(provider->GetSchema(schema.put()), S_OK);  // the map files beside the copy

    // The element class of the same instance, served since a provider class
    // object was made there, finds the same schema.
    ASSERT_EQ(CLSIDFromProgID(OLESTR("Orvalink.DSE_SNMPElement.1"), &clsid), S_OK);
    ComPtr<IDSE_ELEMENT> element;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDSE_ELEMENT,
                               element.put_void()),
              S_OK);
    EXPECT_EQ(element->put_ElementId(kNameId), S_OK);

    provider.reset();
    element.reset();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(module.StillMapped());  // the schema's tree is alive
    schema.reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(module.StillMapped());
  }
  CoUninitialize();

  // Unregistering takes both classes away.
  std::unique_ptr<host::ProviderModule> again = host::ProviderModule::Load(module.path());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->UnregisterServer(), S_OK);
  CLSID clsid = GUID_NULL;
  EXPECT_EQ(CLSIDFromProgID(OLESTR("Orvalink.DSE_Provider"), &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromProgID(OLESTR("Orvalink.DSE_SNMPElement"), &clsid), CO_E_CLASSSTRING);
}

}  // namespace
}  // namespace module_test
