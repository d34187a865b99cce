// Whole reads of a printer through a network that loses, duplicates, delays
// past the timeout and reorders replies: snmpsimd serves the element tests'
// recording (tests/data/elements: scalars of every type, tables of one and
// two indexes, a column the device lacks), the wire proxy stands between it
// and the loaded module with the map files of that fixture. Every read must
// end with one Complete, and every value that is not the clean read's must
// carry an error state on its element: a lost reply may cost a value, never
// make one up.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "agents/snmpsim_agent.h"
#include "agents/wire_proxy.h"
#include "host/settings_parent.h"
#include "module/module_fixture.h"
#include "module/tree_reading.h"
#include "platform/com_ptr.h"

namespace {

using module_test::TreeReading;

constexpr char kCommunity[] = "printer";
const std::string kData = ORVALINK_SOURCE_DIR "/tests/data/elements/";

TreeReading ReadThrough(const module_test::LoadedModule& module, const std::string& address,
                        int32_t timeout, int32_t retries) {
  platform::ComPtr<host::SettingsParent> parent = host::SettingsParent::Create(
      {.address = address, .readCommunity = kCommunity, .timeout = timeout, .retries = retries});
  platform::ComPtr<IDSE_EP_ITERATOR> schema = module.Schema();
  return module_test::ReadWholeTree(schema.get(), parent->element());
}

TEST(LossyWire, EveryValueThatDiffersCarriesAnErrorState) {
  auto agent = agents::SnmpsimAgent::FromFile(kCommunity, kData + "printer.snmprec");
  if (!agent->running()) GTEST_SKIP() << "snmpsimd: " << agent->error();
  module_test::LoadedModule module(kData + "maps");
  ASSERT_TRUE(module.loaded()) << module.error();

  agents::WireProxy counting(agent->address(), {});
  ASSERT_TRUE(counting.running());
  const TreeReading clean = ReadThrough(module, counting.address(), 100, 1);
  ASSERT_EQ(clean.completes, 1u);
  ASSERT_EQ(clean.topState, DSE_ELEMENT_NO_ERROR);
  std::printf("a clean read: %zu scalars, %d requests\n", clean.scalarCount, counting.requests());

  agents::WireFaults faults;
  faults.dropPercent = 30;
  faults.duplicatePercent = 10;
  faults.latePercent = 10;
  faults.reorderPercent = 10;
  faults.lateBy = std::chrono::milliseconds(30);  // past the 20 ms of a try
  faults.seed = static_cast<uint32_t>(::testing::UnitTest::GetInstance()->random_seed());
  agents::WireProxy proxy(agent->address(), faults);
  ASSERT_TRUE(proxy.running());
  SCOPED_TRACE("wire seed " + std::to_string(faults.seed));

  constexpr int kReads = 20;
  int differing = 0;
  for (int i = 0; i < kReads; ++i) {
    SCOPED_TRACE("read " + std::to_string(i + 1));
    const TreeReading read = ReadThrough(module, proxy.address(), 2, 2);
    EXPECT_EQ(read.completes, 1u);
    EXPECT_EQ(read.scalarCount, clean.scalarCount);
    for (const std::string& difference : module_test::UnexplainedDifferences(clean, read)) {
      ADD_FAILURE() << difference;
    }
    differing += module_test::Differences(clean, read).empty() ? 0 : 1;
  }
  std::printf("%d reads, %d of them not the clean read; %d requests, %d replies, %d lost\n", kReads,
              differing, proxy.requests(), proxy.replies(), proxy.dropped());
}

}  // namespace
