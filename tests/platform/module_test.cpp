// DllMain at load and unload, a module's own path and its embedded
// resources, with a test module built for it.
#include "platform/module.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/sync.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// The test module's file name, as GetModuleHandleA takes it.
const char* TestModuleName() {
  // strrchr finds the last slash and the + 1 steps past it, so "/out/mod.dll" gives "mod.dll". A
  // path without a slash is returned whole.
  const char* slash = std::strrchr(PLATFORM_TEST_MODULE, '/');
  return slash != nullptr ? slash + 1 : PLATFORM_TEST_MODULE;
}

// GetProcAddress hands back an untyped address, so the compiler cannot check these three types.
// They have to match the exported functions of the test module by hand.
typedef HMODULE (*TestModuleHandleFunction)();
typedef DWORD (*TestModuleFileNameFunction)(LPSTR, DWORD);
typedef HANDLE (*TestModuleStartHoldingThreadFunction)(HANDLE);

// Fixture that gives each test an empty log file, to which the test module reports through the
// environment variable set in SetUp. The variable has to be in place before LoadLibraryA, because
// the module already logs "construct" and "attach" while it loads.
class ModuleTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's log. Tests
    // within one process share the name, which is why the file is removed both before and after
    // each test.
    log_ = std::string(ORVALINK_BINARY_DIR) + "/platform_module_test_" +
           std::to_string(GetCurrentProcessIdForLog()) + ".log";
    std::remove(log_.c_str());
#ifdef _WIN32
    _putenv_s("PLATFORM_TEST_MODULE_LOG", log_.c_str());
#else
    setenv("PLATFORM_TEST_MODULE_LOG", log_.c_str(), 1);
#endif
  }
  void TearDown() override { std::remove(log_.c_str()); }

  static unsigned long GetCurrentProcessIdForLog() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
  }

  // Reads the whole file afresh on each call, so a test can compare the log at several stages. A
  // file that does not exist yet reads as an empty string.
  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  template <typename F>
  static F Function(HMODULE module, const char* name) {
    // The step through void* keeps compilers from warning about a cast between unrelated function
    // types. A missing export stays null through both casts, so callers check the result before
    // calling it.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }

  std::string log_;
};

TEST_F(ModuleTest, DllMainSeesLoadAndUnloadInsideTheStaticObjectsLifetime) {
  HMODULE module = LoadLibraryA(PLATFORM_TEST_MODULE);
  ASSERT_NE(module, nullptr);
  // The static object is constructed before DllMain runs, so DllMain may use it. Comparing the
  // whole log also catches a line written twice.
  EXPECT_EQ(Log(), "construct\nattach\n");

  auto handle = Function<TestModuleHandleFunction>(module, "TestModuleHandle");
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle(), module);  // DllMain got the module's own handle
  EXPECT_EQ(GetProcAddress(module, "DllMain_no_such_export"), nullptr);

  ASSERT_TRUE(FreeLibrary(module));
  // Unloading mirrors loading: DllMain is told first, and the static object goes last.
  EXPECT_EQ(Log(), "construct\nattach\ndetach unload\ndestroy\n");
}

// A thread may hold the module its own code is in: the module stays mapped
// after the host's last FreeLibrary, and goes once the thread lets go of it
// as it ends.
TEST_F(ModuleTest, AThreadHoldingItsModuleUnloadsItAsItEnds) {
  HMODULE module = LoadLibraryA(PLATFORM_TEST_MODULE);
  ASSERT_NE(module, nullptr);
  auto start =
      Function<TestModuleStartHoldingThreadFunction>(module, "TestModuleStartHoldingThread");
  ASSERT_NE(start, nullptr);
  // Manual reset and initially unset: the thread stays inside the module's code until SetEvent
  // below, which leaves time to look at the module while only the thread holds it.
  HANDLE leave = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(leave, nullptr);
  HANDLE thread = start(leave);
  ASSERT_NE(thread, nullptr);

  // This gives up the host's only reference. The function pointer in start must not be called from
  // here on, since the thread may let the module go at its end.
  ASSERT_TRUE(FreeLibrary(module));
  HMODULE stillThere = nullptr;
  // The lookup must not add a reference: a counted one would itself keep the module loaded, and
  // the "detach unload" expected below would not come.
  EXPECT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, TestModuleName(),
                                 &stillThere));
  EXPECT_EQ(stillThere, module);
  EXPECT_EQ(Log(), "construct\nattach\n");

  SetEvent(leave);
  // The unload happens as the thread ends, so the log is complete only after this wait. The limit
  // of ten seconds turns a stuck thread into a failure instead of a hang.
  ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  DWORD exitCode = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &exitCode));
  EXPECT_EQ(exitCode, 42u);
  EXPECT_EQ(Log(), "construct\nattach\nthread leaves\ndetach unload\ndestroy\n");
  // Starts out non-null so that the null check below proves the failed call cleared it.
  HMODULE gone = module;
  EXPECT_FALSE(
      GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, TestModuleName(), &gone));
  EXPECT_EQ(gone, nullptr);
  CloseHandle(thread);
  CloseHandle(leave);
}

