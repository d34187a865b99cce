// round_trips: how many requests a full read of a printer takes, and how
// long the read takes on a slow network, beside net-snmp's own tools.
//
// For each recording of a real printer (../shared/recordings, or
// $ORVALINK_RECORDINGS), the demo printer and this machine's snmpd, every
// datagram on its way to the agent passes a counting proxy
// (agents/wire_proxy.h), retries included. Through the same proxy, in one
// run, it counts:
//
//   ours v1, ours v2c   one GetValue on the top composite of the default map
//                       files, through the built module, with device setting
//                       994 at 1 and at 2;
//   ours v3             the same over SNMPv3 (authPriv, SHA-256 and AES-128)
//                       on a proxy of its own, so engine discovery and key
//                       localisation are paid as by a first read (the
//                       recordings only: snmpsimd is given the user);
//   orvalink            `orvalink read` of the whole tree (SNMPv1);
//   snmpwalk loop       `snmpwalk -v1 -On -m ''` of each subtree the map
//                       files cover (the top composite's children);
//   snmpbulkwalk loop   `snmpbulkwalk -v2c -Cr25 -On -m ''` of the same;
//
// and computes from the recording (for snmpd, from a dump of it) the two
// least counts of a reader in lockstep (agents/least_requests.h): SNMPv1,
// one GetRequest for each composite's scalars and one GetNextRequest for
// those left unknown by a noSuchName, rows + 1 GetNextRequests for each
// table, and where a table meets the end of the agent's MIB one more to
// confirm it, after which no later table asks past it; SNMPv2c, one
// GetRequest for each composite's scalars and, for each table, one
// GetBulkRequest for every 64 bindings its columns need (each column's rows
// and the one after its end).
//
// Then, with the proxy holding every datagram 5 ms each way, it times ours
// (SNMPv1 and SNMPv2c) against both loops. It prints the figures as two
// tables and says whether each row meets the goals: SNMPv1 at most 1.15
// times its least count and at most half of the snmpwalk loop, SNMPv2c at
// most 1.15 times its least count (these count the requests that got an
// answer: what the unanswered ones cost is in the time), and at 5 ms at
// most half the snmpwalk loop's time (1.5 times on a device that leaves
// objects unanswered).
//
// Arguments, when given, keep only the devices whose names contain one.
//
// Every tool waits 0.5 s per try and tries twice. A device that leaves an
// object unanswered (the zebra recording) costs each tool its timeouts.
// One thread; the agents and the proxy run threads and processes of their
// own.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "agents/least_requests.h"
#include "agents/recordings.h"
#include "agents/snmpd_agent.h"
#include "agents/snmpsim_agent.h"
#include "agents/temp_dir.h"
#include "agents/v3_agents.h"
#include "agents/wire_proxy.h"
#include "contract/dse_interfaces.h"
#include "host/completion_callback.h"
#include "host/provider_module.h"
#include "host/settings_parent.h"
#include "name_filter.h"
#include "platform/com_ptr.h"

