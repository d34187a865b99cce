// Long runs of the provider module under one host, and reads side by side.
//
//   BM_Soak/threads:N/reads:R  R whole reads of the element tests' printer
//                        (tests/data/elements: its map files, snmpsimd
//                        serving its recording), spread over N threads that
//                        each create a provider and read a tree of their
//                        own. Every R/20 reads it prints the process's
//                        resident memory, the bytes the allocator has handed
//                        out and not had back (heap in use), its arenas'
//                        size, open file descriptors and threads: flat
//                        figures after the warm-up mean nothing leaks per
//                        read. Resident memory that grows while the heap in
//                        use stays flat is the allocator's per-thread
//                        arenas filling, not the program's memory
//                        (MALLOC_ARENA_MAX=1 shows the difference).
//   BM_DelayedReads/devices:N  one whole read of the demo printer (default
//                        map files) by each of N threads at once, each of
//                        its own device: the recording behind a wire proxy
//                        of its own that delays every datagram 20 ms each
//                        way. The wall time of N against that of one is
//                        how far the reads overlap; the counter
//                        per_read_ratio is that quotient (1.0: fully).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agents/shared_agent.h"
#include "agents/snmpsim_agent.h"
#include "agents/wire_proxy.h"
#include "contract/dse_interfaces.h"
#include "host/completion_callback.h"
#include "host/settings_parent.h"
#include "module_copy.h"
#include "platform/com_ptr.h"

