// The element objects: building the element tree as GetSchema does for
// schemas of 100, 1,000 and 10,000 definitions, with the heap each element
// takes; and one GetValue on the top composite of the default maps against the demo
// printer (snmpsimd) beside net-snmp's `snmpwalk -v1` of the same agent.
// snmpwalk runs as a program, so its figure includes starting it. Prints the
// figures and the read ratio at the end (below 1: the provider is faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "agents/shared_agent.h"
#include "agents/snmpsim_agent.h"
#include "agents/temp_dir.h"
#include "elements/composite_element.h"
#include "elements/element_context.h"
#include "engine/provider_engine.h"
#include "host/completion_callback.h"
#include "host/settings_parent.h"

namespace {

using orvalink::ProviderEngine;

// Bytes in use on the heap; 0 where the C library does not say.
size_t HeapInUse() {
#if defined(__GLIBC__)
  // This counts bytes in allocated chunks, so memory that was freed but is still held by the
  // allocator does not show up in a difference of two readings.
  return mallinfo2().uordblks;
#else
  // A constant 0 makes the difference in BM_GetSchema 0 as well, and that benchmark then leaves
  // out its bytes_per_element counter.
  return 0;
#endif
}

// Map files of about `definitions` definitions: the root, then groups (kind
// row) of nine scalars each, every tenth group a table whose entry holds
// the nine columns.
class GeneratedSchema {
 public:
  explicit GeneratedSchema(int definitions) {
    std::string text =
        "root\t1\t1.3.6.1.4.1.99990\t1\tRoot\t0\t0\t\tnot-accessible\t\troot-OID\t\t\t\t\n";
    int id = 2;
    // A group takes ten ids: a row and nine scalars, or a table, its entry and eight columns. The
    // loop stops before a group that would not fit, so 100 asked for gives the root and 9 groups,
    // 91 definitions. The first table is group 10, so that size has none.
    for (int group = 1; id + 10 <= definitions + 1; ++group) {
      const std::string oid = "1.3.6.1.4.1.99990." + std::to_string(group);
      const std::string position = "1." + std::to_string(group);
      const bool table = group % 10 == 0;
      text += Line(id++, oid, position, table ? "table" : "row", "");
      std::string columnOid = oid, columnPosition = position;
      if (table) {
        columnOid += ".1";
        columnPosition += ".1";
        text += Line(id++, columnOid, columnPosition, "row", "");
      }
      for (int s = 1; s <= (table ? 8 : 9); ++s) {
        text += Line(id++, columnOid + "." + std::to_string(s),
                     columnPosition + "." + std::to_string(s), "dynamic", "integer");
      }
    }
    // id is the next free number here, one past the last definition written.
    count_ = id - 1;
    dir_.WriteFile("HRMap.txt", text);
    for (const char* name : {"PrintMap.txt", "VessMap.txt", "VessJMap.txt", "VessNMap.txt"}) {
      dir_.WriteFile(name, "-- empty\n");
    }
    // A constructor cannot return the result, so it is kept for ok(), which callers check before
    // they use the engine.
    result_ = engine_.Initialise(dir_.path().c_str());
  }
  ~GeneratedSchema() { engine_.Shutdown(); }

  ProviderEngine& engine() { return engine_; }
  bool ok() const { return result_ == S_OK; }
  int count() const { return count_; }

 private:
  // One definition as fifteen tab-separated fields, the same number as the root's line. The id
  // makes the name too: id 3, the first scalar of group 1, becomes "e3", 3, then an OID ending in
  // .99990.1.1 and position 1.1.1.
  static std::string Line(int id, const std::string& oid, const std::string& position,
                          const char* kind, const char* syntax) {
    return "e" + std::to_string(id) + "\t" + std::to_string(id) + "\t" + oid + "\t" + position +
           "\tElement\t0\t0\t" + syntax + "\tread-only\t\t" + kind + "\t\t\t\t\n";
  }

