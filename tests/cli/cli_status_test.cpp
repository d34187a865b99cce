// `orvalink status` on the demo printer: one screen that fits an 80-column
// terminal with every supply's level and every error by name, colour only
// on a terminal and never with NO_COLOR, and the same summary as JSON; and
// several devices at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace {

using cli_test::CliRun;
using cli_test::DemoPrinterTest;
using cli_test::Describe;
using cli_test::Json;
using cli_test::ParseOrFail;
using cli_test::RunCli;
using cli_test::Terminal;
using testing::HasSubstr;
using testing::Not;

// Splits at each '\n' and keeps blank lines as empty strings, but a final newline adds no extra
// entry: "a\n\n" gives "a" and "". The blank-line count in SeveralDevicesGiveOneDocumentALine
// depends on this.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

using StatusTest = DemoPrinterTest;

TEST_F(StatusTest, OneScreenThatFitsEightyColumns) {
  // The width and the wrapping are a terminal's: without one nothing is cut.
  if (!cli_test::HasTerminals()) GTEST_SKIP() << "no terminal for a child under Wine";
  // COLUMNS fixes the width. NO_COLOR also keeps escape sequences out of the output, where they
  // would add to the line lengths measured below without taking up room on the screen.
  CliRun run =
      RunCli(dir_, Device({"status"}), {{"COLUMNS", "80"}, {"NO_COLOR", "1"}}, Terminal::kStdout);
  ASSERT_EQ(run.exit, 0) << Describe(run);
  // size() counts bytes, so a line with multi-byte characters is held to a stricter limit than 80
  // columns.
  for (const std::string& line : Lines(run.out)) EXPECT_LE(line.size(), 80u) << line;
  EXPECT_THAT(run.out, Not(HasSubstr("\x1b"))) << "NO_COLOR";
  // Each part is looked for on its own, so the order of the sections is not checked. A bar has 20
  // cells, one for 5%, rounded to the nearest: 64% is 12.8 cells and shows 13, 37% is 7.4 and
  // shows 7. Percentages are cut, not rounded: 410 of 550 is 74.5% and shows 74%.
  const char* expected[] = {
      "Device    demo-printer at " /* address follows */,
      "          Kestrel Imaging CL-4200dn colour laser; firmware 2.4.1 (2026-09-14);\n"
      "          network card NC-7 rev B\n",
      "Location  Second floor copy room\n",
      "Uptime    3d 14:14:27\n",
      "Status    printer idle, device warning\n",
      "Errors    lowPaper, lowToner\n",
      "  Cyan Toner Cartridge CT-4200C     [#############.......]  64%\n",
      "  Magenta Toner Cartridge CT-4200M  [#######.............]  37%\n",
      "  Yellow Toner Cartridge CT-4200Y   [#...................]   6%\n",
      "  Black Toner Cartridge CT-4200K    [################....]  81%\n",
      "  Imaging Drum Unit DR-4200         some remaining\n",
      "  Transfer Belt TB-4200             unknown\n",
      "  Fuser Unit FU-4200                [#############.......]  67%\n",
      "  Waste Toner Box WT-4200           some remaining\n",
      "  Tray 2                Plain       [###############.....]  74%  410 of 550\n",
      "  Tray 3                Letterhead  [....................] empty  0 of 550\n",
      "  High capacity feeder  Recycled    unknown\n",
      "  warning  Yellow toner low (markerTonerAlmostEmpty)\n",
      "  warning  Waste toner box nearly full (markerWasteTonerReceptacleAlmostFull)\n",
  };
  for (const char* part : expected) EXPECT_THAT(run.out, HasSubstr(part));
}

