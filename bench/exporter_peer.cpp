// exporter_peer: `orvalink exporter` beside Prometheus's snmp_exporter
// (Debian's prometheus-snmp-exporter), in one run, on the recordings of
// real printers (../shared/recordings or $ORVALINK_RECORDINGS; the zebra's
// patched copy in place of the original, whose objects that are never
// answered would measure both exporters' timeouts).
//
// Each recording is served by snmpsimd behind a counting proxy that holds
// every datagram 5 ms each way (agents/wire_proxy.h). The peer runs with
// bench/snmp.yml, which walks the table OIDs the exporter reports and gets
// the system scalars it reports, with the peer's default max_repetitions,
// timeout and retries; the exporter with the same timeout and retries. For
// SNMPv1 and SNMPv2c it measures, per printer, the requests of one probe
// and its time, and over a fleet of 200 targets (the recordings in turn)
// probed 32 at a time, probes per second and the CPU time each process
// spent per probe. It prints the figures and the ratios per version with
// the goals: the median over the printers of requests per probe at most
// 0.5 of the peer's (SNMPv1) or 0.6 (SNMPv2c), probes per second at least
// 2 times the peer's (SNMPv1) or 1.5 times (SNMPv2c), and CPU per probe no
// higher.
//
// Then, with the exporter's default pool, it sends 1,000 probes on 64
// connections over 16 targets: 12 live printers (the recordings in turn),
// 2 silent addresses and 2 closed ports, and prints how many probes of live
// printers came back up 0 (the goal: none) and their times.
//
// Linux only, as the exporter is. Arguments, when given, keep only the
// printers whose names contain one; a first argument --silent-only measures
// only the silent printers beside live ones.
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agents/child_process.h"
#include "agents/fault_agent.h"
#include "agents/fault_mib.h"
#include "agents/free_port.h"
#include "agents/recordings.h"
#include "agents/snmpsim_agent.h"
#include "agents/temp_dir.h"
#include "agents/wire_proxy.h"
#include "name_filter.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char kCommunity[] = "harbor";
constexpr size_t kFleetTargets = 200;
constexpr size_t kConcurrent = 32;

// The peer's defaults (snmp_exporter 0.21): 5 s per try, 3 retries.
constexpr char kExporterConfig[] =
    "auths:\n"
    "  v1: {community: harbor, version: 1, timeout: 5, retries: 3}\n"
    "  v2: {community: harbor, version: 2, timeout: 5, retries: 3}\n";

