// The `orvalink` program run as users run it, against the demo printer:
// what it prints (text and JSON), how it ends, and that it never shows a
// community.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/fault_agent.h"
#include "agents/free_port.h"
#include "agents/snmpsim_agent.h"
#include "agents/temp_dir.h"
#include "cli_fixture.h"

namespace {

using cli_test::CliRun;
using cli_test::Column;
using cli_test::CopyOfTheModule;
using cli_test::DemoPrinterTest;
using cli_test::Describe;
using cli_test::FindElement;
using cli_test::Json;
using cli_test::kDemoRecording;
using cli_test::Member;
using cli_test::ParseOrFail;
using cli_test::PathIn;
using cli_test::RunCli;
using testing::HasSubstr;
using testing::Not;

TEST_F(DemoPrinterTest, ReadPrintsTheTreeWithTablesAndDates) {
  CliRun run = Cli(Device({"read"}));
  ASSERT_EQ(run.exit, 0) << Describe(run);
  EXPECT_EQ(run.err, "") << "no progress line when stderr is no terminal";
  EXPECT_THAT(
      run.out,
      HasSubstr("printer (1)\n  system (700)\n    sysDescr (701)     string     Kestrel Imaging "
                "CL-4200dn colour laser; firmware 2.4.1"));
  EXPECT_THAT(run.out, HasSubstr("sysUpTime (703)    timeticks  31046713 (3d 14:14:27)\n"));
  EXPECT_THAT(run.out, cli_test::ContainsStdRegex(
                           "hrSystemDate \\(802\\) +DateAndTime +2026-12-18T10:30:15\n"));
  // Each row begins with its instance: tray 5 is row 1.5 of device 1.
  EXPECT_THAT(run.out, HasSubstr("  prtInputTable (2500): 4 rows\n    instance  prtInputType  "));
  EXPECT_THAT(run.out,
              cli_test::ContainsStdRegex("\n    1\\.3       3 [^\n]*\n    1\\.5       4 "));
  EXPECT_THAT(run.out, HasSubstr("  prtMarkerSuppliesTable (2800): 8 rows\n"));
  // Rows aligned under their headers: the level column of the supplies.
  size_t header = run.out.find("prtMarkerSuppliesLevel", run.out.find("prtMarkerSuppliesTable"));
  ASSERT_NE(header, std::string::npos);
  size_t column = header - run.out.rfind('\n', header) - 1;
  std::vector<std::string> levels;
  size_t line = run.out.find('\n', header);
  for (int row = 0; row < 9; ++row) {  // the ids' line, then eight rows
    size_t next = run.out.find('\n', line + 1);
    std::string text = run.out.substr(line + 1, next - line - 1);
    if (row > 0) levels.push_back(text.size() > column ? text.substr(column) : "");
    line = next;
  }
  EXPECT_THAT(levels, testing::ElementsAre("64 of 100 (64%)", "37 of 100 (37%)", "6 of 100 (6%)",
                                           "81 of 100 (81%)", "-3 (some remaining)", "-2 (unknown)",
                                           "101787 of 150000 (67%)", "-3 (some remaining)"));
}

// Values print with the names the labels files give them, bits by name and
// levels with their meaning; --raw prints the values alone, and the JSON
// keeps each value as read with its name beside it.
TEST_F(DemoPrinterTest, ValuesPrintWithTheirMeaning) {
  const std::vector<std::string> elements = {"hrDeviceTable",          "hrPrinterTable",
                                             "prtMarkerSuppliesTable", "prtInputTable",
                                             "prtAlertTable",          "hrSystemUptime"};
  std::vector<std::string> args = Device({"read", "--wide"});
  args.insert(args.end(), elements.begin(), elements.end());
  CliRun text = Cli(args);
  ASSERT_EQ(text.exit, 0) << Describe(text);
  args.push_back("--raw");
  CliRun raw = Cli(args);
  ASSERT_EQ(raw.exit, 0) << Describe(raw);
  struct Case {
    const char* labelled;  // a part of the text
    const char* raw;       // the same part with --raw
  };
  const Case cases[] = {
      {"  1         3 (idle)         lowPaper, lowToner\n", "  1         3                A0\n"},
      {"1.3.6.1.2.1.25.3.1.5 (hrDevicePrinter)", "1.3.6.1.2.1.25.3.1.5  "},
      {"  3 (warning)  ", "  3  "},           // hrDeviceStatus
      {"  21 (tonerCartridge)  ", "  21  "},  // prtMarkerSuppliesType
      {"  19 (percent)  ", "  19  "},         // prtMarkerSuppliesSupplyUnit
      {"  64 of 100 (64%)\n", "  64\n"},
      {"  -2 (unknown)  ", "  -2  "},  // a capacity the supply does not know
      {"  -3 (some remaining)\n", "  -3\n"},
      {"  5 (sheetFeedManual)  ", "  5  "},               // prtInputType
      {"  1104 (markerTonerAlmostEmpty)  ", "  1104  "},  // prtAlertCode
      {"  4 (warning)  ", "  4  "},                       // prtAlertSeverityLevel
      {"  30112044 (3d 11:38:40)\n", "  30112044\n"},     // prtAlertTime, time ticks in a table
  };
  for (const Case& c : cases) {
    EXPECT_THAT(text.out, HasSubstr(c.labelled));
    EXPECT_THAT(raw.out, HasSubstr(c.raw));
    EXPECT_THAT(raw.out, Not(HasSubstr(c.labelled)));
  }

  CliRun json = Cli(Device({"read", "--json", "hrPrinterTable", "2859", "2855"}));
  ASSERT_EQ(json.exit, 0) << Describe(json);
  Json document = ParseOrFail(json.out);
  const Json& printer = FindElement(document, 1300)->at("rows")[0];
  EXPECT_EQ(printer.at("hrPrinterStatus"), 3);
  EXPECT_EQ(printer.at("hrPrinterDetectedErrorState"), "A0");
  EXPECT_EQ(printer.at("labels"), Json::parse(R"({"hrPrinterStatus": "idle",
                                                 "hrPrinterDetectedErrorState": ["lowPaper", "lowToner"]})"));
  const Json& supply = FindElement(document, 2800)->at("rows")[4];
  EXPECT_EQ(supply.at("prtMarkerSuppliesLevel"), -3);
  EXPECT_EQ(supply.at("labels"), Json::parse(R"({"prtMarkerSuppliesType": "opc",
                                                "prtMarkerSuppliesLevel": "some remaining"})"));
}

TEST_F(DemoPrinterTest, ReadJsonHoldsTheRecordingsValues) {
  CliRun run = Cli(Device({"read", "--json"}));
  ASSERT_EQ(run.exit, 0) << Describe(run);
  Json json = ParseOrFail(run.out);
  EXPECT_EQ(json.value("device", ""), agent_->address());

  const Json* root = FindElement(json, 1);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->at("type"), "composite");
  const Json* descr = FindElement(json, 701);
  ASSERT_NE(descr, nullptr);
  EXPECT_EQ(descr->at("name"), "sysDescr");
  EXPECT_EQ(descr->at("syntax"), "string");
  EXPECT_EQ(descr->at("state"), "ok");
  EXPECT_THAT(descr->at("value"), testing::StartsWith("Kestrel Imaging CL-4200dn"));
  EXPECT_EQ(FindElement(json, 703)->at("value"), 31046713);
  EXPECT_EQ(FindElement(json, 802)->at("value"), "2026-12-18T10:30:15");