  // Declared before engine_ and so destroyed after it: the folder outlives the engine that was
  // initialised from it.
  agents::TempDir dir_{"elements-bench"};
  ProviderEngine engine_;
  HRESULT result_ = E_FAIL;
  int count_ = 0;
};

// Google Benchmark may call a benchmark function several times while it settles the iteration
// count. Keeping one schema per size means the map files are written and loaded once, and the
// pointer stays valid until the program exits.
GeneratedSchema* Schema(int definitions) {
  static std::map<int, std::unique_ptr<GeneratedSchema>> schemas;
  auto& schema = schemas[definitions];
  if (!schema) schema = std::make_unique<GeneratedSchema>(definitions);
  return schema.get();
}

// The tree GetSchema hands out, as its iterator, built in context.
IDSE_EP_ITERATOR* BuildTree(orvalink::ElementContext& context, ProviderEngine& engine) {
  auto* top = new orvalink::CompositeElement(context, &engine.Root(), nullptr, nullptr);
  IDSE_EP_ITERATOR* iterator = nullptr;
  top->get_ElementIterator(&iterator);
  return iterator;
}

void BM_GetSchema(benchmark::State& state) {
  GeneratedSchema* schema = Schema(static_cast<int>(state.range(0)));
  if (!schema->ok()) {
    state.SkipWithError("the generated map files did not load");
    return;
  }
  orvalink::ElementContext context;
  context.engine = &schema->engine();
  size_t elements = 0, bytes = 0;
  for (auto _ : state) {
    const size_t before = HeapInUse();
    IDSE_EP_ITERATOR* tree = BuildTree(context, schema->engine());
    // The count of live objects and the heap reading have to be taken while the tree still exists,
    // but outside the measured time.
    state.PauseTiming();
    bytes = HeapInUse() - before;
    elements = static_cast<size_t>(context.liveObjects);
    // Timing resumes before the release, so the figure covers tearing the tree down as well as
    // building it.
    state.ResumeTiming();
    tree->Release();
  }
  state.counters["definitions"] = schema->count();
  state.counters["elements"] = static_cast<double>(elements);
  if (elements > 0 && bytes > 0) {
    state.counters["bytes_per_element"] = static_cast<double>(bytes) / elements;
  }
  // The two flags together give time per iteration divided by elements, in seconds: 1,000 elements
  // in 2 ms is 0.000002, which the console shows as 2u.
  state.counters["us_per_element"] = benchmark::Counter(
      static_cast<double>(elements),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GetSchema)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// ---- A full read of the demo printer -------------------------------------

// The demo printer on snmpsimd, shared by the two read benchmarks.
agents::SharedAgent<agents::SnmpsimAgent> g_demoAgent([] {
  return agents::SnmpsimAgent::FromFile(
      "harbor", std::string(ORVALINK_SOURCE_DIR) + "/tests/data/demo/harbor.snmprec");
});

// One engine for the whole run, started on the first call. Nothing here shuts it down with the
// pointer, so main does that at the end.
ProviderEngine* DefaultMapsEngine() {
  static std::unique_ptr<ProviderEngine> engine = [] {
    auto started = std::make_unique<ProviderEngine>();
    started->Initialise((std::string(ORVALINK_SOURCE_DIR) + "/maps").c_str());
    return started;
  }();
  return engine.get();
}

// Seconds per read from the last run of each benchmark. 0 means no run finished, and main then
// prints no ratio.
double providerReadSeconds = 0;
double toolReadSeconds = 0;

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void BM_FullTreeGetValue(benchmark::State& state) {
  agents::SnmpsimAgent* agent = g_demoAgent.get();
  if (!agent->running()) {
    state.SkipWithError(agent->error().c_str());
    return;
  }
  orvalink::ElementContext context;
  context.engine = DefaultMapsEngine();
  IDSE_EP_ITERATOR* tree = BuildTree(context, *DefaultMapsEngine());
  IUnknown* unknown = nullptr;
  // The downcast on the next line holds only if the IUnknown returned is the one in the
  // composite's IDSE_ELEMENT base. The query also adds a reference, which top->Release() gives
  // back.
  tree->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
  auto* top = static_cast<IDSE_COMPOSITE*>(static_cast<IDSE_ELEMENT*>(unknown));
  host::DeviceSettings settings;
  settings.address = agent->address();
  settings.readCommunity = "harbor";
  settings.writeCommunity = "harbor";
  settings.timeout = 100;
  settings.retries = 1;
  auto parent = host::SettingsParent::Create(settings);
  // The parent carries the address, communities, timeout and retries, so it must be set before the
  // first GetValue.
  top->SetParent(parent->element());
  host::CompletionCallback callback;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) top->GetValue(&callback);
  providerReadSeconds = Seconds(std::chrono::steady_clock::now() - start) / state.iterations();
  // The state after the last read goes out as a counter, so a read that ended in an error can be
  // told from a good one beside its time.
  DSE_ELEMENT_STATE outcome = DSE_ELEMENT_NO_ERROR;
  top->get_ElementState(&outcome);
  state.counters["state"] = outcome;
  top->Release();
  tree->Release();
  // The parent goes last, after the references to the elements that point to it are released.
  parent.reset();
}
BENCHMARK(BM_FullTreeGetValue)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NetSnmpWalkOfTheDemoPrinter(benchmark::State& state) {
  agents::SnmpsimAgent* agent = g_demoAgent.get();
  if (!agent->running()) {
    state.SkipWithError(agent->error().c_str());
    return;
  }
  // The empty -m loads no MIB files, and -On with -Oq prints numeric OIDs in short form. One retry
  // matches the provider's setting, and discarding the output keeps terminal writing out of the
  // time.
  const std::string command = "snmpwalk -v1 -c harbor -m '' -On -Oq -t 1 -r 1 " + agent->address() +
                              " 1.3.6.1 > /dev/null 2>&1";
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // A missing snmpwalk also ends here, since the shell then returns a nonzero status. Returning
    // early leaves toolReadSeconds unset by this run.
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("snmpwalk failed (Debian package snmp)");
      return;
    }
  }
  toolReadSeconds = Seconds(std::chrono::steady_clock::now() - start) / state.iterations();
}
BENCHMARK(BM_NetSnmpWalkOfTheDemoPrinter)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  // A benchmark filter or a skipped benchmark can leave either figure at 0, which would make the
  // ratio meaningless. With both present, 20 ms against 40 ms prints 0.50.
  if (providerReadSeconds > 0 && toolReadSeconds > 0) {
    std::printf(
        "full read of the demo printer: provider %.2f ms, snmpwalk -v1 %.2f ms, ratio %.2f\n",
        providerReadSeconds * 1e3, toolReadSeconds * 1e3, providerReadSeconds / toolReadSeconds);
  }
  // Shut down explicitly while main is still running, ahead of the destruction of static objects.
  DefaultMapsEngine()->Shutdown();
  benchmark::Shutdown();
  return 0;
}