namespace {

namespace fs = std::filesystem;
using agents::Coverage;
using agents::LeastRequests;
using agents::Objects;
using platform::ComPtr;
using Clock = std::chrono::steady_clock;

constexpr int32_t kTimeout = 50;  // hundredths of a second, for every tool
constexpr int32_t kRetries = 1;
constexpr char kCommunity[] = "harbor";

// ---- the readers ---------------------------------------------------------------

// One whole read through the module: GetValue on the top composite.
// The SNMPv3 user of the v3 reads: authPriv with SHA-256 and AES-128, as
// snmpsimd is given it (agents::SnmpsimV3Arguments); the context names the
// recording.
const host::DeviceSettings kV3User{.version = 3,
                                   .user = "sha256aes",
                                   .authProtocol = 4,
                                   .authPassphrase = "sha256-auth-phrase",
                                   .privProtocol = 2,
                                   .privPassphrase = "aes128-priv-phrase",
                                   .context = kCommunity};

bool ReadThroughModule(host::ProviderModule& module, const std::string& address, int32_t version) {
  ComPtr<IDSE_EP> provider;
  ComPtr<IDSE_EP_ITERATOR> schema;
  if (FAILED(module.CreateProvider(provider.put())) || FAILED(provider->GetSchema(schema.put()))) {
    return false;
  }
  ComPtr<IDSE_COMPOSITE> top = schema.As<IDSE_COMPOSITE>(IID_IDSE_COMPOSITE);
  host::DeviceSettings settings = version == 3 ? kV3User : host::DeviceSettings{};
  settings.address = address;
  settings.readCommunity = kCommunity;
  settings.timeout = kTimeout;
  settings.retries = kRetries;
  settings.version = version;
  ComPtr<host::SettingsParent> parent = host::SettingsParent::Create(settings);
  if (!top || !parent || FAILED(top->SetParent(parent->element()))) return false;
  host::CompletionCallback callback;
  top->GetValue(&callback);
  return callback.count() == 1;
}

void RunQuietly(const std::string& command) {
  if (std::system((command + " > /dev/null 2>&1").c_str()) == -1) std::perror(command.c_str());
}

void WalkLoop(const char* tool, const std::string& address,
              const std::vector<std::string>& subtrees) {
  char timing[64];
  std::snprintf(timing, sizeof timing, " -t %g -r %d", kTimeout / 100.0, kRetries);
  for (const std::string& subtree : subtrees) {
    RunQuietly(std::string(tool) + " -c " + kCommunity + " -On -m ''" + timing + " " + address +
               " " + subtree);
  }
}

void OrvalinkRead(const std::string& address) {
  char timing[64];
  std::snprintf(timing, sizeof timing, " --timeout %g --retries %d", kTimeout / 100.0, kRetries);
  RunQuietly(std::string(ORVALINK_CLI) + " read --json --module " + ORVALINK_PROVIDER_MODULE +
             " --device " + address + " --community " + kCommunity + timing);
}

// Datagrams toward the agent while run runs, and how long it took.
struct Measure {
  int requests = 0;
  int answered = 0;  // replies relayed
  double seconds = 0;
};

Measure Count(agents::WireProxy& proxy, const std::function<void()>& run) {
  const int before = proxy.requests();
  const int repliesBefore = proxy.replies();
  const auto start = Clock::now();
  run();
  Measure measure;
  measure.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  measure.requests = proxy.requests() - before;
  measure.answered = proxy.replies() - repliesBefore;
  return measure;
}

std::string Ratio(double ours, double theirs) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", theirs > 0 ? ours / theirs : 0.0);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  auto wanted = [&](const std::string& name) { return bench::Wanted(argc, argv, name); };
  std::string error;
  std::unique_ptr<host::ProviderModule> module =
      host::ProviderModule::Load(ORVALINK_PROVIDER_MODULE, &error);
  if (!module) {
    std::fprintf(stderr, "round_trips: %s\n", error.c_str());
    return 1;
  }
  Coverage coverage;
  {
    ComPtr<IDSE_EP> provider;
    ComPtr<IDSE_EP_ITERATOR> schema;
    if (FAILED(module->CreateProvider(provider.put())) ||
        FAILED(provider->GetSchema(schema.put()))) {
      std::fprintf(stderr, "round_trips: the module gives no schema\n");
      return 1;
    }
    coverage = agents::CoverageOf(schema.get());
  }
  std::printf("The default map files cover %zu subtrees: %zu groups of scalars and %zu tables.\n\n",
              coverage.subtrees.size(), coverage.composites.size(), coverage.tables.size());

  // The devices: the recordings, the demo, snmpd.
  std::vector<std::pair<std::string, std::string>> recordings;  // name, path
  const std::string folder = agents::RecordingFolder();
  std::error_code failure;
  for (const auto& entry : fs::directory_iterator(folder, failure)) {
    if (entry.path().extension() == ".snmprec") {
      recordings.emplace_back(entry.path().stem().string(), entry.path().string());
    }
  }
  std::sort(recordings.begin(), recordings.end());
  if (recordings.empty()) std::printf("(no recordings at %s)\n", folder.c_str());
  recordings.emplace_back("demo (harbor)", ORVALINK_SOURCE_DIR "/tests/data/demo/harbor.snmprec");
  // The two recordings with faults, without them, for comparison (after
  // the ten rows).
  std::vector<std::pair<std::string, std::string>> patched;
  for (const auto& entry : fs::directory_iterator(fs::path(folder) / "patched", failure)) {
    if (entry.path().extension() == ".snmprec") {
      patched.emplace_back(entry.path().stem().string() + " (patched)", entry.path().string());
    }
  }
  std::sort(patched.begin(), patched.end());