  // Trays 1, 2, 3 and 5 with their levels, unknown (-2) and some left (-3) included.
  const Json* trays = FindElement(json, 2500);
  ASSERT_NE(trays, nullptr);
  EXPECT_EQ(trays->at("type"), "collection");
  EXPECT_THAT(Column(*trays, "prtInputCurrentLevel"), testing::ElementsAre(-3, 410, 0, -2));
  EXPECT_THAT(
      Column(*trays, "prtInputName"),
      testing::ElementsAre("Multipurpose tray", "Tray 2", "Tray 3", "High capacity feeder"));
  EXPECT_THAT(Column(*trays, "instance"), testing::ElementsAre("1.1", "1.2", "1.3", "1.5"));
  const Json* supplies = FindElement(json, 2800);
  ASSERT_NE(supplies, nullptr);
  EXPECT_THAT(Column(*supplies, "prtMarkerSuppliesLevel"),
              testing::ElementsAre(64, 37, 6, 81, -3, -2, 101787, -3));
  // Every column is listed, values or not.
  ASSERT_NE(Member(*trays, "columns"), nullptr);
  EXPECT_EQ(trays->at("columns").size(), 24u);
  EXPECT_EQ(trays->at("columns")[8].at("id"), 2560);
}

// Progress shows on a terminal only, and is erased once the read is done.
TEST_F(DemoPrinterTest, ProgressOnATerminal) {
  if (!cli_test::HasTerminals()) GTEST_SKIP() << "no pseudo-terminal for a child under Wine";
  CliRun run = RunCli(dir_, Device({"read", "2800", "705"}), {}, cli_test::Terminal::kStderr);
  ASSERT_EQ(run.exit, 0) << Describe(run);
  EXPECT_THAT(run.err, HasSubstr("\rreading 1/9 elements\rreading 2/9 elements"));
  EXPECT_THAT(run.err, testing::EndsWith("\rreading 9/9 elements\r" + std::string(48, ' ') + "\r"));
  EXPECT_THAT(run.out, testing::StartsWith("prtMarkerSuppliesTable (2800): 8 rows\n"));
  EXPECT_THAT(run.out, Not(HasSubstr("reading")));
}

