// Registration as a host meets it: a module registers itself, and COM then
// finds it by ProgID, loads it, creates its objects and unloads it once it
// says it may. The COM runtime is the stand-in's on POSIX, Wine's real one
// (ole32, its registry) in the Windows build.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "contract/dse_interfaces.h"
#include "platform/comhost.h"
#include "platform/module.h"
#include "registered_module.h"
#include "registry/class_registration.h"
#include "test_server.h"

namespace {

// The module's path as registered: its full path, symbolic links resolved.
std::string FullPath(const char* path) { return std::filesystem::canonical(path).string(); }

// Whether a and b name one file (on Windows a path may be spelt in more
// than one way: with either separator, any case).
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code failure;
  return std::filesystem::equivalent(a, b, failure);
}

bool Loaded(const std::string& path) { return GetModuleHandleA(path.c_str()) != nullptr; }

// Creates an object of the test server by ProgID and returns the path of
// the module that made it.
std::string CreateAndAskServer(const OLECHAR* progId, ITestObject** object) {
  CLSID clsid = GUID_NULL;
  EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, kTestServerClsid));
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, kTestObjectIid,
                             reinterpret_cast<void**>(object)),
            S_OK);
  if (!*object) return "";
  char path[4096] = "";
  EXPECT_EQ((*object)->GetServerPath(path, sizeof path), S_OK);
  return path;
}

class Registration : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(Registration, AServerFoundByProgIDIsLoadedOnceAndUnloadedWhenUnused) {
  const std::string server = FullPath(TEST_SERVER_PATH);
  RegisteredModule registered(TEST_SERVER_PATH);
  ASSERT_EQ(registered.result(), S_OK);
  ASSERT_FALSE(Loaded(server));  // registering left it unloaded

  ITestObject* first = nullptr;
  ITestObject* second = nullptr;
  EXPECT_TRUE(SameFile(CreateAndAskServer(OLESTR("Orvalink.RegistrationTest"), &first), server));
  EXPECT_TRUE(SameFile(CreateAndAskServer(OLESTR("Orvalink.RegistrationTest.1"), &second), server));
  ASSERT_TRUE(first && second);
  CoFreeUnusedLibraries();
  EXPECT_TRUE(Loaded(server));  // objects still alive
  first->Release();
  CoFreeUnusedLibraries();
  EXPECT_TRUE(Loaded(server));
  second->Release();
  CoFreeUnusedLibraries();
  EXPECT_FALSE(Loaded(server));

  // Loaded again on demand; the last CoUninitialize frees it as well.
  ITestObject* again = nullptr;
  EXPECT_TRUE(SameFile(CreateAndAskServer(OLESTR("Orvalink.RegistrationTest"), &again), server));
  ASSERT_TRUE(again);
  again->Release();
  CoUninitialize();
  EXPECT_FALSE(Loaded(server));
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
}

TEST_F(Registration, WhatTheServerRefusesComesBackWithANullPointer) {
  RegisteredModule registered(TEST_SERVER_PATH);
  ASSERT_EQ(registered.result(), S_OK);
  // A class registered to the server that the server does not serve.
  const CLSID other = {0x6F3C2A5F, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
  const char* otherKey = "CLSID\\{6F3C2A5F-0000-0000-0000-000000000001}";
  ASSERT_TRUE(SetKeyAndValue(otherKey, "InprocServer32", FullPath(TEST_SERVER_PATH).c_str()));
  struct Case {
    const CLSID& clsid;
    const IID& iid;
    HRESULT expected;
  };
  const Case cases[] = {
      {kTestServerClsid, IID_IClassFactory, E_NOINTERFACE},  // objects are no factories
      {other, IID_IUnknown, CLASS_E_CLASSNOTAVAILABLE},
  };
  for (const Case& c : cases) {
    void* object = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, c.iid, &object), c.expected);
    EXPECT_EQ(object, nullptr);
  }
  // Unregistering removes the server's own keys only (a real registry keeps
  // what a test leaves).
  EXPECT_EQ(DeleteKeyTree(HKEY_CLASSES_ROOT, otherKey), ERROR_SUCCESS);
}

TEST_F(Registration, AnUnregisteredServerIsNoLongerFound) {
  RegisteredModule registered(TEST_SERVER_PATH);
  ASSERT_EQ(registered.result(), S_OK);
  ASSERT_EQ(registered.Unregister(), S_OK);
  CLSID clsid = kTestServerClsid;
  EXPECT_EQ(CLSIDFromProgID(OLESTR("Orvalink.RegistrationTest"), &clsid), CO_E_CLASSSTRING);
  void* object = nullptr;
  EXPECT_EQ(
      CoCreateInstance(kTestServerClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
      REGDB_E_CLASSNOTREG);
  // Nothing of it is left.
  for (const char* key : {"CLSID\\{6F3C2A51-0B7D-4E8A-9C1F-2D4B5A6E7F80}",
                          "Orvalink.RegistrationTest", "Orvalink.RegistrationTest.1"}) {
    EXPECT_EQ(DefaultOf(key), "<absent>") << key;
  }
}

TEST_F(Registration, TheProviderRegistersItsTwoClassesAndIsCreatedByProgID) {
  RegisteredModule provider(PROVIDER_MODULE_PATH);
  ASSERT_EQ(provider.result(), S_OK);
  const std::string server = "CLSID\\{20CBA9DC-9F7A-4A76-BBD1-B4E931C7821C}\\InprocServer32";
  EXPECT_TRUE(SameFile(DefaultOf(server), FullPath(PROVIDER_MODULE_PATH))) << DefaultOf(server);

  CLSID clsid = GUID_NULL;
  ASSERT_EQ(CLSIDFromProgID(OLESTR("Orvalink.DSE_Provider"), &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_DSE_Provider));
  ASSERT_EQ(CLSIDFromProgID(OLESTR("Orvalink.DSE_SNMPElement.1"), &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_DSE_SNMPElement));
  IUnknown* object = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_DSE_Provider, nullptr, CLSCTX_INPROC_SERVER, IID_IDSE_EP,
                             reinterpret_cast<void**>(&object)),
            S_OK);
  object->Release();
  CoFreeUnusedLibraries();
  EXPECT_FALSE(Loaded(FullPath(PROVIDER_MODULE_PATH)));  // nothing of it is alive

  ASSERT_EQ(provider.Unregister(), S_OK);
  EXPECT_EQ(CLSIDFromProgID(OLESTR("Orvalink.DSE_Provider"), &clsid), CO_E_CLASSSTRING);
}

}  // namespace
