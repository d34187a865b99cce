// Benchmarks of the provider module, loaded from a copy of the built module
// as a host loads it and driven through its exports only.
//
//   BM_GetSchema/<n>     GetSchema and the release of the tree on generated
//                        map files of n definitions (a root, groups of four
//                        scalars, tables of a row and three columns). The
//                        counter bytes_per_element is the heap a held tree
//                        takes per element (glibc's allocator statistics).
//   BM_ReadDemoPrinter   one GetValue on the top composite of the default
//                        map files against snmpsimd serving the demo printer.
//   BM_SnmpwalkDemoPrinter  net-snmp's snmpwalk (SNMPv1, as the provider
//                        speaks) of the subtrees those map files cover, on
//                        the same agent: the ratio of the two is the
//                        provider's cost beside a plain walk.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "agents/shared_agent.h"
#include "agents/snmpsim_agent.h"
#include "agents/temp_dir.h"
#include "contract/dse_interfaces.h"
#include "host/completion_callback.h"
#include "host/settings_parent.h"
#include "module_copy.h"
#include "platform/com_ptr.h"

namespace {

using platform::ComPtr;

std::string Line(const std::string& name, int id, const std::string& oid,
                 const std::string& position, const char* syntax, const char* access,
                 const char* kind, const std::string& index = "") {
  return name + "\t" + std::to_string(id) + "\t" + oid + "\t" + position + "\t\t0\t0\t" + syntax +
         "\t" + access + "\t\t" + kind + "\t" + index + "\t\t\t\n";
}

// Map files of about count definitions, all in HRMap.txt. Blocks of ten: a
// group of four scalars, and a table with its row and three columns.
std::string GeneratedSchema(int count) {
  const std::string base = "1.3.6.1.4.1.99998";
  std::string text = Line("root", 1, base, "1", "", "not-accessible", "root-OID");
  int id = 10000;  // clear of the settings ids 995 to 999
  for (int block = 1; 10 * block <= count; ++block) {
    const std::string b = std::to_string(block);
    const std::string groupAt = "1." + std::to_string(2 * block - 1);
    const std::string tableAt = "1." + std::to_string(2 * block);
    const std::string group = base + ".1." + b;
    text += Line("group" + b, id++, group, groupAt, "", "not-accessible", "row");
    for (int k = 1; k <= 4; ++k) {
      text += Line("scalar" + b + "_" + std::to_string(k), id++, group + "." + std::to_string(k),
                   groupAt + "." + std::to_string(k), "integer", "read-only", "dynamic");
    }
    const std::string table = base + ".2." + b;
    const int entryId = id + 1;
    text += Line("table" + b, id++, table, tableAt, "", "not-accessible", "table",
                 std::to_string(entryId + 1));
    text += Line("entry" + b, id++, table + ".1", tableAt + ".1", "", "not-accessible", "row");
    for (int k = 1; k <= 3; ++k) {
      text += Line("column" + b + "_" + std::to_string(k), id++, table + ".1." + std::to_string(k),
                   tableAt + ".1." + std::to_string(k), "integer", "read-only", "dynamic");
    }
  }
  return text;
}

using bench::ModuleCopy;

// Elements of a tree: the top and everything below it, counted through the
// iterators.
int CountElements(IDSE_EP_ITERATOR* iterator) {
  int count = 0;
  iterator->Reset();
  for (;;) {
    VARIANT item;
    VariantInit(&item);
    iterator->Next(1, &item, nullptr);
    if (V_VT(&item) != VT_UNKNOWN) break;
    ++count;
    IUnknown* element = V_UNKNOWN(&item);
    IDSE_EP_ITERATOR* inner = nullptr;
    if (ComPtr<IDSE_COMPOSITE> composite =
            ComPtr<IUnknown>::Retain(element).As<IDSE_COMPOSITE>(IID_IDSE_COMPOSITE)) {
      composite->get_ElementIterator(&inner);
    } else if (ComPtr<IDSE_COLLECTION> collection =
                   ComPtr<IUnknown>::Retain(element).As<IDSE_COLLECTION>(IID_IDSE_COLLECTION)) {
      collection->get_ElementIterator(&inner);
    }
    if (inner != nullptr) {
      // A collection's iterator hands out its row; count the row's children.
      count += CountElements(inner);
      inner->Release();
    }
    VariantClear(&item);
  }
  return count;
}

size_t HeapInUse() { return mallinfo2().uordblks; }

void BM_GetSchema(benchmark::State& state) {
  const int definitions = static_cast<int>(state.range(0));
  static std::map<int, std::unique_ptr<ModuleCopy>> copies;
  auto& copy = copies[definitions];
  if (!copy) copy = ModuleCopy::WithHrMap(GeneratedSchema(definitions));
  IDSE_EP* provider = copy->Provider();
  if (provider == nullptr) {
    state.SkipWithError(copy->error().c_str());
    return;
  }
  for (auto _ : state) {
    IDSE_EP_ITERATOR* schema = nullptr;
    provider->GetSchema(&schema);
    benchmark::DoNotOptimize(schema);
    schema->Release();
  }
  // Memory a held tree takes, per element.
  const size_t before = HeapInUse();
  IDSE_EP_ITERATOR* schema = nullptr;
  provider->GetSchema(&schema);
  const size_t held = HeapInUse() - before;
  const int elements = 1 + CountElements(schema);
  schema->Release();
  state.counters["elements"] = elements;
  state.counters["bytes_per_element"] = static_cast<double>(held) / elements;
  state.SetItemsProcessed(state.iterations() * elements);
}
BENCHMARK(BM_GetSchema)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The demo printer on snmpsimd, shared by the two read benchmarks.
agents::SharedAgent<agents::SnmpsimAgent> g_demoAgent([] {
  return agents::SnmpsimAgent::FromFile("harbor",
                                        ORVALINK_SOURCE_DIR "/tests/data/demo/harbor.snmprec");
});

void BM_ReadDemoPrinter(benchmark::State& state) {
  agents::SnmpsimAgent* agent = g_demoAgent.get();
  if (!agent->running()) {
    state.SkipWithError(("snmpsimd: " + agent->error()).c_str());
    return;
  }
  static ModuleCopy copy("");
  IDSE_EP* provider = copy.Provider();
  if (provider == nullptr) {
    state.SkipWithError(copy.error().c_str());
    return;
  }
  ComPtr<host::SettingsParent> parent =
      host::SettingsParent::Create({.address = agent->address(), .timeout = 100, .retries = 1});
  ComPtr<IDSE_EP_ITERATOR> schema;
  provider->GetSchema(schema.put());
  ComPtr<IDSE_COMPOSITE> top = schema.As<IDSE_COMPOSITE>(IID_IDSE_COMPOSITE);
  top->SetParent(parent->element());
  host::CompletionCallback callback;
  for (auto _ : state) top->GetValue(&callback);
  if (callback.count() != static_cast<size_t>(state.iterations()))
    state.SkipWithError("a read did not complete once");
  top.reset();
  schema.reset();
}
BENCHMARK(BM_ReadDemoPrinter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_SnmpwalkDemoPrinter(benchmark::State& state) {
  agents::SnmpsimAgent* agent = g_demoAgent.get();
  if (!agent->running()) {
    state.SkipWithError(("snmpsimd: " + agent->error()).c_str());
    return;
  }
  // The system group, HOST-RESOURCES-MIB and Printer-MIB: what the default
  // map files read.
  std::string command;
  for (const char* subtree : {"1.3.6.1.2.1.1", "1.3.6.1.2.1.25", "1.3.6.1.2.1.43"}) {
    if (!command.empty()) command += " && ";
    command += "snmpwalk -v1 -c harbor -On -t 1 -r 1 " + agent->address() + " " + subtree;
  }
  command = "(" + command + ") > /dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("snmpwalk failed");
      break;
    }
  }
}
BENCHMARK(BM_SnmpwalkDemoPrinter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