TEST_F(DemoPrinterTest, ReadsOnlyTheElementsNamed) {
  CliRun run = Cli(Device({"read", "sysName", "2560", "system"}));
  ASSERT_EQ(run.exit, 0) << Describe(run);
  EXPECT_THAT(run.out, testing::StartsWith("sysName (705)  string  demo-printer\n"
                                           "prtInputTable (2500): 4 rows\n"
                                           "  instance  prtInputCurrentLevel\n"
                                           "            2560\n"
                                           "  1.1       -3 (some remaining)\n"));
  EXPECT_THAT(run.out, HasSubstr("system (700)\n  sysDescr (701)"));
  EXPECT_THAT(run.out, Not(HasSubstr("hrSystem")));
  EXPECT_THAT(run.out, Not(HasSubstr("prtInputName")));

  // A table of three groups (first indexes 1, 2, 3), named twice: every
  // group in both printouts.
  run = Cli(Device({"read", "2100", "2100"}));
  ASSERT_EQ(run.exit, 0) << Describe(run);
  const std::string storageRefs =
      "prtStorageRefTable (2100): 3 rows\n"
      "  instance  prtStorageRefIndex\n"
      "            2152\n"
      "  1.1       1\n"
      "  2.1       1\n"
      "  3.1       1\n";
  EXPECT_EQ(run.out, storageRefs + storageRefs);
}

// The widest line of text, in code points.
size_t WidestLine(const std::string& text) {
  size_t widest = 0;
  size_t width = 0;
  for (char c : text) {
    if (c == '\n') {
      widest = std::max(widest, width);
      width = 0;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++width;
    }
  }
  return std::max(widest, width);
}

// On a terminal the text fits its width; --wide, and output that is no
// terminal, keep one line per table row.
TEST_F(DemoPrinterTest, TablesFitTheTerminal) {
  struct Case {
    std::vector<std::string> extra;
    cli_test::Terminal on;
    std::string columns;
    bool fits;              // no line wider than COLUMNS
    bool suppliesInBlocks;  // the supplies table repeats its instance column
  };
  const Case cases[] = {
      {{}, cli_test::Terminal::kStdout, "80", true, true},
      {{}, cli_test::Terminal::kStdout, "60", true, true},
      {{}, cli_test::Terminal::kStdout, "36", true, true},  // names wider than the terminal
      {{"--wide"}, cli_test::Terminal::kStdout, "80", false, false},
      {{},
       cli_test::Terminal::kNone,
       "80",
       false,
       false},  // COLUMNS means nothing without a terminal
  };
  for (const Case& c : cases) {
    if (c.on != cli_test::Terminal::kNone && !cli_test::HasTerminals())
      continue;  // Wine gives none
    std::vector<std::string> args = Device({"read"});
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    CliRun run = RunCli(dir_, args, {{"COLUMNS", c.columns}}, c.on);
    ASSERT_EQ(run.exit, 0) << Describe(run);
    const size_t width = std::stoul(c.columns);
    EXPECT_EQ(WidestLine(run.out) <= width, c.fits) << c.columns << "\n" << run.out;
    size_t supplies = run.out.find("prtMarkerSuppliesTable (2800): 8");
    ASSERT_NE(supplies, std::string::npos);
    std::string table = run.out.substr(supplies, run.out.find("prtMarkerColorantTable") - supplies);
    size_t headers = 0;
    for (size_t at = table.find("\n    instance  "); at != std::string::npos;
         at = table.find("\n    instance  ", at + 1)) {
      ++headers;
    }
    EXPECT_EQ(headers > 1, c.suppliesInBlocks) << table;
    // A table of one row that does not fit prints as name/value lines.
    EXPECT_EQ(run.out.find("\n    prtGeneralPrinterName (2066)") != std::string::npos, c.fits)
        << run.out;
  }
}

