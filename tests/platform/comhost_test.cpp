// The COM runtime for hosts: initialisation counts, ProgID lookup, and the
// ways a class lookup fails before any server runs. Creating objects of a
// real server is tested in tests/registration. The Windows build runs the
// same against Wine's ole32: what the stand-in does is what Windows does.
#include "platform/comhost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/module.h"
#include "platform/registry.h"
#include "temporary_registry.h"

namespace {

// {0C0FFEE0-1234-5678-9ABC-DEF012345678}
const CLSID kClsid = {0x0C0FFEE0, 0x1234, 0x5678, {0x9A, 0xBC, 0xDE, 0xF0, 0x12, 0x34, 0x56, 0x78}};
// The same identifier as kClsid in text form. The two must change together, or the lookups by
// kClsid would miss the keys written here.
const char kClassKey[] = "CLSID\\{0C0FFEE0-1234-5678-9ABC-DEF012345678}";

// Sets the default value of a key under HKEY_CLASSES_ROOT, creating the key if needed. Callers
// first construct a TemporaryRegistry. The function returns void because the ASSERT macros need
// that; a failed one leaves only this helper, not the test that called it.
void SetDefault(const std::string& path, const std::string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // A null value name means the key's default value. The size of a REG_SZ value includes its
  // terminator, hence the + 1.
  ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// A library loaded in this process that exports no DllGetClassObject.
std::string LibraryWithoutClasses() {
#ifdef _WIN32
  const char* name = "kernel32.dll";
#else
  const char* name = "libplatform.so";
#endif
  char path[4096];
  // GetModuleHandleA finds only modules already loaded and loads nothing. The length returned does
  // not count the terminator, so it can size the string directly.
  DWORD length = GetModuleFileNameA(GetModuleHandleA(name), path, sizeof path);
  return std::string(path, length);
}

#ifdef _WIN32
const char kMissingServer[] = "C:\\nonexistent\\server.dll";
#else
const char kMissingServer[] = "/nonexistent/server.so";
#endif

TEST(ComHost, InitialisationIsCountedPerThreadAndKeepsItsModel) {
  // The first call sets this thread's model. The second asks for the same one and returns S_FALSE,
  // yet still counts; the third is refused and does not. So two calls of CoUninitialize are due
  // below, not three.
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);

  HRESULT other = S_OK;
  // The new thread has not initialised COM itself, so the lookup fails there while this thread is
  // still initialised. The junk pointer shows that the out parameter is cleared on failure.
  // Joining at once makes it valid to read other afterwards.
  std::thread([&] {
    void* junk = reinterpret_cast<void*>(0xdeadbeef);
    other = CoGetClassObject(kClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &junk);
    EXPECT_EQ(junk, nullptr);
  }).join();
  EXPECT_EQ(other, CO_E_NOTINITIALIZED);

  CoUninitialize();
  CoUninitialize();
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            CO_E_NOTINITIALIZED);
  CoUninitialize();  // one too many does nothing
  // S_OK, not S_FALSE or RPC_E_CHANGED_MODE, shows that the count is back at zero and the old
  // model forgotten, and that the extra CoUninitialize left no debt.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  CoUninitialize();
}

TEST(ComHost, CLSIDFromProgIDReadsTheProgIDsClassKey) {
  TemporaryRegistry registry;
  SetDefault("Test.Good\\CLSID", "{0c0ffee0-1234-5678-9abc-def012345678}");
  SetDefault("Test.NotAGuid\\CLSID", "0C0FFEE0-1234-5678-9ABC-DEF012345678");
  SetDefault("Test.NoClsid", "description only");

  CLSID clsid = GUID_NULL;
  // The key was written as Test.Good: registry key names are matched without regard to case. The
  // hex digits of its value are in lower case, which the parser accepts as well.
  EXPECT_EQ(CLSIDFromProgID(OLESTR("test.good"), &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, kClsid));
  struct Case {
    const OLECHAR* progId;
    HRESULT expected;
  };
  const Case cases[] = {
      {OLESTR("Test.Absent"), CO_E_CLASSSTRING},
      {OLESTR("Test.NotAGuid"), CO_E_CLASSSTRING},  // no braces
      {OLESTR("Test.NoClsid"), CO_E_CLASSSTRING},
      {OLESTR(""), CO_E_CLASSSTRING},
      {OLESTR("Test.\u4E2D"), CO_E_CLASSSTRING},  // not in the ANSI code page
      {nullptr, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    clsid = kClsid;
    EXPECT_EQ(CLSIDFromProgID(c.progId, &clsid), c.expected);
  }
  EXPECT_EQ(CLSIDFromProgID(OLESTR("Test.Good"), nullptr), E_INVALIDARG);

#ifndef _WIN32
  // The temporary stream is closed at the end of this statement, so the text is in the file before
  // the lookup reads it. This comes last because it overwrites the keys that the checks above rely
  // on.
  std::ofstream(registry.path()) << "not a registry\n";
  EXPECT_EQ(CLSIDFromProgID(OLESTR("Test.Good"), &clsid), REGDB_E_READREGDB);
#endif
}

TEST(ComHost, AClassThatCannotBeLoadedFailsWithTheRuntimesReason) {
  // Without this, the lookups would stop at CO_E_NOTINITIALIZED and never reach the reasons listed
  // below.
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  struct Case {
    const char* server;  // InprocServer32 value; null: no such key
    DWORD context;
    HRESULT expected;
    HRESULT underWine;  // Wine's ole32 gives its own reason for a server it cannot load
  };
  const std::string library = LibraryWithoutClasses();
  // The last row registers the same library under InprocServer32 but asks for a local server, so
  // the class counts as not registered in that context.
  const Case cases[] = {
      {nullptr, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG, REGDB_E_CLASSNOTREG},
      {"", CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG, E_ACCESSDENIED},
      {kMissingServer, CLSCTX_INPROC_SERVER, CO_E_DLLNOTFOUND, E_ACCESSDENIED},
      {library.c_str(), CLSCTX_INPROC_SERVER, CO_E_ERRORINDLL,  // no DllGetClassObject
       CO_E_DLLNOTFOUND},
      {library.c_str(), CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG, REGDB_E_CLASSNOTREG},
  };
  for (const Case& c : cases) {
    // A new registry for each row, so that no key of one case is left for the next.
    TemporaryRegistry registry;
    SetDefault(kClassKey, "Test class");
    // A null server leaves the class key without an InprocServer32 subkey.
    if (c.server) SetDefault(std::string(kClassKey) + "\\InprocServer32", c.server);
#ifdef _WIN32
    const HRESULT expected = c.underWine;
#else
    const HRESULT expected = c.expected;
#endif
    void* factory = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(CoGetClassObject(kClsid, c.context, nullptr, IID_IClassFactory, &factory), expected)
        << (c.server ? c.server : "(no key)");
    EXPECT_EQ(factory, nullptr);
    void* object = reinterpret_cast<void*>(0xdeadbeef);
    // Creating an object needs the class factory first, so it has to fail for the same reason as
    // the direct request above.
    EXPECT_EQ(CoCreateInstance(kClsid, nullptr, c.context, IID_IUnknown, &object), expected);
    EXPECT_EQ(object, nullptr);
  }
  // COM is still initialised here, so the failure comes from the null out pointer and not from a
  // missing CoInitialize.
  EXPECT_EQ(CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr),
            E_POINTER);
  CoUninitialize();
}

}  // namespace
