// Codec and walk figures for the SNMP client library.
//
//   BM_Encode*/BM_Decode*  one typical request or response through the codec
//   BM_Walk1000            a get-next walk of 1,000 objects against a local snmpd
//   BM_Snmpwalk1000        `snmpwalk -v1 -On` over the same objects
//   BM_LocaliseKey/N       one SNMPv3 key from a passphrase (RFC 3414 A.2) and
//                          its localisation, per hash: what a session pays once
//                          per engine, protocol and passphrase
//   BM_Get/v2c, BM_Get/v3  one get of sysName on a warm session, SNMPv2c and
//                          SNMPv3 authPriv (SHA-256, AES-128)
//   BM_FirstGetV3          the same on a new session each time: discovery, two
//                          keys localised, then the get
//
// After the run the two walks are printed side by side with their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "agents/shared_agent.h"
#include "agents/snmpd_agent.h"
#include "ber.h"
#include "snmp_client/snmp.h"
#include "v3.h"

namespace {

using namespace snmp_client;

// Sets how many objects the agent is given, the count BM_Walk1000 demands and the number in the
// closing line, so these stay in step.
constexpr int kWalkObjects = 1000;
const char kWalkRoot[] = "1.3.6.1.4.1.99999.2";

// A Response as printers send them: a few bindings of mixed types.
ber::Message TypicalResponse() {
  ber::Message message;
  message.community = "harbor";
  message.pdu.set_type(kPduResponse);
  message.pdu.set_request_id(0x61457483);
  Vb descr{Oid("1.3.6.1.2.1.25.3.2.1.3.1")};
  descr.set_value(OctetStr("HP Color LaserJet Pro M252dw"));
  Vb level{Oid("1.3.6.1.2.1.43.11.1.1.9.1.1")};
  level.set_value(SnmpInt32(-3));
  Vb counter{Oid("1.3.6.1.2.1.2.2.1.10.1")};
  counter.set_value(Counter32(496910));
  Vb date{Oid("1.3.6.1.2.1.25.1.2.0")};
  // The value holds zero octets, so its length of 11 is passed explicitly; read as a C string it
  // would end at the first zero.
  const unsigned char dateBytes[] = {0x07, 0xEA, 0x0C, 0x12, 0x0A, 0x06,
                                     0x07, 0x00, 0x2B, 0x00, 0x00};
  date.set_value(OctetStr(dateBytes, sizeof dateBytes));
  Vb ip{Oid("1.3.6.1.2.1.4.20.1.1.192.168.1.20")};
  ip.set_value(IpAddress("192.168.1.20"));
  for (const Vb* vb : {&descr, &level, &counter, &date, &ip}) message.pdu += *vb;
  return message;
}

void BM_EncodeGetRequest(benchmark::State& state) {
  ber::Message message;
  message.community = "harbor";
  message.pdu.set_request_id(12345);
  message.pdu += Vb(Oid("1.3.6.1.2.1.43.11.1.1.9.1.1"));
  ber::Bytes out;
  for (auto _ : state) {
    // Emptying the buffer in each pass means that out.size() after the loop is the length of one
    // message, which the byte rate below multiplies by the number of passes.
    out.clear();
    ber::EncodeMessage(message, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_EncodeGetRequest);

void BM_EncodeResponse(benchmark::State& state) {
  const ber::Message message = TypicalResponse();
  ber::Bytes out;
  for (auto _ : state) {
    out.clear();
    ber::EncodeMessage(message, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_EncodeResponse);

void BM_DecodeResponse(benchmark::State& state) {
  ber::Bytes bytes;
  // Encoding happens once, ahead of the loop, so only decoding is timed, and the input is whatever
  // this codec's own encoder produces.
  ber::EncodeMessage(TypicalResponse(), bytes);
  for (auto _ : state) {
    // Decoding into a new message each time keeps the bindings of one pass out of the next;
    // building and freeing it is part of the figure.
    ber::Message message;
    auto error = ber::DecodeMessage(bytes.data(), bytes.size(), message);
    benchmark::DoNotOptimize(error);
    benchmark::DoNotOptimize(message.pdu.get_vb_count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeResponse);

// The snmpd both walks read: kWalkObjects integers below kWalkRoot.
agents::SharedAgent<agents::SnmpdAgent> g_walkAgent([] {
  agents::SnmpdOptions options;
  for (int i = 1; i <= kWalkObjects; ++i) {
    // For i = 7 this gives "1.3.6.1.4.1.99999.2.7.0 integer 7", so every object lies strictly
    // below the root where the walks start.
    options.overrides.push_back(std::string(kWalkRoot) + "." + std::to_string(i) + ".0 integer " +
                                std::to_string(i));
  }
  // The user name, passphrases and protocols must agree with those in BenchTarget, or the version
  // 3 gets fail.
  options.extraLines = {"createUser bench SHA-256 \"bench-auth-phrase\" AES \"bench-priv-phrase\"",
                        "rouser -s usm bench priv"};
  return std::make_unique<agents::SnmpdAgent>(options);
});

// WalkReporter writes these two and main reads them after the runs. Zero means that the walk was
// filtered out or failed.
double g_walkSeconds = 0;
double g_snmpwalkSeconds = 0;

// The walk agent, or null with the benchmark skipped and why.
agents::SnmpdAgent* RunningAgent(benchmark::State& state) {
  // Callers must return at once on null, since the skip has already been recorded with the agent's
  // own error text.
  agents::SnmpdAgent& agent = *g_walkAgent;
  if (!agent.running()) {
    state.SkipWithError(agent.error().c_str());
    return nullptr;
  }
  return &agent;
}

// Session and target are made once, outside the loop, so a pass measures only the requests of one
// walk, sent one after another.
void BM_Walk1000(benchmark::State& state) {
  agents::SnmpdAgent* running = RunningAgent(state);
  if (running == nullptr) return;
  agents::SnmpdAgent& agent = *running;
  int status = 0;
  Snmp session(status);
  CTarget target(GenAddress(agent.address().c_str()));
  target.set_readcommunity(OctetStr(agent.read_community().c_str()));
  const Oid root(kWalkRoot);
  int objects = 0;
  for (auto _ : state) {
    objects = 0;
    Pdu pdu;
    pdu += Vb(root);
    for (;;) {
      // The reply replaces the contents of pdu, and the same pdu goes out again, so each request
      // continues from the object just returned. A full walk takes 1,001 requests: 1,000 that
      // count and a last one that ends it, by an error status here or by an OID outside the root
      // below.
      if (session.get_next(pdu, target) != kSnmpSuccess || pdu.get_error_status() != 0) break;
      if (!pdu[0].get_oid().starts_with(root)) break;
      ++objects;
    }
  }
  // The count restarts in each pass, so this tests the last one. A walk broken off early would
  // otherwise look like a fast one.
  if (objects != kWalkObjects) state.SkipWithError("the walk did not see every object");
  state.counters["objects"] = objects;
}
// Real time is needed because most of a walk is spent waiting for the agent, which CPU time leaves
// out. WalkReporter relies on the millisecond unit here and on BM_Snmpwalk1000.
BENCHMARK(BM_Walk1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Snmpwalk1000(benchmark::State& state) {
  agents::SnmpdAgent* running = RunningAgent(state);
  if (running == nullptr) return;
  agents::SnmpdAgent& agent = *running;
  // Each pass also pays for starting a shell and the snmpwalk process, while the in-process walk
  // reuses an open session. Output is discarded, so no terminal slows it down.
  const std::string command = "snmpwalk -v1 -On -c " + agent.read_community() + " " +
                              agent.address() + " " + kWalkRoot + " > /dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("snmpwalk failed");
      break;
    }
  }
}
BENCHMARK(BM_Snmpwalk1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LocaliseKey(benchmark::State& state) {
  const auto hash = static_cast<crypto::Hash>(state.range(0));
  // The second byte is zero, so the length of 12 is given; without it the string would hold one
  // byte.
  const std::string engine("\x80\x00\x1f\x88\x80\x01\x02\x03\x04\x05\x06\x07", 12);
  ber::Bytes ku, kul;
  for (auto _ : state) {
    // The first call fills ku and the second derives kul from it, so the order is fixed. Both are
    // repeated in each pass, and a failure of either ends the benchmark with the same message.
    if (!v3::PassphraseToKey(hash, "bench-auth-phrase", ku) ||
        !v3::LocalizeKey(hash, ku, engine, kul)) {
      state.SkipWithError("the platform lacks the hash");
      break;
    }
    benchmark::DoNotOptimize(kul.data());
  }
}
BENCHMARK(BM_LocaliseKey)
    ->ArgName("hash")
    ->Arg(static_cast<int>(crypto::Hash::kMd5))
    ->Arg(static_cast<int>(crypto::Hash::kSha1))
    ->Arg(static_cast<int>(crypto::Hash::kSha256))
    ->Arg(static_cast<int>(crypto::Hash::kSha512))
    ->Unit(benchmark::kMillisecond);

// Starts as a version 2c target; with v3 set, the version is replaced and the credentials added,
// so both variants reach the same agent.
CTarget BenchTarget(const agents::SnmpdAgent& agent, bool v3) {
  CTarget target(GenAddress(agent.address().c_str()));
  target.set_readcommunity(OctetStr(agent.read_community().c_str()));
  target.set_version(version2c);
  if (v3) {
    UsmSecurity security;
    security.user = "bench";
    security.auth = AuthProtocol::kSha256;
    security.authPassphrase = "bench-auth-phrase";
    security.priv = PrivProtocol::kAes128;
    security.privPassphrase = "bench-priv-phrase";
    target.set_version(version3);
    target.set_security(security);
  }
  return target;
}

bool GetSysName(Snmp& session, const CTarget& target) {
  Pdu pdu;
  pdu += Vb(Oid("1.3.6.1.2.1.1.5.0"));
  // Two things must hold: the exchange itself succeeded, and the agent's answer carries no error
  // status.
  return session.get(pdu, target) == kSnmpSuccess && pdu.get_error_status() == 0;
}

void BM_Get(benchmark::State& state) {
  agents::SnmpdAgent* running = RunningAgent(state);
  if (running == nullptr) return;
  agents::SnmpdAgent& agent = *running;
  int status = 0;
  Snmp session(status);
  // The argument is the protocol version: 3 selects authentication and encryption, 2 the community
  // string alone.
  const CTarget target = BenchTarget(agent, state.range(0) == 3);
  if (!GetSysName(session, target)) {  // discovery and keys before the clock runs
    state.SkipWithError("the get failed");
    return;
  }
  for (auto _ : state) {
    if (!GetSysName(session, target)) {
      state.SkipWithError("the get failed");
      break;
    }
  }
}
BENCHMARK(BM_Get)->ArgName("version")->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FirstGetV3(benchmark::State& state) {
  agents::SnmpdAgent* running = RunningAgent(state);
  if (running == nullptr) return;
  agents::SnmpdAgent& agent = *running;
  const CTarget target = BenchTarget(agent, true);
  for (auto _ : state) {
    int status = 0;
    // Unlike BM_Get, the session is created inside the loop, so nothing one session has learned or
    // derived carries over. Its setup and teardown are timed too.
    Snmp session(status);
    if (!GetSysName(session, target)) {
      state.SkipWithError("the get failed");
      break;
    }
  }
}
BENCHMARK(BM_FirstGetV3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the mean real time of the two walks for the closing comparison.
class WalkReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      // The adjusted time is per iteration in the benchmark's own unit, so 250 becomes 0.25 s for
      // the walks. For benchmarks in other units the result is wrong but unused, as neither name
      // below matches.
      const double seconds = run.GetAdjustedRealTime() / 1e3;  // reported in ms
      const std::string name = run.benchmark_name();
      // Compares only the start of the name, because the library appends suffixes such as
      // "/real_time" to it.
      if (name.rfind("BM_Walk1000", 0) == 0) g_walkSeconds = seconds;
      if (name.rfind("BM_Snmpwalk1000", 0) == 0) g_snmpwalkSeconds = seconds;
    }
    // The base class does the console printing; without this call the results would not appear.
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

// Written out instead of BENCHMARK_MAIN so that the custom reporter can be passed in and the
// comparison printed after the last run.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  WalkReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Both times are required, which also rules out dividing by zero. With 50 ms against 100 ms the
  // ratio printed is 0.50.
  if (g_walkSeconds > 0 && g_snmpwalkSeconds > 0) {
    std::printf(
        "\n%d-object walk: snmp_client %.1f ms, snmpwalk -v1 -On %.1f ms, ratio %.2f"
        " (below 1: snmp_client is faster)\n",
        kWalkObjects, g_walkSeconds * 1e3, g_snmpwalkSeconds * 1e3,
        g_walkSeconds / g_snmpwalkSeconds);
  }
  benchmark::Shutdown();
  return 0;
}