// A narrower terminal gets shorter bars and wrapped names, and still every
// supply's percentage and every error by name.
TEST_F(StatusTest, NarrowerTerminalsToo) {
  if (!cli_test::HasTerminals()) GTEST_SKIP() << "no terminal for a child under Wine";
  // Kept as text because the same string goes into COLUMNS; std::stoul turns it into the limit for
  // the line lengths.
  for (const char* columns : {"60", "40"}) {
    CliRun run = RunCli(dir_, Device({"status"}), {{"COLUMNS", columns}, {"NO_COLOR", "1"}},
                        Terminal::kStdout);
    ASSERT_EQ(run.exit, 0) << Describe(run);
    for (const std::string& line : Lines(run.out))
      EXPECT_LE(line.size(), std::stoul(columns)) << columns << ": " << line;
    // The parts begin at the bar's closing bracket because the bar's length changes with the
    // width. The percentage is padded to three digits, hence the extra space before 6%. The two
    // error names must stay together on one line even at 40 columns.
    for (const char* part :
         {"]  64%", "]  37%", "]   6%", "]  81%", "]  67%", "]  74%", "lowPaper, lowToner"})
      EXPECT_THAT(run.out, HasSubstr(part)) << columns << "\n" << run.out;
  }
}

// Colour on a terminal only, and never with NO_COLOR.
TEST_F(StatusTest, ColourOnlyOnATerminal) {
  struct Case {
    Terminal on;
    const char* noColour;  // NO_COLOR's value; "" counts as unset
    bool coloured;
  };
  // The second and third rows each change one condition of the first, so a failure tells whether
  // NO_COLOR or the terminal check is at fault.
  const Case cases[] = {
      {Terminal::kStdout, "", true},
      {Terminal::kStdout, "1", false},
      {Terminal::kNone, "", false},
  };
  for (const Case& c : cases) {
    // Passes over single rows instead of skipping the test, so the row without a terminal is still
    // checked under Wine.
    if (c.on != Terminal::kNone && !cli_test::HasTerminals()) continue;  // Wine gives none
    CliRun run = RunCli(dir_, Device({"status"}), {{"NO_COLOR", c.noColour}}, c.on);
    ASSERT_EQ(run.exit, 0) << Describe(run);
    EXPECT_EQ(run.out.find("\x1b[") != std::string::npos, c.coloured) << run.out;
    if (c.coloured) {
      // Red starts at the bar and is reset right after the percentage, so it cannot run on into
      // the following text. The yellow toner, at 6%, is the low supply here.
      EXPECT_THAT(run.out, HasSubstr("\x1b[31m[#...................]   6%\x1b[0m"));
    }
  }
}

TEST_F(StatusTest, TheSameSummaryAsJson) {
  CliRun run = Cli(Device({"status", "--json"}));
  ASSERT_EQ(run.exit, 0) << Describe(run);
  Json json = ParseOrFail(run.out);
  EXPECT_EQ(json.at("complete"), true);
  EXPECT_EQ(json.at("system").at("name"), "demo-printer");
  // Time ticks are hundredths of a second: 31046713 is 310467 seconds, the 3d 14:14:27 of the text
  // page.
  EXPECT_EQ(json.at("system").at("uptime"), 31046713);
  EXPECT_EQ(json.at("printers")[0].at("statusName"), "idle");
  EXPECT_EQ(json.at("printers")[0].at("errors"), Json::parse(R"(["lowPaper", "lowToner"])"));
  const Json& supplies = json.at("supplies");
  // An ASSERT, because the fixed indexes below must exist: operator[] on a const Json array does
  // not check its range.
  ASSERT_EQ(supplies.size(), 8u);
  // Held as Json rather than int so that null can stand beside numbers. The drum, the belt and the
  // waste box (entries 4, 5 and 7) have no percentage and must give null, not 0.
  std::vector<Json> percents;
  for (const Json& supply : supplies) percents.push_back(supply.at("percent"));
  EXPECT_THAT(percents, testing::ElementsAre(64, 37, 6, 81, nullptr, nullptr, 67, nullptr));
  EXPECT_EQ(supplies[0].at("colorant"), "cyan");
  EXPECT_EQ(supplies[4].at("levelName"), "some remaining");
  EXPECT_EQ(json.at("trays")[1].at("media"), "Plain");
  // Entry 1 is Tray 2, since the list counts from 0; its 74 is cut from 74.5, as in the text.
  EXPECT_EQ(json.at("trays")[1].at("percent"), 74);
  ASSERT_EQ(json.at("alerts").size(), 3u);
  EXPECT_EQ(json.at("alerts")[0].at("severity"), "warning");
  EXPECT_EQ(json.at("alerts")[0].at("code"), "markerTonerAlmostEmpty");
}