TEST_F(DemoPrinterTest, ColumnsPicksTheColumnsShown) {
  CliRun run = Cli(
      Device({"read", "prtMarkerSuppliesTable", "--columns", "prtMarkerSuppliesDescription,2859"}));
  ASSERT_EQ(run.exit, 0) << Describe(run);
  EXPECT_THAT(run.out, testing::StartsWith(
                           "prtMarkerSuppliesTable (2800): 8 rows\n"
                           "  instance  prtMarkerSuppliesDescription      prtMarkerSuppliesLevel\n"
                           "            2856                              2859\n"
                           "  1.1       Cyan Toner Cartridge CT-4200C     64 of 100 (64%)\n"));
  run = Cli(Device({"read", "--columns", "sysName"}));
  EXPECT_EQ(run.exit, 2) << Describe(run);
  EXPECT_THAT(run.err, HasSubstr("--columns: sysName is not a column of a table"));
}

// A device's text cannot drive the terminal or break the JSON, and text it
// sends as UTF-8 (or in code page 1252) prints as what it says.
TEST(CliTest, DeviceTextIsEscapedAndDecoded) {
  agents::SnmpsimAgent agent("harbor",
                             "1.3.6.1.2.1.1.4.0|4x|42fc726f2031\n"
                             "1.3.6.1.2.1.1.5.0|4x|1b5b33316d6e616d650a22715c\n"
                             "1.3.6.1.2.1.1.6.0|4x|42c3bc726f2032\n");
  if (!agent.running()) GTEST_SKIP() << agent.error();
  agents::TempDir dir("cli");
  CliRun run = RunCli(dir, {"read", "--device", agent.address(), "705"});
  ASSERT_EQ(run.exit, 0) << Describe(run);
  EXPECT_EQ(run.out, "sysName (705)  string  \\x1B[31mname\\x0A\"q\\\\\n");
  run = RunCli(dir, {"read", "--json", "--device", agent.address(), "705"});
  ASSERT_EQ(run.exit, 0) << Describe(run);
  EXPECT_THAT(run.out, HasSubstr("\"value\": \"\\u001b[31mname\\n\\\"q\\\\\""));
  Json json = ParseOrFail(run.out);
  const Json* name = FindElement(json, 705);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->at("value"), "\x1b[31mname\n\"q\\");

  run = RunCli(dir, {"read", "--device", agent.address(), "sysContact", "sysLocation"});
  ASSERT_EQ(run.exit, 0) << Describe(run);
  EXPECT_EQ(run.out,
            "sysContact (704)  string  B\xC3\xBCro 1\nsysLocation (706)  string  B\xC3\xBCro 2\n");
  run = RunCli(dir, {"read", "--json", "--device", agent.address(), "706"});
  EXPECT_EQ(FindElement(ParseOrFail(run.out), 706)->at("value"), "B\xC3\xBCro 2");
}

