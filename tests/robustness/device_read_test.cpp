// `orvalink read` against printers that answer only part of what the map
// files describe, served by snmpsimd from small recordings
// (tests/data/robustness/*.snmprec): what the device lacks reads as nothing,
// never as made-up rows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "agents/snmpsim_agent.h"
#include "agents/temp_dir.h"
#include "run_cli.h"

namespace {

using testing::HasSubstr;

#ifdef _WIN32
const std::string kModule = ORVALINK_BINARY_DIR "/bin/orvalink_provider.dll";
#else
const std::string kModule = ORVALINK_BINARY_DIR "/bin/orvalink_provider.so";
#endif

// A printer without HOST-RESOURCES-MIB tables (many small printers have
// none): those tables have no rows, while the supplies it has are listed.
TEST(DeviceRead, ATableTheDeviceLacksHasNoRows) {
  auto agent = agents::SnmpsimAgent::FromFile(
      "printer", ORVALINK_SOURCE_DIR "/tests/data/robustness/no_devices.snmprec");
  if (!agent->running()) GTEST_SKIP() << "snmpsimd: " << agent->error();
  agents::TempDir dir("robustness");
  cli_test::CliRun run = cli_test::RunCli(
      dir, {"read", "--module", kModule, "--device", agent->address(), "--community", "printer",
            "--timeout", "2", "--retries", "1", "1000", "2800"});
  const std::string output = run.out + run.err;
  EXPECT_EQ(run.exit, 0) << output;
  EXPECT_THAT(output, HasSubstr("hrDeviceTable (1000): no rows\n"));
  EXPECT_THAT(output, HasSubstr("prtMarkerSuppliesTable (2800): 2 rows\n"));
  EXPECT_THAT(output, HasSubstr("Drum Unit"));
}

}  // namespace
