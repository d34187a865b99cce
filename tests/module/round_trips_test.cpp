// A whole read in the fewest requests reads what one element at a time
// reads: for each recording of a real printer, the demo printer and this
// machine's snmpd, the loaded module with the default map files reads the
// tree three ways, each through a counting proxy:
//
//   - one GetValue on the top composite, SNMPv1 (scalars of a composite in
//     shared GetRequests, tables in lockstep);
//   - one GetValue on each scalar and each table's column alone, SNMPv1;
//   - one GetValue on the top composite with device setting 994 at 2
//     (SNMPv2c, tables with GetBulk).
//
// Every element's value and state, and every table's rows, are the same in
// all three (Counter64 values aside, which SNMPv1 cannot carry; on snmpd
// the values that change by the second aside), and each GetValue completes
// once, naming the element it was called on: a whole read the top
// composite alone, one element at a time each element in the order read. The whole SNMPv1 read
// sends exactly the least requests a reader in lockstep needs (agents/least_requests.h), except on
// a device that leaves objects unanswered, whose timeouts cost more.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "agents/least_requests.h"
#include "agents/recordings.h"
#include "agents/snmpd_agent.h"
#include "agents/snmpsim_agent.h"
#include "agents/wire_proxy.h"
#include "host/element_info.h"
#include "host/element_walk.h"
#include "host/settings_parent.h"
#include "module/module_fixture.h"
#include "module/tree_reading.h"
#include "platform/com_ptr.h"