// A reference taken by address is one FreeLibrary undoes, as LoadLibraryA's.
TEST_F(ModuleTest, AReferenceByAddressKeepsTheModuleUntilFreed) {
  HMODULE module = LoadLibraryA(PLATFORM_TEST_MODULE);
  ASSERT_NE(module, nullptr);
  auto handle = Function<TestModuleHandleFunction>(module, "TestModuleHandle");
  ASSERT_NE(handle, nullptr);
  HMODULE byAddress = nullptr;
  // With this flag the second argument is an address inside the module, not a name; the cast only
  // fits it to the parameter type. The flag for an unchanged count is left out, so the module now
  // has two references and needs two FreeLibrary calls.
  ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                 reinterpret_cast<LPCSTR>(handle), &byAddress));
  EXPECT_EQ(byAddress, module);
  ASSERT_TRUE(FreeLibrary(module));
  EXPECT_EQ(Log(), "construct\nattach\n");  // still held
  ASSERT_TRUE(FreeLibrary(byAddress));
  EXPECT_EQ(Log(), "construct\nattach\ndetach unload\ndestroy\n");

  // A variable on the stack lies in no module, so its address serves as the one that cannot be
  // resolved.
  int local = 0;
  HMODULE program = nullptr;
  ASSERT_TRUE(GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&ModuleTest::GetCurrentProcessIdForLog), &program));
  EXPECT_EQ(program, GetModuleHandleA(nullptr));
  HMODULE none = module;
  SetLastError(0);
  EXPECT_FALSE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                  reinterpret_cast<LPCSTR>(&local), &none));
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

#ifndef _WIN32
TEST_F(ModuleTest, DllMainSeesProcessExitBeforeTheStaticObjectIsDestroyed) {
  // The child inherits the log variable from SetUp, so its module writes to the file that the
  // parent reads.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // std::exit runs the exit handlers and static destructors that the expected log depends on;
  // _exit would skip them. Status 3 tells a failed load from a normal end.
  if (child == 0) {
    // Loaded and never unloaded: the process ends with it.
    std::exit(LoadLibraryA(PLATFORM_TEST_MODULE) != nullptr ? 0 : 3);
  }
  int status = 0;
  // Waiting first makes sure that the child has written its last line before the log is read.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Log(), "construct\nattach\ndetach exit\ndestroy\n");
}
#endif

