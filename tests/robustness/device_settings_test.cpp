// Device settings at the ends of their range, as a host may give them,
// through the loaded module (tests/data/robustness/maps) against snmpsimd
// serving tests/data/robustness/jobs.snmprec: every value of the settings'
// type is a read that works or fails cleanly.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "agents/snmpsim_agent.h"
#include "module/module_fixture.h"
#include "robustness/job_table_read.h"

namespace {

// The rows the recording holds.
constexpr INT kJobRows = 2;

TEST(DeviceSettings, TheLargestRetryCountReadsAnAnsweringDevice) {
  auto agent = agents::SnmpsimAgent::FromFile(
      "jobs", ORVALINK_SOURCE_DIR "/tests/data/robustness/jobs.snmprec");
  if (!agent->running()) GTEST_SKIP() << "snmpsimd: " << agent->error();
  module_test::LoadedModule module(robustness::kJobMaps);
  ASSERT_TRUE(module.loaded()) << module.error();
  robustness::JobTableRead read;
  robustness::ReadJobTable(
      module,
      {.address = agent->address(), .readCommunity = "jobs", .timeout = 200, .retries = INT32_MAX},
      &read);
  EXPECT_EQ(read.topState, DSE_ELEMENT_NO_ERROR);
  EXPECT_EQ(read.rows, kJobRows);
}

}  // namespace