namespace {

using module_test::TreeReading;
using platform::ComPtr;

constexpr char kCommunity[] = "harbor";
// Replies from snmpsimd on a loaded machine come late now and then; a late
// answer to the first try still counts during the second.
constexpr int32_t kTimeout = 100;
constexpr int32_t kRetries = 1;
// A device that leaves objects unanswered makes every read wait out their
// timeouts: shorter ones there, long enough still for a late reply of a
// loaded machine's snmpsimd.
constexpr int32_t kSilentObjectsTimeout = 50;

struct Device {
  std::string name;
  std::string recording;  // empty for snmpd
  bool answersEverything = true;
};

std::vector<Device> Devices() {
  std::vector<Device> devices;
  const std::string folder = agents::RecordingFolder();
  std::error_code failure;
  for (const auto& entry : std::filesystem::directory_iterator(folder, failure)) {
    if (entry.path().extension() != ".snmprec") continue;
    const std::string name = entry.path().stem().string();
    // The zebra leaves eight objects unanswered (the recordings' README).
    devices.push_back({name, entry.path().string(), name.find("zebra") == std::string::npos});
  }
  std::sort(devices.begin(), devices.end(),
            [](const Device& a, const Device& b) { return a.name < b.name; });
  devices.push_back({"demo", ORVALINK_SOURCE_DIR "/tests/data/demo/harbor.snmprec", true});
  devices.push_back({"snmpd", "", true});
  return devices;
}

// The ids of the elements whose values two reads need not share: Counter64
// ones, and on snmpd the values that change while the test runs.
std::set<INT> Unshared(IDSE_EP_ITERATOR* schema, bool snmpd) {
  std::set<INT> ids;
  if (snmpd) {
    // sysUpTime, hrSystemUptime, hrSystemDate, hrSystemNumUsers,
    // hrSystemProcesses, hrStorageUsed, hrProcessorLoad.
    ids = {703, 801, 802, 805, 806, 956, 1152};
  }
  std::vector<ComPtr<IDSE_ELEMENT>> todo = host::AllElements(schema);
  schema->Reset();
  while (!todo.empty()) {
    ComPtr<IDSE_ELEMENT> element = std::move(todo.back());
    todo.pop_back();
    std::optional<host::ElementInfo> info = host::InfoOf(element.get());
    if (info && info->syntax == 70) {
      INT id = 0;
      element->get_ElementId(&id);
      ids.insert(id);
    }
    if (ComPtr<IDSE_EP_ITERATOR> below = host::IteratorOf(element.get())) {
      for (ComPtr<IDSE_ELEMENT>& child : host::AllElements(below.get()))
        todo.push_back(std::move(child));
      below->Reset();
    }
  }
  return ids;
}

// The top composite's id.
INT IdOf(IDSE_EP_ITERATOR* schema) {
  INT id = -1;
  auto top = ComPtr<IDSE_EP_ITERATOR>::Retain(schema).As<IDSE_COMPOSITE>(IID_IDSE_COMPOSITE);
  if (top) top->get_ElementId(&id);
  return id;
}

// The ids of a reading's scalars and then its tables' columns: the order in
// which one element at a time reads them.
std::vector<INT> ReadOrder(const TreeReading& reading) {
  std::vector<INT> ids;
  for (const module_test::ScalarReading& scalar : reading.scalars) ids.push_back(scalar.id);
  for (const module_test::TableReading& table : reading.tables) {
    for (const module_test::ScalarReading& column : table.columns) ids.push_back(column.id);
  }
  return ids;
}

class RoundTripsTest : public ::testing::TestWithParam<Device> {};

TEST_P(RoundTripsTest, WholeReadsReadWhatOneElementAtATimeReads) {
  const Device& device = GetParam();
  std::unique_ptr<agents::SnmpsimAgent> simulated;
  std::unique_ptr<agents::SnmpdAgent> snmpd;
  std::string address;
  if (device.recording.empty()) {
    snmpd = std::make_unique<agents::SnmpdAgent>();
    if (!snmpd->running()) GTEST_SKIP() << snmpd->error();
    address = snmpd->address();
  } else {
    simulated = agents::SnmpsimAgent::FromFile(kCommunity, device.recording);
    if (!simulated->running()) GTEST_SKIP() << "snmpsimd: " << simulated->error();
    address = simulated->address();
  }
  module_test::LoadedModule module(module_test::DefaultMapFolder());
  ASSERT_TRUE(module.loaded()) << module.error();
  agents::WireProxy proxy(address, {});
  ASSERT_TRUE(proxy.running());

  struct Way {
    const char* name;
    int32_t version;
    bool whole;
  } ways[] = {{"whole, SNMPv1", 1, true},
              {"one element at a time, SNMPv1", 1, false},
              {"whole, SNMPv2c", 2, true}};
  std::vector<TreeReading> readings;
  std::vector<int> requests;
  std::set<INT> unshared;
  agents::Coverage coverage;
  for (const Way& way : ways) {
    auto parent = host::SettingsParent::Create(
        {.address = proxy.address(),
         .readCommunity = kCommunity,
         .timeout = device.answersEverything ? kTimeout : kSilentObjectsTimeout,
         .retries = kRetries,
         .version = way.version});
    ComPtr<IDSE_EP_ITERATOR> schema = module.Schema();
    if (readings.empty()) {
      unshared = Unshared(schema.get(), snmpd != nullptr);
      coverage = agents::CoverageOf(schema.get());
    }
    const int before = proxy.requests();
    readings.push_back(way.whole
                           ? module_test::ReadWholeTree(schema.get(), parent->element())
                           : module_test::ReadElementByElement(schema.get(), parent->element()));
    requests.push_back(proxy.requests() - before);
    const TreeReading& reading = readings.back();
    EXPECT_EQ(reading.getValue, S_OK) << way.name;
    EXPECT_EQ(reading.completes, way.whole ? 1u : reading.scalarCount) << way.name;
    EXPECT_EQ(reading.completed,
              way.whole ? std::vector<INT>{IdOf(schema.get())} : ReadOrder(reading))
        << way.name;
    // The elements count what the wire saw.
    EXPECT_EQ(reading.exchanges.requests, requests.back()) << way.name;
    if (device.answersEverything) {
      EXPECT_EQ(reading.exchanges.repliesUsed, requests.back()) << way.name;
    }
  }
  for (size_t i = 1; i < readings.size(); ++i) {
    for (const std::string& difference :
         module_test::Differences(readings[0], readings[i], unshared)) {
      ADD_FAILURE() << ways[i].name << " against " << ways[0].name << ": " << difference;
    }
  }

  const agents::Objects objects = device.recording.empty()
                                      ? agents::ObjectsOfAgent(address, kCommunity)
                                      : agents::ObjectsOfRecording(device.recording);
  const agents::LeastRequests least = agents::Least(coverage, objects);
  std::printf("%s: %d requests whole (least %d), %d one at a time, %d with SNMPv2c (least %d)\n",
              device.name.c_str(), requests[0], least.lockstepV1, requests[1], requests[2],
              least.getBulk);
  if (device.answersEverything) {
    EXPECT_EQ(requests[0], least.lockstepV1);
    EXPECT_LT(requests[2], requests[0]);
  } else {
    EXPECT_GT(requests[0], least.lockstepV1);  // what its silence costs
  }
}

INSTANTIATE_TEST_SUITE_P(Devices, RoundTripsTest, ::testing::ValuesIn(Devices()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           std::replace_if(
                               name.begin(), name.end(),
                               [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                               '_');
                           return name;
                         });

}  // namespace