// The note below a table names the columns the device really did not answer
// for (the silent hrDeviceID), not those whose walk met the silence past
// their last row (hrDeviceDescr, whose rows all came).
TEST(CliTest, TheNoAnswerNoteNamesTheColumnsThatGotNone) {
  const std::string device = "1.3.6.1.2.1.25.3.2.1";
  std::string recording;
  for (const char* row : {"1", "2"}) recording += device + ".1." + row + "|2|" + row + "\n";
  recording += device + ".3.1|4|Printer\n" + device + ".3.2|4|Disk\n";
  // snmpsimd sends no reply at all for an OBJECT IDENTIFIER of "0".
  for (const char* row : {"1", "2"}) recording += device + ".4." + row + "|6|0\n";
  for (const char* row : {"1", "2"}) recording += device + ".5." + row + "|2|2\n";
  agents::SnmpsimAgent agent("harbor", recording);
  if (!agent.running()) GTEST_SKIP() << agent.error();
  agents::TempDir dir("cli");
  CliRun run = RunCli(
      dir, {"read", "--device", agent.address(), "--timeout", "0.3", "--retries", "0", "1000"});
  ASSERT_EQ(run.exit, 0) << Describe(run);
  EXPECT_THAT(run.out,
              testing::StartsWith("hrDeviceTable (1000): 2 rows\n"
                                  "  instance  hrDeviceIndex  hrDeviceDescr  hrDeviceStatus\n"
                                  "            1051           1053           1055\n"));
  EXPECT_THAT(run.out, testing::EndsWith(
                           "  (hrDeviceID (1054): timeout)\n"
                           "  (2 columns without values not shown; --json lists every column)\n"));
  EXPECT_THAT(run.out, Not(HasSubstr("(hrDeviceDescr (1053)")));
  EXPECT_THAT(run.err, HasSubstr("1 of 6 elements got no answer"));
}

TEST(CliTest, CheckMapsGivesFileLineAndExitFour) {
  agents::TempDir dir("cli");
  CliRun run = RunCli(dir, {"check-maps", ORVALINK_SOURCE_DIR "/tests/cli/data/maps_faults"});
  EXPECT_EQ(run.exit, 4) << Describe(run);
  EXPECT_THAT(run.out, HasSubstr(PathIn("maps_faults", "PrintMap.txt") +
                                 ":4: error: invalid line, first column \"zeroId\""));
  EXPECT_THAT(run.out, HasSubstr(PathIn("maps_faults", "HRMap.txt") + ":5: warning: id 10"));
  EXPECT_THAT(run.out, HasSubstr("2 errors, 4 warnings\n"));
  // The map files beside the module, by default.
  run = RunCli(dir, {"check-maps"});
  EXPECT_EQ(run.exit, 0) << Describe(run);
  EXPECT_THAT(run.out, HasSubstr("0 errors, 0 warnings\n"));
  // A module whose map files do not load gives no provider: exit 4 too.
  const std::string copy =
      CopyOfTheModule(dir, "broken", ORVALINK_SOURCE_DIR "/tests/cli/data/maps_faults");
  ASSERT_NE(copy, "");
  run = RunCli(dir, {"schema", "--module", PathIn(copy, cli_test::kModuleFile)});
  EXPECT_EQ(run.exit, 4) << Describe(run);
  EXPECT_THAT(run.err, HasSubstr("check-maps " + copy));
  run = RunCli(dir, {"schema", "--module", dir.path() + "/nothing.so"});
  EXPECT_EQ(run.exit, 3) << Describe(run);
  EXPECT_THAT(run.err, HasSubstr("cannot load the provider module"));
}