// A program on a port of 127.0.0.1, with a folder of its own, stopped with
// the object.
class Server {
 public:
  bool Start(const std::vector<std::string>& argv, const std::string& logName) {
    return process_.Start(argv, {}, dir_.path() + "/" + logName);
  }
  // Waits until GET path answers.
  bool WaitReady(uint16_t port, const std::string& path) {
    for (int i = 0; i < 500 && process_.Running(); ++i) {
      httplib::Client client("127.0.0.1", port);
      if (auto result = client.Get(path.c_str()); result && result->status < 500) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  // The CPU time the process has used, in seconds.
  double CpuSeconds() const {
    std::ifstream stat("/proc/" + std::to_string(process_.pid()) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; fields >> field; ++i) {
      if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
      if (i == 15) break;
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  agents::TempDir& dir() { return dir_; }
  agents::ChildProcess& process() { return process_; }

 private:
  agents::TempDir dir_{"exporter-peer"};
  agents::ChildProcess process_;
};

// One exporter under test: how to ask it for a probe.
struct Exporter {
  std::string name;
  uint16_t port = 0;
  Server* server = nullptr;
  // The probe's path for target with the version's settings.
  std::string (*path)(const std::string& target, int version);
};

std::string OursPath(const std::string& target, int version) {
  return "/probe?target=" + target + "&auth=v" + std::to_string(version);
}
std::string PeerPath(const std::string& target, int version) {
  return "/snmp?target=" + target + "&module=printer_v" + std::to_string(version);
}

// One probe: whether it answered 200 (and, for ours, up), and its time.
struct Probe {
  bool up = false;
  double seconds = 0;
};

Probe ProbeOnce(const Exporter& exporter, const std::string& target, int version) {
  httplib::Client client("127.0.0.1", exporter.port);
  client.set_read_timeout(30s);
  const auto start = Clock::now();
  httplib::Result result = client.Get(exporter.path(target, version).c_str());
  Probe probe;
  probe.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  probe.up =
      result && result->status == 200 && result->body.find("orvalink_up 0") == std::string::npos;
  return probe;
}

struct Printer {
  std::string name;
  std::unique_ptr<agents::SnmpsimAgent> agent;
  std::unique_ptr<agents::WireProxy> proxy;
};

// Per printer and version, for ours and the peer.
struct Figures {
  int requests[2] = {0, 0};
  double seconds[2] = {0, 0};
  bool up[2] = {false, false};
};

// The fleet run of one exporter: probes per second, CPU per probe, and the
// probes that did not come back up.
struct Fleet {
  double probesPerSecond = 0;
  double cpuPerProbe = 0;
  int down = 0;
};

Fleet RunFleet(const Exporter& exporter, const std::vector<Printer>& printers, int version) {
  std::atomic<size_t> next{0};
  std::atomic<int> down{0};
  const double cpuBefore = exporter.server->CpuSeconds();
  const auto start = Clock::now();
  std::vector<std::thread> clients;
  for (size_t c = 0; c < kConcurrent; ++c) {
    clients.emplace_back([&] {
      for (size_t i = next++; i < kFleetTargets; i = next++) {
        const Printer& printer = printers[i % printers.size()];
        if (!ProbeOnce(exporter, printer.proxy->address(), version).up) ++down;
      }
    });
  }
  for (std::thread& client : clients) client.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  Fleet fleet;
  fleet.probesPerSecond = kFleetTargets / seconds;
  fleet.cpuPerProbe = (exporter.server->CpuSeconds() - cpuBefore) / kFleetTargets;
  fleet.down = down;
  return fleet;
}

// A recording as the fault agent serves it: numbers as integers, the rest
// as text. The agent answers at once from a thread of this program, so that
// many probes at a time measure the exporter rather than snmpsimd.
void FillFromRecording(const std::string& path, agents::FaultMib* mib) {
  for (const auto& [oid, recorded] : agents::ReadRecording(path)) {
    const bool number =
        recorded.tag == "2" || recorded.tag == "65" || recorded.tag == "66" || recorded.tag == "67";
    char* end = nullptr;
    const long value = number ? std::strtol(recorded.value.c_str(), &end, 10) : 0;
    if (number && end != nullptr && *end == '\0') {
      mib->Add(oid, static_cast<int32_t>(value));
    } else {
      mib->Add(oid, recorded.value);
    }
  }
}

// 1,000 probes on 64 connections over 12 live printers, 2 silent
// addresses and 2 closed ports: the probes of live printers that were not
// up, and their times. The live printers are the recordings in turn, served
// by the fault agent behind proxies that hold each datagram 5 ms each way.
void SilentBesideLive(const Exporter& exporter, const std::vector<std::string>& recordings) {
  constexpr size_t kProbes = 1000, kConnections = 64;
  agents::SilentUdpPort silent[2];
  std::vector<std::unique_ptr<agents::FaultMib>> mibs;
  std::vector<std::unique_ptr<agents::FaultAgent>> agents;
  std::vector<std::unique_ptr<agents::WireProxy>> proxies;
  agents::WireFaults slow;
  slow.delay = 5ms;
  std::vector<std::string> targets;
  for (size_t i = 0; i < 12; ++i) {
    mibs.push_back(std::make_unique<agents::FaultMib>());
    FillFromRecording(recordings[i % recordings.size()], mibs.back().get());
    agents.push_back(std::make_unique<agents::FaultAgent>(mibs.back()->Script()));
    proxies.push_back(std::make_unique<agents::WireProxy>(agents.back()->address(), slow));
    targets.push_back(proxies.back()->address());
  }
  const size_t live = targets.size();
  for (auto& port : silent) targets.push_back(port.address());
  for (int i = 0; i < 2; ++i)
    targets.push_back("127.0.0.1:" + std::to_string(agents::PickFreeUdpPort()));
  std::atomic<size_t> next{0};
  std::atomic<int> liveDown{0}, otherUp{0};
  std::vector<std::vector<double>> times(kConnections);
  const auto start = Clock::now();
  std::vector<std::thread> clients;
  for (size_t c = 0; c < kConnections; ++c) {
    clients.emplace_back([&, c] {
      for (size_t i = next++; i < kProbes; i = next++) {
        const size_t t = i % targets.size();
        const Probe probe = ProbeOnce(exporter, targets[t], 1);
        if (t < live) {
          times[c].push_back(probe.seconds);
          if (!probe.up) ++liveDown;
        } else if (probe.up) {
          ++otherUp;
        }
      }
    });
  }
  for (std::thread& client : clients) client.join();
  std::vector<double> all;
  for (const auto& some : times) all.insert(all.end(), some.begin(), some.end());
  std::sort(all.begin(), all.end());
  auto at = [&](double share) {
    return all.empty() ? 0 : all[std::min(all.size() - 1, static_cast<size_t>(share * all.size()))];
  };
  std::printf(
      "Silent printers beside live ones: %zu probes on %zu connections over 12 live printers, 2 "
      "silent addresses and 2 closed ports, the default pool, in %.1f s\n\n"
      "| probes of live printers | not up (goal 0) | p50 (ms) | p99 (ms) | max (ms) |\n"
      "|---|---|---|---|---|\n| %zu | %d (%s) | %.0f | %.0f | %.0f |\n\n",
      kProbes, kConnections, std::chrono::duration<double>(Clock::now() - start).count(),
      all.size(), liveDown.load(), liveDown == 0 ? "met" : "MISSED", 1000 * at(0.5),
      1000 * at(0.99), 1000 * (all.empty() ? 0 : all.back()));
  if (otherUp > 0)
    std::printf("(%d probes of silent or closed targets came back up)\n\n", otherUp.load());
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  // --silent-only: only the silent printers beside live ones.
  const bool silentOnly = argc > 1 && std::string(argv[1]) == "--silent-only";
  if (silentOnly) {
    --argc;
    ++argv;
  }
  auto wanted = [&](const std::string& name) { return bench::Wanted(argc, argv, name); };
  // The printers: each recording, the zebra's patched copy for its original.
  const std::string folder = agents::RecordingFolder();
  std::vector<std::pair<std::string, std::string>> recordings;
  std::error_code failure;
  for (const auto& entry : fs::directory_iterator(folder, failure)) {
    if (entry.path().extension() != ".snmprec") continue;
    std::string name = entry.path().stem().string();
    fs::path path = entry.path();
    if (name.find("zebra") != std::string::npos) {
      path = fs::path(folder) / "patched" / entry.path().filename();
      name += " (patched)";
    }
    if (wanted(name)) recordings.emplace_back(name, path.string());
  }
  std::sort(recordings.begin(), recordings.end());
  if (recordings.empty()) {
    std::fprintf(stderr, "exporter_peer: no recordings at %s\n", folder.c_str());
    return 1;
  }
  agents::WireFaults slow;
  slow.delay = 5ms;
  std::vector<Printer> printers;
  for (const auto& [name, path] : recordings) {
    Printer printer{name, agents::SnmpsimAgent::FromFile(kCommunity, path), nullptr};
    if (!printer.agent->running()) {
      std::fprintf(stderr, "exporter_peer: %s: snmpsimd: %s\n", name.c_str(),
                   printer.agent->error().c_str());
      continue;
    }
    printer.proxy = std::make_unique<agents::WireProxy>(printer.agent->address(), slow);
    if (printer.proxy->running()) printers.push_back(std::move(printer));
  }

  // The two exporters.
  Server ours, peer;
  const uint16_t ourPort = agents::PickFreeTcpPort();
  const uint16_t peerPort = agents::PickFreeTcpPort();
  ours.dir().WriteFile("exporter.yml", kExporterConfig);
  const std::string bin = std::string(ORVALINK_BINARY_DIR) + "/bin";
  if (!ours.Start({bin + "/orvalink", "exporter", "--listen",
                   "127.0.0.1:" + std::to_string(ourPort), "--config",
                   ours.dir().path() + "/exporter.yml", "--module", bin + "/orvalink_provider.so"},
                  "orvalink.log") ||
      !ours.WaitReady(ourPort, "/metrics")) {
    std::fprintf(stderr, "exporter_peer: orvalink exporter did not start\n");
    return 1;
  }
  if (!peer.Start(
          {"prometheus-snmp-exporter",
           "--config.file=" + std::string(ORVALINK_SOURCE_DIR) + "/bench/snmp.yml",
           "--web.listen-address=127.0.0.1:" + std::to_string(peerPort), "--log.level=warn"},
          "peer.log") ||
      !peer.WaitReady(peerPort, "/metrics")) {
    std::fprintf(stderr, "exporter_peer: prometheus-snmp-exporter did not start\n");
    return 1;
  }
  const Exporter exporters[2] = {{"orvalink exporter", ourPort, &ours, OursPath},
                                 {"snmp_exporter", peerPort, &peer, PeerPath}};

  for (int version : {1, 2}) {
    if (silentOnly) break;
    std::vector<Figures> figures(printers.size());
    for (size_t p = 0; p < printers.size(); ++p) {
      for (int e = 0; e < 2; ++e) {
        ProbeOnce(exporters[e], printers[p].proxy->address(), version);  // warm
        const int before = printers[p].proxy->requests();
        const Probe probe = ProbeOnce(exporters[e], printers[p].proxy->address(), version);
        figures[p].requests[e] = printers[p].proxy->requests() - before;
        figures[p].seconds[e] = probe.seconds;
        figures[p].up[e] = probe.up;
      }
    }
    Fleet fleets[2];
    for (int e = 0; e < 2; ++e) fleets[e] = RunFleet(exporters[e], printers, version);

    std::printf(
        "SNMPv%s, 5 ms each way: one probe of each printer\n\n"
        "| printer | requests ours | requests peer | ours/peer | probe ours (ms) | probe peer (ms) "
        "| ours/peer |\n|---|---|---|---|---|---|---|\n",
        version == 1 ? "1" : "2c");
    std::vector<double> requestRatios, timeRatios;
    for (size_t p = 0; p < printers.size(); ++p) {
      const Figures& f = figures[p];
      const double requestRatio = f.requests[1] > 0 ? 1.0 * f.requests[0] / f.requests[1] : 0;
      const double timeRatio = f.seconds[1] > 0 ? f.seconds[0] / f.seconds[1] : 0;
      requestRatios.push_back(requestRatio);
      timeRatios.push_back(timeRatio);
      std::printf("| %s | %d%s | %d%s | %.2f | %.0f | %.0f | %.2f |\n", printers[p].name.c_str(),
                  f.requests[0], f.up[0] ? "" : " (down)", f.requests[1], f.up[1] ? "" : " (down)",
                  requestRatio, 1000 * f.seconds[0], 1000 * f.seconds[1], timeRatio);
    }
    const double requestGoal = version == 1 ? 0.5 : 0.6;
    const double rateGoal = version == 1 ? 2.0 : 1.5;
    const double medianRequests = Median(requestRatios);
    const double rateRatio =
        fleets[1].probesPerSecond > 0 ? fleets[0].probesPerSecond / fleets[1].probesPerSecond : 0;
    const double cpuRatio =
        fleets[1].cpuPerProbe > 0 ? fleets[0].cpuPerProbe / fleets[1].cpuPerProbe : 0;
    std::printf(
        "\nFleet: %zu probes, %zu at a time\n\n"
        "| exporter | probes/s | CPU per probe (ms) | probes not up |\n|---|---|---|---|\n",
        kFleetTargets, kConcurrent);
    for (int e = 0; e < 2; ++e) {
      std::printf("| %s | %.1f | %.2f | %d |\n", exporters[e].name.c_str(),
                  fleets[e].probesPerSecond, 1000 * fleets[e].cpuPerProbe, fleets[e].down);
    }
    std::printf(
        "\nSNMPv%s ratios, ours to the peer's: requests per probe %.2f (median; goal at most "
        "%.1f: %s), probe time %.2f (median), probes/s %.2f (goal at least %.1f: %s), CPU per "
        "probe %.2f (goal at most 1: %s)\n\n",
        version == 1 ? "1" : "2c", medianRequests, requestGoal,
        medianRequests <= requestGoal ? "met" : "MISSED", Median(timeRatios), rateRatio, rateGoal,
        rateRatio >= rateGoal ? "met" : "MISSED", cpuRatio, cpuRatio <= 1 ? "met" : "MISSED");
  }
  std::vector<std::string> paths;
  for (const auto& recording : recordings) paths.push_back(recording.second);
  SilentBesideLive(exporters[0], paths);
  return 0;
}