TEST_F(ModuleTest, ModuleFileNameIsTheModulesAbsolutePath) {
  HMODULE module = LoadLibraryA(PLATFORM_TEST_MODULE);
  ASSERT_NE(module, nullptr);
  auto fileName = Function<TestModuleFileNameFunction>(module, "TestModuleFileName");
  ASSERT_NE(fileName, nullptr);

  char path[MAX_PATH];
  DWORD length = fileName(path, sizeof path);
  ASSERT_GT(length, 0u);
  // The returned length leaves out the terminator.
  EXPECT_EQ(length, std::strlen(path));
#ifdef _WIN32
  // Wine names the file by its drive letter: compare the file name only.
  const char* name = std::strrchr(path, '\\');
  ASSERT_NE(name, nullptr) << path;
  EXPECT_EQ(_stricmp(name + 1, "platform_test_module.dll"), 0) << path;
#else
  char resolved[4096];
  // The module reports its path with links resolved, so the expected path goes through realpath as
  // well.
  ASSERT_NE(realpath(PLATFORM_TEST_MODULE, resolved), nullptr);
  EXPECT_STREQ(path, resolved);
#endif
  char viaHandle[MAX_PATH];
  EXPECT_EQ(GetModuleFileNameA(module, viaHandle, sizeof viaHandle), length);
  EXPECT_STREQ(viaHandle, path);

#ifndef _WIN32
  // Too small: cut, terminated, the buffer size returned, and the reason set,
  // as Windows does since Vista (Wine still leaves it unterminated).
  char small[8];
  SetLastError(0);
  // Eight bytes hold seven characters and the terminator. A path that fits returns at most 7 here,
  // so a result of 8, the buffer size, marks a cut one.
  EXPECT_EQ(GetModuleFileNameA(module, small, sizeof small), sizeof small);
  EXPECT_EQ(std::string(small), std::string(path, sizeof small - 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
#endif

  // A null handle names the program.
  char program[MAX_PATH];
  length = GetModuleFileNameA(nullptr, program, sizeof program);
  ASSERT_GT(length, 0u);
  EXPECT_NE(std::strstr(program, "platform_test"), nullptr) << program;
  EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
  EXPECT_NE(GetModuleHandleA(nullptr), module);

  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(ModuleTest, EmbeddedResourcesAreFoundByTypeAndName) {
  HMODULE module = LoadLibraryA(PLATFORM_TEST_MODULE);
  ASSERT_NE(module, nullptr);

  HRSRC typelib = FindResourceA(module, MAKEINTRESOURCEA(1), "TYPELIB");
  ASSERT_NE(typelib, nullptr);
  ASSERT_EQ(SizeofResource(module, typelib), 256u);
  HGLOBAL loaded = LoadResource(module, typelib);
  ASSERT_NE(loaded, nullptr);
  const auto* bytes = static_cast<const unsigned char*>(LockResource(loaded));
  ASSERT_NE(bytes, nullptr);
  // Byte i holds the value i, so every byte value occurs once. A resource cut at a zero byte or
  // changed by text conversion would fail here.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(bytes[i], i);
  FreeResource(loaded);

  // Names and string types compare without regard to case.
  HRSRC text = FindResourceA(module, "Status_Text", RT_RCDATA);
  ASSERT_NE(text, nullptr);
  // The ten bytes of "status map" carry no terminator, so they are compared by length and not as a
  // C string.
  ASSERT_EQ(SizeofResource(module, text), 10u);
  EXPECT_EQ(std::memcmp(LockResource(LoadResource(module, text)), "status map", 10), 0);
  EXPECT_NE(FindResourceA(module, MAKEINTRESOURCEA(1), "typelib"), nullptr);
  // An empty resource is still found: size 0 with a valid handle differs from a null handle for an
  // absent one.
  HRSRC empty = FindResourceA(module, MAKEINTRESOURCEA(7), "EMPTY");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SizeofResource(module, empty), 0u);

  SetLastError(0);
  // TYPELIB exists but has no entry 2, so the name is at fault; for REGISTRY below the type itself
  // is unknown. Clearing the error first keeps an older one from passing the check.
  EXPECT_EQ(FindResourceA(module, MAKEINTRESOURCEA(2), "TYPELIB"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  SetLastError(0);
  EXPECT_EQ(FindResourceA(module, MAKEINTRESOURCEA(1), "REGISTRY"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  // The program has none of the module's resources.
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(1), "TYPELIB"), nullptr);

  EXPECT_TRUE(FreeLibrary(module));
#ifndef _WIN32
  // Unloaded, its resources are gone with it.
  HMODULE reloaded = LoadLibraryA(PLATFORM_TEST_MODULE);
  ASSERT_NE(reloaded, nullptr);
  // Loading again brings the resources back, so unloading does not lose them for good.
  EXPECT_NE(FindResourceA(reloaded, MAKEINTRESOURCEA(1), "TYPELIB"), nullptr);
  EXPECT_TRUE(FreeLibrary(reloaded));
  EXPECT_EQ(FindResourceA(reloaded, MAKEINTRESOURCEA(1), "TYPELIB"), nullptr);
#endif
}

}  // namespace