  struct Row {
    std::string name;
    Measure v1, v2c, cli, walk, bulk;
    LeastRequests least;
    Measure v1Slow, v2cSlow, walkSlow, bulkSlow;
    // SNMPv3 (snmpsimd's recordings only): a first read on a new address,
    // engine discovery included.
    std::optional<Measure> v3, v3Slow;
  };
  std::vector<Row> rows;
  bool v3 = false;  // the agent also serves the SNMPv3 user
  auto measureDevice = [&](const std::string& name, const std::string& address,
                           const Objects& objects) {
    if (!wanted(name)) return;
    Row row;
    row.name = name;
    row.least = agents::Least(coverage, objects);
    {
      agents::WireProxy proxy(address, agents::WireFaults{});
      if (!proxy.running()) return;
      const std::string via = proxy.address();
      row.v1 = Count(proxy, [&] { ReadThroughModule(*module, via, 1); });
      row.v2c = Count(proxy, [&] { ReadThroughModule(*module, via, 2); });
      row.cli = Count(proxy, [&] { OrvalinkRead(via); });
      row.walk = Count(proxy, [&] { WalkLoop("snmpwalk -v1", via, coverage.subtrees); });
      row.bulk = Count(proxy, [&] { WalkLoop("snmpbulkwalk -v2c -Cr25", via, coverage.subtrees); });
    }
    if (v3) {
      agents::WireProxy proxy(address, agents::WireFaults{});
      row.v3 = Count(proxy, [&] { ReadThroughModule(*module, proxy.address(), 3); });
    }
    agents::WireFaults slow;
    slow.delay = std::chrono::milliseconds(5);
    agents::WireProxy proxy(address, slow);
    const std::string via = proxy.address();
    row.v1Slow = Count(proxy, [&] { ReadThroughModule(*module, via, 1); });
    row.v2cSlow = Count(proxy, [&] { ReadThroughModule(*module, via, 2); });
    row.walkSlow = Count(proxy, [&] { WalkLoop("snmpwalk -v1", via, coverage.subtrees); });
    row.bulkSlow =
        Count(proxy, [&] { WalkLoop("snmpbulkwalk -v2c -Cr25", via, coverage.subtrees); });
    if (v3) {
      agents::WireProxy slowV3(address, slow);
      row.v3Slow = Count(slowV3, [&] { ReadThroughModule(*module, slowV3.address(), 3); });
    }
    rows.push_back(row);
    std::fprintf(stderr, "round_trips: %s done\n", name.c_str());
  };

  auto measureRecordings = [&](const std::vector<std::pair<std::string, std::string>>& which) {
    for (const auto& [name, path] : which) {
      if (!wanted(name)) continue;
      auto agent = std::make_unique<agents::SnmpsimAgent>(
          std::vector<std::pair<std::string, std::string>>{
              {kCommunity, agents::ReadTextFile(path)}},
          agents::SnmpsimV3Arguments());
      v3 = true;
      if (!agent->running()) {
        std::printf("(%s: snmpsimd: %s)\n", name.c_str(), agent->error().c_str());
        continue;
      }
      measureDevice(name, agent->address(), agents::ObjectsOfRecording(path));
    }
  };
  measureRecordings(recordings);
  v3 = false;
  {
    agents::SnmpdAgent snmpd;
    if (!wanted("snmpd on this machine")) {
    } else if (snmpd.running()) {
      measureDevice("snmpd on this machine", snmpd.address(),
                    agents::ObjectsOfAgent(snmpd.address(), kCommunity));
    } else {
      std::printf("(snmpd: %s)\n", snmpd.error().c_str());
    }
  }
  const size_t tenRows = rows.size();
  measureRecordings(patched);