namespace {

using bench::ModuleCopy;
using platform::ComPtr;
using Clock = std::chrono::steady_clock;

const std::string kElements = ORVALINK_SOURCE_DIR "/tests/data/elements/";

agents::SharedAgent<agents::SnmpsimAgent> g_printer{
    [] { return agents::SnmpsimAgent::FromFile("printer", kElements + "printer.snmprec"); }};
agents::SharedAgent<agents::SnmpsimAgent> g_demo{[] {
  return agents::SnmpsimAgent::FromFile("harbor",
                                        ORVALINK_SOURCE_DIR "/tests/data/demo/harbor.snmprec");
}};

// Entries of a /proc/self folder; -1 when it cannot be read.
long EntriesOf(const char* folder) {
  std::error_code failure;
  long count = 0;
  for (std::filesystem::directory_iterator it(folder, failure), end; !failure && it != end;
       it.increment(failure)) {
    ++count;
  }
  return failure ? -1 : count;
}

long ResidentKilobytes() {
  long pages = 0, resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return -1;
  const bool read = std::fscanf(statm, "%ld %ld", &pages, &resident) == 2;
  std::fclose(statm);
  return read ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

void PrintFigures(const char* run, int reads) {
  // glibc's figures: uordblks the bytes in use from the arenas, hblkhd
  // those of blocks mapped on their own, arena the arenas' total size.
  const struct mallinfo2 heap = mallinfo2();
  std::printf(
      "%s: %5d reads  RSS %7ld KB  heap in use %7zu KB  arenas %7zu KB  fds %3ld  "
      "threads %3ld\n",
      run, reads, ResidentKilobytes(), (heap.uordblks + heap.hblkhd) / 1024, heap.arena / 1024,
      EntriesOf("/proc/self/fd"), EntriesOf("/proc/self/task"));
  std::fflush(stdout);
}

// One provider and tree for a thread, read whole `reads` times; false when
// a read did not complete exactly once.
bool ReadTree(host::ProviderModule* module, const host::DeviceSettings& settings, int reads,
              const std::function<void()>& afterRead) {
  ComPtr<IDSE_EP> provider;
  if (FAILED(module->CreateProvider(provider.put()))) return false;
  ComPtr<IDSE_EP_ITERATOR> schema;
  if (FAILED(provider->GetSchema(schema.put()))) return false;
  ComPtr<IDSE_COMPOSITE> top = schema.As<IDSE_COMPOSITE>(IID_IDSE_COMPOSITE);
  ComPtr<host::SettingsParent> parent = host::SettingsParent::Create(settings);
  if (!top || !parent || FAILED(top->SetParent(parent->element()))) return false;
  for (int i = 0; i < reads; ++i) {
    host::CompletionCallback callback;
    top->GetValue(&callback);
    if (callback.count() != 1) return false;
    if (afterRead) afterRead();
  }
  return true;
}

void BM_Soak(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const int kReads = static_cast<int>(state.range(1));
  const int kEvery = kReads / 20;
  agents::SnmpsimAgent* agent = g_printer.get();
  if (!agent->running()) {
    state.SkipWithError(("snmpsimd: " + agent->error()).c_str());
    return;
  }
  ModuleCopy copy(kElements + "maps");
  if (copy.module() == nullptr) {
    state.SkipWithError(copy.error().c_str());
    return;
  }
  const host::DeviceSettings settings{
      .address = agent->address(), .readCommunity = "printer", .timeout = 100, .retries = 1};
  const std::string run =
      "soak, " + std::to_string(threads) + (threads == 1 ? " thread" : " threads");
  for (auto _ : state) {
    std::atomic<int> done{0};
    std::atomic<bool> failed{false};
    std::mutex printing;
    auto count = [&] {
      const int reads = ++done;
      if (reads % kEvery == 0) {
        std::lock_guard<std::mutex> lock(printing);
        PrintFigures(run.c_str(), reads);
      }
    };
    PrintFigures(run.c_str(), 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        const int reads = kReads / threads + (t < kReads % threads ? 1 : 0);
        if (!ReadTree(copy.module(), settings, reads, count)) failed = true;
      });
    }
    for (std::thread& worker : workers) worker.join();
    if (failed) state.SkipWithError("a tree could not be made, or a read did not complete once");
  }
  state.counters["reads"] = kReads;
}
BENCHMARK(BM_Soak)
    ->ArgNames({"threads", "reads"})
    ->Args({1, 2000})
    ->Args({8, 2000})
    ->Args({8, 10000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_DelayedReads(benchmark::State& state) {
  const int devices = static_cast<int>(state.range(0));
  agents::SnmpsimAgent* agent = g_demo.get();
  if (!agent->running()) {
    state.SkipWithError(("snmpsimd: " + agent->error()).c_str());
    return;
  }
  static ModuleCopy copy;
  if (copy.module() == nullptr) {
    state.SkipWithError(copy.error().c_str());
    return;
  }
  agents::WireFaults delayed;
  delayed.delay = std::chrono::milliseconds(20);
  std::vector<std::unique_ptr<agents::WireProxy>> proxies;
  for (int d = 0; d < devices; ++d) {
    proxies.push_back(std::make_unique<agents::WireProxy>(agent->address(), delayed));
  }
  static double alone = 0;  // seconds of one read alone, from the run of one device
  for (auto _ : state) {
    std::latch start(devices);
    std::atomic<bool> failed{false};
    std::vector<std::thread> readers;
    const auto began = Clock::now();
    for (int d = 0; d < devices; ++d) {
      readers.emplace_back([&, d] {
        start.arrive_and_wait();
        const host::DeviceSettings settings{.address = proxies[d]->address(),
                                            .readCommunity = "harbor",
                                            .timeout = 100,
                                            .retries = 1};
        if (!ReadTree(copy.module(), settings, 1, nullptr)) failed = true;
      });
    }
    for (std::thread& reader : readers) reader.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    state.SetIterationTime(seconds);
    if (failed) state.SkipWithError("a read did not complete once");
    if (devices == 1) alone = seconds;
    if (alone > 0) state.counters["per_read_ratio"] = seconds / alone;
  }
  int requests = 0;
  for (const auto& proxy : proxies) requests += proxy->requests();
  state.counters["requests_per_read"] = static_cast<double>(requests) / devices;
}
BENCHMARK(BM_DelayedReads)
    ->ArgName("devices")
    ->Arg(1)
    ->Arg(8)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
