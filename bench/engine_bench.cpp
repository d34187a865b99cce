// The SNMP operations against a local snmpd: a table walk of a 1,000-row
// column beside net-snmp's own `snmpwalk -v1` on the same column, and get
// round trips on loopback, and the value conversions on their own. snmpwalk runs as a program, so
// its figure includes starting it (without loading MIB files). Prints the walk ratio at the end
// (below 1: the provider's walk is faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "agents/shared_agent.h"
#include "agents/snmpd_agent.h"
#include "elements/value_helpers.h"
#include "engine/provider_engine.h"
#include "schema/element_definition.h"
#include "snmp/date_and_time.h"
#include "snmp/value_conversion.h"

namespace {

using orvalink::ProviderEngine;

constexpr int kRows = 1000;
const std::string kColumn = "1.3.6.1.4.1.99996.1.1";
constexpr int32_t kTimeout = 100;
constexpr int32_t kRetries = 1;

// The snmpd every benchmark reads: kRows rows of the column kColumn.
agents::SharedAgent<agents::SnmpdAgent> g_agent([] {
  agents::SnmpdOptions options;
  for (int row = 1; row <= kRows; ++row) {
    // First index 1 for every row: the whole column is one group, list 1.
    options.overrides.push_back(kColumn + ".1." + std::to_string(row) + " integer " +
                                std::to_string(row));
  }
  return std::make_unique<agents::SnmpdAgent>(options);
});

// The agent, or null once the benchmark was told why it cannot run.
agents::SnmpdAgent* RunningAgent(benchmark::State& state) {
  agents::SnmpdAgent* agent = g_agent.get();
  if (agent->running()) return agent;
  state.SkipWithError(agent->error().c_str());
  return nullptr;
}

ProviderEngine* Engine() {
  static std::unique_ptr<ProviderEngine> engine = [] {
    auto started = std::make_unique<ProviderEngine>();
    started->Initialise((std::string(ORVALINK_SOURCE_DIR) + "/tests/data/engine/maps").c_str());
    return started;
  }();
  return engine.get();
}

// Seconds per walk of the last run of each benchmark, for the ratio.
double providerWalkSeconds = 0;
double toolWalkSeconds = 0;

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void BM_SnmpWalk1000Rows(benchmark::State& state) {
  agents::SnmpdAgent* agent = RunningAgent(state);
  if (agent == nullptr) return;
  const std::string address = agent->address();
  orvalink::ValueLists lists;
  size_t rows = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    orvalink::ClearLists(&lists);
    Engine()->SnmpWalk({kColumn.c_str(), address.c_str(), agent->read_community().c_str(), kTimeout,
                        kRetries, orvalink::kMapSyntaxInteger},
                       &lists);
    rows = lists[0].size();
  }
  providerWalkSeconds = Seconds(std::chrono::steady_clock::now() - start) / state.iterations();
  if (rows != kRows) state.SkipWithError("the walk did not read every row");
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_SnmpWalk1000Rows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NetSnmpWalkTool1000Rows(benchmark::State& state) {
  agents::SnmpdAgent* agent = RunningAgent(state);
  if (agent == nullptr) return;
  const std::string command = "snmpwalk -v1 -c " + agent->read_community() +
                              " -m '' -On -Oq -t 1 -r 1 " + agent->address() + " " + kColumn +
                              " > /dev/null 2>&1";
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("snmpwalk failed (Debian package snmp)");
      return;
    }
  }
  toolWalkSeconds = Seconds(std::chrono::steady_clock::now() - start) / state.iterations();
}
BENCHMARK(BM_NetSnmpWalkTool1000Rows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SnmpGetRoundTrip(benchmark::State& state) {
  agents::SnmpdAgent* agent = RunningAgent(state);
  if (agent == nullptr) return;
  const std::string address = agent->address();
  const std::string oid = kColumn + ".1.500";
  orvalink::ValueLists lists;
  for (auto _ : state) {
    orvalink::ClearLists(&lists);
    if (Engine()->SnmpGet({oid.c_str(), address.c_str(), agent->read_community().c_str(), kTimeout,
                           kRetries, orvalink::kMapSyntaxInteger},
                          &lists) != 1) {
      state.SkipWithError("get failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());  // items/s: round trips per second
}
BENCHMARK(BM_SnmpGetRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Value conversion, without the network: one response binding of each
// common kind into a record, and DateAndTime text into a date.
void BM_RecordFromBinding(benchmark::State& state) {
  snmp_client::Vb vb{snmp_client::Oid("1.3.6.1.2.1.43.11.1.1.6.1.1")};
  int32_t syntax = orvalink::kMapSyntaxOctetString;
  switch (state.range(0)) {
    case 0:
      vb.set_value(snmp_client::SnmpInt32(-3));
      state.SetLabel("INTEGER");
      break;
    case 1:
      vb.set_value(snmp_client::OctetStr("Black Toner Cartridge HP CE390A"));
      state.SetLabel("OCTET STRING");
      break;
    default: {
      const unsigned char date[] = {0x07, 0xEA, 0x0C, 0x12, 0x0A, 0x1E,
                                    0x0F, 0x00, 0x2B, 0x01, 0x00};
      vb.set_value(snmp_client::OctetStr(date, sizeof date));
      syntax = orvalink::kMapSyntaxDateAndTime;
      state.SetLabel("DateAndTime");
      break;
    }
  }
  for (auto _ : state) {
    orvalink::ValueRecord record = orvalink::RecordFromBinding(vb, syntax);
    benchmark::DoNotOptimize(record.value);
  }
}
BENCHMARK(BM_RecordFromBinding)->DenseRange(0, 2);

void BM_DateAndTimeToDate(benchmark::State& state) {
  for (auto _ : state) {
    orvalink::ValueRecord record;
    V_VT(&record.value) = VT_BSTR;
    V_BSTR(&record.value) = SysAllocString(OLESTR("07 EA 0C 12 0A 1E 0F 00 2B 01 00"));
    orvalink::DateAndTimeToDate(&record);
    benchmark::DoNotOptimize(record.value);
  }
}
BENCHMARK(BM_DateAndTimeToDate);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  if (providerWalkSeconds > 0 && toolWalkSeconds > 0) {
    std::printf(
        "walk of %d rows: provider %.2f ms, snmpwalk -v1 %.2f ms, ratio %.2f (target <= 1)\n",
        kRows, providerWalkSeconds * 1e3, toolWalkSeconds * 1e3,
        providerWalkSeconds / toolWalkSeconds);
  }
  Engine()->Shutdown();
  benchmark::Shutdown();
  return 0;
}
