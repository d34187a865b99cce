// `orvalink status` and `orvalink read` on the recordings of real printers
// (../shared/recordings, or $ORVALINK_RECORDINGS): every supply and tray of
// each printer is on its status page, and what is printed on an 80-column
// terminal fits it. Skipped, as ctest reports, where the recordings are
// absent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include "agents/recordings.h"
#include "cli_fixture.h"

namespace {

using cli_test::CliRun;
using cli_test::Describe;
using cli_test::Json;
using cli_test::ParseOrFail;
using cli_test::RunCli;
using cli_test::Terminal;

struct Printer {
  const char* file;
  size_t supplies;  // rows of prtMarkerSuppliesTable
  size_t trays;     // rows of prtInputTable
};

// From the recordings' README.
const Printer kPrinters[] = {
    {"librenms-jetdirect_m880", 15, 4},  {"librenms-jetdirect_m252dw", 4, 2},
    {"librenms-konica", 17, 0},          {"librenms-ricoh_mpc3002", 5, 5},
    {"librenms-brother_hl5370dw", 3, 2}, {"librenms-dell-laser_s5830dn", 4, 4},
};

size_t WidestLine(const std::string& text) {
  size_t widest = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    size_t width = 0;
    for (char c : line) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    widest = std::max(widest, width);
  }
  return widest;
}

class RecordedPrinterTest : public testing::TestWithParam<Printer> {};

TEST_P(RecordedPrinterTest, StatusShowsEverySupplyAndTrayAndFits) {
  const Printer& printer = GetParam();
  const std::string path = agents::RecordingFolder() + "/" + printer.file + ".snmprec";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no recording at " << path;
  auto agent = agents::SnmpsimAgent::FromFile("harbor", path);
  if (!agent->running()) GTEST_SKIP() << "snmpsimd: " << agent->error();
  agents::TempDir dir("cli");
  const std::vector<std::string> device = {"--device", agent->address(), "--community", "harbor"};

  std::vector<std::string> args = {"status", "--json"};
  args.insert(args.end(), device.begin(), device.end());
  CliRun run = RunCli(dir, args);
  ASSERT_EQ(run.exit, 0) << Describe(run);
  Json status = ParseOrFail(run.out);
  EXPECT_EQ(status.at("complete"), true);
  ASSERT_EQ(status.at("supplies").size(), printer.supplies);
  EXPECT_EQ(status.at("trays").size(), printer.trays);
  for (const Json& supply : status.at("supplies")) {
    EXPECT_FALSE(supply.at("description").get<std::string>().empty()) << supply.dump();
    // A level is a percentage or says what it means.
    EXPECT_TRUE(!supply.at("percent").is_null() || !supply.at("levelName").is_null() ||
                supply.at("level").is_number())
        << supply.dump();
  }
  EXPECT_FALSE(status.at("system").at("description").get<std::string>().empty());

  // What fits an 80-column terminal, where the runner can give one (Wine
  // gives a child none).
  if (!cli_test::HasTerminals()) return;
  for (const char* command : {"status", "read"}) {
    args = {command};
    args.insert(args.end(), device.begin(), device.end());
    run = RunCli(dir, args, {{"COLUMNS", "80"}, {"NO_COLOR", "1"}}, Terminal::kStdout);
    ASSERT_EQ(run.exit, 0) << Describe(run);
    EXPECT_LE(WidestLine(run.out), 80u) << command << "\n" << run.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Recordings, RecordedPrinterTest, testing::ValuesIn(kPrinters),
                         [](const testing::TestParamInfo<Printer>& info) {
                           std::string name = info.param.file;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
