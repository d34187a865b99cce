// `orvalink read` against printers that answer only part of what the map
// files describe, served by snmpsimd from small recordings
// (tests/data/robustness/*.snmprec): what the device lacks reads as nothing,
// never as made-up rows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "agents/snmpsim_agent.h"
#include "robustness/run_orvalink.h"

namespace {

using testing::HasSubstr;

const std::string kModule = ORVALINK_BINARY_DIR "/bin/orvalink_provider.so";

// A printer without HOST-RESOURCES-MIB tables (many small printers have
// none): those tables have no rows, while the supplies it has are listed.
TEST(DeviceRead, ATableTheDeviceLacksHasNoRows) {
  auto agent = agents::SnmpsimAgent::FromFile(
      "printer", ORVALINK_SOURCE_DIR "/tests/data/robustness/no_devices.snmprec");
  if (!agent->running()) GTEST_SKIP() << "snmpsimd: " << agent->error();
  robustness::CliRun run = robustness::RunOrvalink(
      {"read", "--module", kModule, "--device", agent->address(), "--community", "printer",
       "--timeout", "2", "--retries", "1", "1000", "2800"});
  EXPECT_EQ(run.exit, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("hrDeviceTable (1000): no rows\n"));
  EXPECT_THAT(run.output, HasSubstr("prtMarkerSuppliesTable (2800): 2 rows\n"));
  EXPECT_THAT(run.output, HasSubstr("Drum Unit"));
}

}  // namespace