  std::printf(
      "Requests of a full read (every datagram toward the agent, retries included; in brackets "
      "those answered, where some were not)\n\n"
      "| device | ours v1 | ours v2c | orvalink read | snmpwalk -v1 loop | snmpbulkwalk loop | "
      "lockstep v1 least | GetBulk least | v1/least | v1/snmpwalk | v2c/least | v2c/snmpbulkwalk "
      "| goals |\n"
      "|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  auto requests = [](const Measure& m) {
    std::string text = std::to_string(m.requests);
    if (m.answered < m.requests) text += " (" + std::to_string(m.answered) + ")";
    return text;
  };
  int met = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    // Requests that got no answer cost time, not round trips.
    const int v1 = std::min(r.v1.requests, r.v1.answered);
    const int v2c = std::min(r.v2c.requests, r.v2c.answered);
    const bool silent = r.v1.answered < r.v1.requests;
    const double timeGoal = silent ? 1.5 : 0.5;
    const bool v1Goal = v1 <= 1.15 * r.least.lockstepV1 && v1 <= 0.5 * r.walk.requests;
    const bool v2cGoal = v2c <= 1.15 * r.least.getBulk;
    const bool slowGoal = r.v1Slow.seconds <= timeGoal * r.walkSlow.seconds &&
                          r.v2cSlow.seconds <= timeGoal * r.walkSlow.seconds;
    if (i < tenRows) met += v1Goal && v2cGoal && slowGoal ? 1 : 0;
    std::printf("| %s | %s | %s | %s | %d | %d | %d | %d | %s | %s | %s | %s | %s%s%s |\n",
                r.name.c_str(), requests(r.v1).c_str(), requests(r.v2c).c_str(),
                requests(r.cli).c_str(), r.walk.requests, r.bulk.requests, r.least.lockstepV1,
                r.least.getBulk, Ratio(v1, r.least.lockstepV1).c_str(),
                Ratio(r.v1.requests, r.walk.requests).c_str(), Ratio(v2c, r.least.getBulk).c_str(),
                Ratio(r.v2c.requests, r.bulk.requests).c_str(), v1Goal ? "v1 met" : "v1 MISSED",
                v2cGoal ? ", v2c met" : ", v2c MISSED", slowGoal ? ", 5 ms met" : ", 5 ms MISSED");
  }
  std::printf(
      "\nWall time of a full read with 5 ms delay each way (goal: ours at most 0.5 of the "
      "snmpwalk loop, 1.5 where objects go unanswered)\n\n"
      "| device | ours v1 (s) | ours v2c (s) | snmpwalk -v1 loop (s) | snmpbulkwalk loop (s) | "
      "v1/snmpwalk | v2c/snmpwalk |\n"
      "|---|---|---|---|---|---|---|\n");
  for (const Row& r : rows) {
    std::printf("| %s | %.3f | %.3f | %.3f | %.3f | %s | %s |\n", r.name.c_str(), r.v1Slow.seconds,
                r.v2cSlow.seconds, r.walkSlow.seconds, r.bulkSlow.seconds,
                Ratio(r.v1Slow.seconds, r.walkSlow.seconds).c_str(),
                Ratio(r.v2cSlow.seconds, r.walkSlow.seconds).c_str());
  }
  std::printf(
      "\nSNMPv3 (authPriv, SHA-256 and AES-128) beside SNMPv2c: a first read on a new address, "
      "engine discovery and key localisation included (goal: at most 2 requests more; at 5 ms each "
      "way at most v2c's time plus two round trips and one key localisation)\n\n"
      "| device | v2c requests | v3 requests | v3 - v2c | v2c at 5 ms (s) | v3 at 5 ms (s) | "
      "v3 - v2c (s) |\n"
      "|---|---|---|---|---|---|---|\n");
  for (const Row& r : rows) {
    if (!r.v3 || !r.v3Slow) continue;
    std::printf("| %s | %d | %d | %+d | %.3f | %.3f | %+.3f |\n", r.name.c_str(), r.v2c.requests,
                r.v3->requests, r.v3->requests - r.v2c.requests, r.v2cSlow.seconds,
                r.v3Slow->seconds, r.v3Slow->seconds - r.v2cSlow.seconds);
  }
  std::printf("\nAll goals met on %d of %zu rows (the patched recordings aside).\n", met, tenRows);
  return 0;
}