// With several --device, each device in turn: one JSON document a line.
TEST_F(StatusTest, SeveralDevicesGiveOneDocumentALine) {
  for (const char* command : {"status", "read"}) {
    // The same agent is named twice, so both documents carry one address; a repeated device must
    // not be merged into one.
    CliRun run = Cli({command, "--json", "--device", agent_->address(), "--device",
                      agent_->address(), "--community", "harbor"});
    ASSERT_EQ(run.exit, 0) << Describe(run);
    std::vector<std::string> lines = Lines(run.out);
    // Also fails if a document is spread over several lines. The message is cut to 500 characters
    // because a full read is long.
    ASSERT_EQ(lines.size(), 2u) << run.out.substr(0, 500);
    for (const std::string& line : lines)
      EXPECT_EQ(ParseOrFail(line).at("device"), agent_->address());
  }
  CliRun run = Cli({"status", "--device", agent_->address(), "--device", agent_->address(),
                    "--community", "harbor"});
  ASSERT_EQ(run.exit, 0) << Describe(run);
  // The expected length comes from a run with one device: if that prints 25 lines, two devices
  // must give 2 * (25 + 1) = 52.
  EXPECT_EQ(Lines(run.out).size(), 2 * (Lines(Cli(Device({"status"})).out).size() + 1))
      << "a blank line after each";
}

}  // namespace

// Printers that leave parts of the status out still get their Status line:
// from the device's status where there is no printer row, "not reported"
// where the printer gives no status, and the errors it does give.
TEST(StatusLineTest, WhatThePrinterLeavesOutIsSaidSo) {
  // Recording lines are OID|type|value, with type 4 a string, 2 an integer, 6 an OID and an added
  // x for a value in hex. The pieces are joined in ascending OID order; keep that order when
  // adding lines, as snmpsim searches a recording by it.
  const std::string system =
      "1.3.6.1.2.1.1.1.0|4|Small printer\n"
      "1.3.6.1.2.1.1.5.0|4|small\n";
  // One hrDeviceTable row whose type is hrDevicePrinter. Its status column is left out so that
  // each case can add its own: 3 is warning, 2 is running.
  const std::string device =
      "1.3.6.1.2.1.25.3.2.1.1.1|2|1\n"
      "1.3.6.1.2.1.25.3.2.1.2.1|6|1.3.6.1.2.1.25.3.1.5\n"
      "1.3.6.1.2.1.25.3.2.1.3.1|4|Small printer\n";
  // The hex value 08 in the second case is 0000 1000. Bits count from the left starting at 0, so
  // bit 4 is set, which is doorOpen.
  struct Case {
    const char* what;
    std::string recording;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
  } cases[] = {
      {"no hrPrinterTable, the device warns",
       system + device + "1.3.6.1.2.1.25.3.2.1.5.1|2|3\n",
       {"Status    device warning\n"},
       {"Errors", "not read"}},
      {"a printer row without hrPrinterStatus",
       system + device + "1.3.6.1.2.1.25.3.2.1.5.1|2|2\n1.3.6.1.2.1.25.3.5.1.2.1|4x|08\n",
       {"Status    printer status not reported, device running\n", "Errors    doorOpen\n"},
       {"not read"}},
      {"no device either", system, {"Status    printer status not reported\n"}, {"Errors"}},
  };
  agents::TempDir dir("cli");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh agent for each case, living for one pass of the loop, so no case sees another's
    // recording.
    agents::SnmpsimAgent agent("public", c.recording);
    if (!agent.running()) GTEST_SKIP() << agent.error();
    CliRun run = RunCli(dir, {"status", "--device", agent.address(), "--community", "public"},
                        {{"NO_COLOR", "1"}});
    // EXPECT rather than ASSERT, so one failing case does not keep the later ones from running.
    // Missing tables are no failure of the command: it must still exit with 0.
    EXPECT_EQ(run.exit, 0) << Describe(run);
    for (const std::string& part : c.shown) EXPECT_THAT(run.out, HasSubstr(part));
    for (const std::string& part : c.hidden) EXPECT_THAT(run.out, Not(HasSubstr(part)));
  }
}
