// The fleet read against one device after another: `orvalink read` of
// sysName and the supplies' descriptions and levels (11 exchanges a
// printer) over simulated printers spread across eight snmpsimd processes,
// each behind a proxy that delays every datagram 10 ms each way. Prints
// devices per second for --parallel 32 and --parallel 1 through the same
// delays. ORVALINK_FLEET_DEVICES sets the number of printers (default 64).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "agents/printer_fleet.h"
#include "agents/temp_dir.h"

namespace {

size_t FleetSize() {
  const char* text = std::getenv("ORVALINK_FLEET_DEVICES");
  return text != nullptr && std::atoi(text) > 0 ? static_cast<size_t>(std::atoi(text)) : 64;
}

void BM_FleetRead(benchmark::State& state) {
  static agents::PrinterFleet fleet(FleetSize(), 8, std::chrono::milliseconds(10));
  if (!fleet.running()) {
    state.SkipWithError(fleet.error().c_str());
    return;
  }
  agents::TempDir dir("fleet-bench");
  std::string devices = fleet.WriteFiles(dir, false, "devices.txt");
  std::string command = std::string(ORVALINK_BINARY_DIR) + "/bin/orvalink read --devices " +
                        devices + " --config " + dir.path() + "/fleet.yml --parallel " +
                        std::to_string(state.range(0)) + " --json 705 2856 2859 > " + dir.path() +
                        "/out.json 2> " + dir.path() + "/err.txt";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError(
          ("orvalink read failed: " + agents::ReadTextFile(dir.path() + "/err.txt")).c_str());
      return;
    }
  }
  state.counters["devices"] = static_cast<double>(fleet.size());
  state.counters["devices_per_second"] = benchmark::Counter(
      static_cast<double>(fleet.size()) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FleetRead)
    ->Arg(32)
    ->Arg(1)
    ->ArgName("parallel")
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
