// LoadedModule; see module_fixture.h.
#include "module_fixture.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "agents/temp_dir.h"
#include "paths/path_text.h"

#ifdef _WIN32
#include <tlhelp32.h>
#endif

namespace module_test {

namespace fs = std::filesystem;

// ORVALINK_SOURCE_DIR is a macro set by the build, so the path does not depend on the directory
// the test is run from.
std::string MapFolder(const std::string& name) {
  return std::string(ORVALINK_SOURCE_DIR) + "/tests/data/module/" + name;
}

std::string DefaultMapFolder() { return std::string(ORVALINK_SOURCE_DIR) + "/maps"; }

std::string BuiltModulePath() { return ORVALINK_PROVIDER_MODULE; }

namespace {

// Copies every *.txt file of from into to; false, with *error, on failure.
bool CopyMapFiles(const fs::path& from, const fs::path& to, std::string* error) {
  // With an error code passed in, a failed open or step sets failure and ends the loop without
  // throwing, so one check after the loop covers opening, stepping and copying.
  std::error_code failure;
  for (fs::directory_iterator it(from, failure), end; !failure && it != end;
       it.increment(failure)) {
    if (!it->is_regular_file() || it->path().extension() != ".txt") continue;
    // copy_file without options refuses to overwrite, so an existing target counts as a failure.
    // Breaking out skips the increment, which would clear failure and hide the error.
    if (!fs::copy_file(it->path(), to / it->path().filename(), failure)) break;
  }
  if (failure) *error = "copying the map files of " + from.string() + ": " + failure.message();
  return !failure;
}

}  // namespace

LoadedModule::LoadedModule(const std::string& mapFolder, const std::string& folderName)
    : dir_(std::make_unique<agents::TempDir>("module")) {
  // Each early return leaves module_ null and error_ set, which is how loaded() and error() tell
  // the caller.
  if (dir_->path().empty()) {
    error_ = "no temporary folder";
    return;
  }
  const fs::path built(BuiltModulePath());
  const fs::path folder = fs::path(dir_->path()) / orvalink::FilePath(folderName);
  const fs::path copy = folder / built.filename();
  std::error_code failure;
  // The error code is tested, not the result: create_directories returns false without an error
  // when the folder already exists, as it does for an empty folderName.
  fs::create_directories(folder, failure);
  if (failure || !fs::copy_file(built, copy, failure)) {
    error_ = "copying " + built.string() + ": " + failure.message();
    return;
  }
#ifdef _WIN32
  // The library the module loads, beside it as installed: COM loads an
  // in-process server with its own folder searched in place of the
  // program's.
  const fs::path library = built.parent_path() / "snmp_client.dll";
  if (!fs::copy_file(library, folder / library.filename(), failure)) {
    error_ = "copying " + library.string() + ": " + failure.message();
    return;
  }
#endif
  // An empty mapFolder has to be skipped here, since listing an empty path would fail and count as
  // a copy error.
  if (!mapFolder.empty() && !CopyMapFiles(mapFolder, folder, &error_)) return;
  // Set only once all copies are in place, so path_ stays empty after a failed copy. Unload leaves
  // it alone, so StillMapped can still ask about the file later.
  path_ = orvalink::PathText(copy);
  module_ = host::ProviderModule::Load(path_, &error_);
}

// Runs before dir_ is destroyed, so the library is let go before its folder is removed; Windows
// does not delete a DLL that is still mapped.
LoadedModule::~LoadedModule() { Unload(); }

const std::string& LoadedModule::folder() const { return dir_->path(); }

HRESULT LoadedModule::RawGetClassObject(REFCLSID clsid, REFIID iid, void** object) const {
  using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, LPVOID*);
  // The step through void (*)() keeps compilers from warning about a cast between unlike function
  // types.
  auto function = reinterpret_cast<GetClassObjectFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(handle(), "DllGetClassObject")));
  return function != nullptr ? function(clsid, iid, object) : E_UNEXPECTED;
}

platform::ComPtr<IClassFactory> LoadedModule::ClassObject(REFCLSID clsid,
                                                          std::source_location where) const {
  testing::ScopedTrace trace(where.file_name(), static_cast<int>(where.line()), "ClassObject");
  platform::ComPtr<IClassFactory> factory;
  // EXPECT, not ASSERT, because a fatal assertion cannot be used in a function that returns a
  // value; after a failure the caller gets the pointer as the call left it.
  EXPECT_EQ(module_->GetClassObject(clsid, IID_IClassFactory, factory.put_void()), S_OK);
  return factory;
}

platform::ComPtr<IDSE_EP> LoadedModule::CreateProvider(std::source_location where) const {
  testing::ScopedTrace trace(where.file_name(), static_cast<int>(where.line()), "CreateProvider");
  platform::ComPtr<IDSE_EP> provider;
  EXPECT_EQ(module_->CreateProvider(provider.put()), S_OK);
  return provider;
}

platform::ComPtr<IDSE_EP_ITERATOR> LoadedModule::Schema(std::source_location where) const {
  testing::ScopedTrace trace(where.file_name(), static_cast<int>(where.line()), "Schema");
  platform::ComPtr<IDSE_EP_ITERATOR> schema;
  // This reference ends on return, so the caller's iterator alone has to keep the tree alive.
  platform::ComPtr<IDSE_EP> provider;
  EXPECT_EQ(module_->CreateProvider(provider.put()), S_OK);
  if (provider) {
    EXPECT_EQ(provider->GetSchema(schema.put()), S_OK);
  }
  return schema;
}

bool LoadedModule::StillMapped() const {
  if (path_.empty()) return false;
#ifdef _WIN32
  // GetModuleHandleW adds no reference, so asking does not itself keep the module mapped.
  return GetModuleHandleW(orvalink::WideText(path_).c_str()) != nullptr;
#else
  return GetModuleHandleA(path_.c_str()) != nullptr;
#endif
}

int ThreadCount() {
#ifdef _WIN32
  // A thread snapshot covers the whole system whatever process id is passed, hence the owner check
  // in the loop.
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  const DWORD process = GetCurrentProcessId();
  int count = 0;
  THREADENTRY32 entry;
  // Thread32First fails unless dwSize is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == process) ++count;
  }
  CloseHandle(snapshot);
  // The calling thread is itself in the list, so a count of 0 means the listing failed.
  return count == 0 ? -1 : count;
#else
  std::error_code failure;
  int count = 0;
  // Linux keeps one entry here for each thread of the process.
  for (fs::directory_iterator it("/proc/self/task", failure), end; !failure && it != end;
       it.increment(failure)) {
    ++count;
  }
  return failure || count == 0 ? -1 : count;
#endif
}

void ExpectThreadsBackTo(int before, std::source_location where) {
#ifndef _WIN32
  testing::ScopedTrace trace(where.file_name(), static_cast<int>(where.line()), "threads");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // With before at 3 and 4 threads running, this polls every 2 ms until the count is 3 or five
  // seconds have passed. The check afterwards counts again and wants equality, so ending below
  // before fails too.
  while (ThreadCount() > before && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(ThreadCount(), before);
#endif
}

}  // namespace module_test