TEST(CliTest, SetWritesAndReadsBack) {
  auto agent = agents::SnmpsimAgent::FromFile("harbor", kDemoRecording);
  if (!agent->running()) GTEST_SKIP() << agent->error();
  agents::TempDir dir("cli");
  const std::string address = agent->address();
  // A cell is named by its row's instance: tray 5 is 1.5.
  CliRun run = RunCli(
      dir, {"set", "--device", address, "705=cli-printer", "2562@1.5=Cardstock", "2559@1.2=600"});
  ASSERT_EQ(run.exit, 0) << Describe(run);
  EXPECT_EQ(run.out,
            "sysName (705) = cli-printer: set\n"
            "prtInputMediaName (2562@1.5) = Cardstock: set\n"
            "prtInputMaxCapacity (2559@1.2) = 600: set\n");

  run = RunCli(dir, {"read", "--json", "--device", address, "705", "2562", "2559"});
  ASSERT_EQ(run.exit, 0) << Describe(run);
  Json json = ParseOrFail(run.out);
  EXPECT_EQ(FindElement(json, 705)->at("value"), "cli-printer");
  const Json* trays = FindElement(json, 2500);
  ASSERT_NE(trays, nullptr);
  EXPECT_THAT(Column(*trays, "prtInputMediaName"),
              testing::ElementsAre("Plain", "Plain", "Letterhead", "Cardstock"));
  EXPECT_THAT(Column(*trays, "prtInputMaxCapacity"), testing::ElementsAre(100, 600, 550, 2000));

  // sysDescr is read-only: sent all the same with --force, the device
  // refuses, and nothing else changes.
  run = RunCli(
      dir, {"set", "--json", "--force", "--device", address, "701=nope", "sysLocation=Basement"});
  EXPECT_EQ(run.exit, 1) << Describe(run);
  json = ParseOrFail(run.out);
  const Json* results = Member(json, "results");
  ASSERT_TRUE(results != nullptr && results->size() == 2) << run.out;
  EXPECT_EQ((*results)[0].at("result"), "refused");
  EXPECT_EQ((*results)[0].at("errorStatus"), 2) << "snmpsimd's SNMPv1 answer: noSuchName";
  EXPECT_EQ((*results)[1].at("result"), "set");
  EXPECT_EQ((*results)[1].at("readBack"), "Basement");
  EXPECT_EQ((*results)[1].at("instance"), nullptr);
  run = RunCli(dir, {"set", "--force", "--device", address, "701=nope"});
  EXPECT_EQ(run.exit, 1) << Describe(run);
  EXPECT_EQ(run.out, "sysDescr (701) = nope: refused by the device: noSuchName (error status 2)\n");
  // Named by name, an element is still shown with its id.
  run = RunCli(dir,
               {"set", "--device", address, "sysLocation=Basement", "prtInputMediaName@1.5=Bond"});
  EXPECT_EQ(run.exit, 0) << Describe(run);
  EXPECT_EQ(run.out,
            "sysLocation (706) = Basement: set\n"
            "prtInputMediaName (2562@1.5) = Bond: set\n");
  run = RunCli(dir, {"set", "--json", "--device", address, "2560@1.3=12"});
  json = ParseOrFail(run.out);
  EXPECT_EQ(json.at("results")[0].at("instance"), "1.3");

  // An instance the table does not hold is refused before anything is
  // written, naming those it holds; a row number (4: the fourth tray) is
  // no instance of it.
  for (const std::string instance : {"4", "1.4"}) {
    run = RunCli(dir, {"set", "--device", address, "sysLocation=Attic", "2562@" + instance + "=x"});
    EXPECT_EQ(run.exit, 2) << Describe(run);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr("prtInputTable (2500) has no row " + instance + ";"));
    EXPECT_THAT(run.err, HasSubstr("its 4 rows are 1.1, 1.2, 1.3, 1.5"));
  }
  run = RunCli(dir, {"read", "--json", "--device", address, "706"});
  EXPECT_EQ(FindElement(ParseOrFail(run.out), 706)->at("value"), "Basement")
      << "nothing was written";
}

// The community is a secret: no output, message or JSON shows it, whether
// it came from an option or from the environment.
TEST_F(DemoPrinterTest, NoCommunityInAnyOutput) {
  const std::string secret = "harbor";
  agents::SilentUdpPort silent;
  ASSERT_NE(silent.port(), 0);
  const std::string nowhere = silent.address();
  const std::vector<std::vector<std::string>> runs = {
      Device({"read"}),
      Device({"read", "--json"}),
      Device({"set", "705=kept", "--write-community", "wr1te-s3cret", "--timeout", "0.3",
              "--retries", "0"}),
      Device({"set", "--json", "706=Lobby"}),
      {"read", "--device", nowhere, "--community", secret, "--timeout", "0.2", "--retries", "0"},
      {"read", "--device", agent_->address(), "--communty=" + secret},
      {"read", "--device", agent_->address(), "--community", secret + std::string(60, 'x')},
  };
  for (const auto& args : runs) {
    CliRun run = Cli(args);
    EXPECT_THAT(run.out + run.err, Not(HasSubstr(secret))) << Describe(run);
    EXPECT_THAT(run.out + run.err, Not(HasSubstr("wr1te"))) << Describe(run);
  }
  // From the environment: read with it, print none of it.
  CliRun run = Cli({"read", "--json", "--device", agent_->address(), "705"},
                   {{"ORVALINK_COMMUNITY", secret}});
  EXPECT_EQ(run.exit, 0) << Describe(run);
  EXPECT_THAT(run.out + run.err, Not(HasSubstr(secret)));
  EXPECT_THAT(run.out, HasSubstr("\"value\": \""));
}

}  // namespace
