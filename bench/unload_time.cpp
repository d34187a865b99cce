// unload_time: how long the provider module takes to go, from the host's
// last FreeLibrary until the module is unmapped and every thread its start
// added has ended. A program of its own rather than a Google Benchmark one,
// so that it builds and runs on both builds (Google Benchmark has no mingw
// build): run build/default/bin/unload_time, or under Wine
// build/windows/bin/unload_time.exe. It prints the median and the longest of
// the runs for each way a host lets go of the module:
//
//   class object      DllGetClassObject of DSE_Provider (which starts the
//                     engine: map files, session), the class object
//                     released, then FreeLibrary
//   schema            a provider object and its schema tree made and
//                     released, then FreeLibrary
//   unload answer     the same, DllCanUnloadNow answering S_OK, then
//                     FreeLibrary (as CoFreeUnusedLibraries does)
//
// The module and its map files are the ones beside the program (bin/). It
// asserts nothing; the figures are for reading.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "contract/dse_interfaces.h"
#include "host/provider_module.h"
#include "platform/com_ptr.h"
#include "platform/module.h"
#include "platform/sync.h"

#ifdef _WIN32
#include <tlhelp32.h>
#else
#include <filesystem>
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 20;
// A run that has not seen the module go by then is reported as cut off.
constexpr auto kLimit = std::chrono::seconds(3);

#ifdef _WIN32
const char kModuleName[] = "orvalink_provider.dll";
#else
const char kModuleName[] = "orvalink_provider.so";
#endif

// The ids of the process's threads now.
std::set<unsigned long> ThreadIds() {
  std::set<unsigned long> ids;
#ifdef _WIN32
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  THREADENTRY32 entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ids.insert(entry.th32ThreadID);
  }
  CloseHandle(snapshot);
#else
  std::error_code failure;
  for (std::filesystem::directory_iterator it("/proc/self/task", failure), end;
       !failure && it != end; it.increment(failure)) {
    ids.insert(std::stoul(it->path().filename().string()));
  }
#endif
  return ids;
}

// Whether any of ids still runs.
bool AnyRunning(const std::set<unsigned long>& ids) {
  if (ids.empty()) return false;
  const std::set<unsigned long> now = ThreadIds();
  return std::any_of(ids.begin(), ids.end(), [&](unsigned long id) { return now.count(id) != 0; });
}

// The module's path: beside this program.
std::string ModulePath() {
  char program[4096];
  const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
  std::string path(program, length < sizeof program ? length : 0);
  const size_t slash = path.find_last_of("/\\");
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + kModuleName;
}

enum class Way { kClassObject, kSchema, kUnloadAnswer };

struct Run {
  double milliseconds = 0;
  bool cutOff = false;  // the module or a thread of its start was still there at the limit
  size_t threadsStarted = 0;
};

// One load, the way's use, and the timed FreeLibrary; false when a step
// failed (the reason printed).
bool TimeOneUnload(const std::string& path, Way way, Run* run) {
  std::string error;
  std::unique_ptr<host::ProviderModule> module = host::ProviderModule::Load(path, &error);
  if (!module) {
    std::fprintf(stderr, "unload_time: %s\n", error.c_str());
    return false;
  }
  const std::set<unsigned long> before = ThreadIds();
  {
    platform::ComPtr<IClassFactory> factory;
    if (FAILED(module->GetClassObject(CLSID_DSE_Provider, IID_IClassFactory, factory.put_void()))) {
      std::fprintf(stderr, "unload_time: DllGetClassObject failed (map files beside %s?)\n",
                   path.c_str());
      return false;
    }
    if (way != Way::kClassObject) {
      platform::ComPtr<IDSE_EP> provider;
      platform::ComPtr<IDSE_EP_ITERATOR> schema;
      if (FAILED(module->CreateProvider(provider.put())) ||
          FAILED(provider->GetSchema(schema.put()))) {
        std::fprintf(stderr, "unload_time: no schema\n");
        return false;
      }
    }
  }
  if (way == Way::kUnloadAnswer && module->CanUnloadNow() != S_OK) {
    std::fprintf(stderr, "unload_time: DllCanUnloadNow did not answer S_OK\n");
    return false;
  }
  std::set<unsigned long> started;
  for (unsigned long id : ThreadIds()) {
    if (before.count(id) == 0) started.insert(id);
  }
  run->threadsStarted = started.size();

  const auto start = Clock::now();
  module.reset();  // the host's last FreeLibrary
  HMODULE left = nullptr;
  while (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, kModuleName, &left) ||
         AnyRunning(started)) {
    if (Clock::now() - start > kLimit) {
      run->cutOff = true;
      break;
    }
    std::this_thread::yield();
  }
  run->milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return true;
}

const char* NameOf(Way way) {
  switch (way) {
    case Way::kClassObject: return "class object";
    case Way::kSchema: return "schema";
    case Way::kUnloadAnswer: return "unload answer";
  }
  return "";
}

}  // namespace

int main() {
  const std::string path = ModulePath();
  std::printf(
      "unload time of %s, %d runs each (from FreeLibrary until the module is unmapped\n"
      "and the threads its start added have ended)\n",
      path.c_str(), kRuns);
  for (Way way : {Way::kClassObject, Way::kSchema, Way::kUnloadAnswer}) {
    std::vector<double> times;
    size_t threads = 0;
    int cutOff = 0;
    for (int i = 0; i < kRuns; ++i) {
      Run run;
      if (!TimeOneUnload(path, way, &run)) return 1;
      times.push_back(run.milliseconds);
      threads = std::max(threads, run.threadsStarted);
      if (run.cutOff) ++cutOff;
    }
    std::sort(times.begin(), times.end());
    std::printf("  %-14s median %8.3f ms   longest %8.3f ms   threads started %zu%s\n", NameOf(way),
                times[times.size() / 2], times.back(), threads,
                cutOff != 0 ? "   (some runs cut off at the limit)" : "");
  }
  return 0;
}
