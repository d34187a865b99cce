/*
 * Checks the Prometheus text that ProbeMetricsText makes from a ProbeOutcome, and how LabelText
 * cleans a label value. Printer builds one answered probe whose rows mix known and unknown
 * numbers. The tests format it as it stands, or after turning it into a failed probe, then look
 * for exact lines and for series that must be missing. Where promtool can run, PromtoolFaults puts
 * the same text through it as a second check of the format.
 */
#include "probe_metrics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "agents/child_process.h"
#include "agents/temp_dir.h"

namespace orvalink::exporter {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// promtool's verdict on a text, or "" when it passes; skips without promtool.
std::string PromtoolFaults(const std::string& text) {
  agents::TempDir dir("promtool");
  dir.WriteFile("metrics.txt", text);
  // promtool takes the metrics on standard input; both its output streams go to out.txt, so its
  // complaints can be shown in the failure message.
  std::string command =
      "promtool check metrics < " + dir.path() + "/metrics.txt > " + dir.path() + "/out.txt 2>&1";
  int status = std::system(command.c_str());
  // A shell that cannot find promtool also gives a non-zero status, so callers ask
  // WhyAgentCannotRun first.
  return status == 0 ? "" : "promtool: " + agents::ReadTextFile(dir.path() + "/out.txt");
}

ProbeOutcome Printer() {
  ProbeOutcome outcome;
  outcome.duration = std::chrono::milliseconds(250);
  outcome.requests = 42;
  cli::PrinterStatus& status = outcome.status;
  status.answered = true;
  status.complete = true;
  status.devices = {{"1", 2, true, "running"}, {"2", 5, false, "down"}};
  status.printers = {{"1", 3, {0, 2}, {"lowPaper", "lowToner"}, "idle"}};
  // Level comes before capacity: 64 of 100 gives the ratio 0.64, -3 of 100 and 20 of -2 give none,
  // and 0 of -2 gives 0.
  status.supplies = {
      {"1", "1", 64, 100, "Cyan \"Toner\"\\Cartridge\nCT-4200C", "tonerCartridge", "percent",
       "cyan"},
      {"1", "2", -3, 100, "Waste toner", "wasteToner", "percent", ""},
      {"1", "3", 20, -2, "Drum", "opc", "impressions", ""},
      {"1", "4", 0, -2, "Black toner", "toner", "percent", "black"},
  };
  status.trays = {{"1", "1", 410, 550, "Tray 2", "Plain"},
                  {"1", "2", -2, std::nullopt, "Bypass", ""}};
  status.alerts = {{"1", "7", "warning", "input", "subunitEmpty", "Tray 3 empty"}};
  return outcome;
}

TEST(ProbeMetricsTest, APrinterThatAnsweredGivesEverySeriesInTheTextFormat) {
  std::string text = ProbeMetricsText(Printer());
  EXPECT_THAT(text, HasSubstr("orvalink_up 1\n"));
  EXPECT_THAT(text, HasSubstr("orvalink_probe_duration_seconds 0.25\n"));
  EXPECT_THAT(text, HasSubstr("orvalink_probe_requests 42\n"));
  EXPECT_THAT(text, HasSubstr("# TYPE orvalink_supply_level gauge\n"));
  EXPECT_THAT(text, HasSubstr("orvalink_device_status{hr_device_index=\"1\"} 2\n"));
  // The closing brace ties the search to a series whose last label is the index, as in
  // orvalink_device_status.
  EXPECT_THAT(text, Not(HasSubstr("hr_device_index=\"2\"}"))) << "only printers' devices";
  EXPECT_THAT(text, HasSubstr("orvalink_printer_status{hr_device_index=\"1\"} 3\n"));
  EXPECT_THAT(text,
              HasSubstr("orvalink_printer_error{hr_device_index=\"1\",error=\"lowToner\"} 1\n"));
  // Quotes and backslashes escaped, the line break a blank.
  EXPECT_THAT(
      text,
      HasSubstr("orvalink_supply_level_ratio{hr_device_index=\"1\",supply=\"1\",description=\"Cyan "
                "\\\"Toner\\\"\\\\Cartridge "
                "CT-4200C\",colorant=\"cyan\",type=\"tonerCartridge\",unit=\"percent\"} 0.64\n"));
  // A ratio only where level and capacity are both known.
  EXPECT_THAT(text,
              Not(HasSubstr("orvalink_supply_level_ratio{hr_device_index=\"1\",supply=\"2\"")));
  EXPECT_THAT(text,
              Not(HasSubstr("orvalink_supply_level_ratio{hr_device_index=\"1\",supply=\"3\"")));
  // Empty is 0 whatever the capacity.
  EXPECT_THAT(text, HasSubstr("orvalink_supply_level_ratio{hr_device_index=\"1\",supply=\"4\","
                              "description=\"Black toner\",colorant=\"black\",type=\"toner\","
                              "unit=\"percent\"} 0\n"));
  // The raw level is published even when negative, and an empty colorant keeps its label.
  EXPECT_THAT(text, HasSubstr("orvalink_supply_level{hr_device_index=\"1\",supply=\"2\","
                              "description=\"Waste toner\",colorant=\"\","
                              "type=\"wasteToner\",unit=\"percent\"} -3\n"));
  EXPECT_THAT(text, HasSubstr("orvalink_tray_level{hr_device_index=\"1\",tray=\"1\",name=\"Tray "
                              "2\",media=\"Plain\"} 410\n"));
  EXPECT_THAT(text, HasSubstr("orvalink_tray_max_capacity{hr_device_index=\"1\",tray=\"1\",name="
                              "\"Tray 2\",media=\"Plain\"} 550\n"));
  EXPECT_THAT(text, Not(HasSubstr("orvalink_tray_max_capacity{hr_device_index=\"1\",tray=\"2\"")));
  EXPECT_THAT(text, HasSubstr("orvalink_alert{hr_device_index=\"1\",alert=\"7\",severity="
                              "\"warning\",group=\"input\",code=\"subunitEmpty\","
                              "description=\"Tray 3 empty\"} 1\n"));
  // Comes last because GTEST_SKIP leaves the test: the checks above run with or without promtool.
  if (!agents::WhyAgentCannotRun("promtool", "prometheus").empty())
    GTEST_SKIP() << "promtool (Debian prometheus) is not installed";
  EXPECT_EQ(PromtoolFaults(text), "") << text;
}

TEST(ProbeMetricsTest, APrinterThatDidNotAnswerGivesUpZeroAndTheProbeAlone) {
  // The two ways to fail: finished but unanswered, and answered but unfinished. Either one alone
  // must give orvalink_up 0.
  for (bool finished : {true, false}) {
    ProbeOutcome outcome = Printer();
    outcome.finished = finished;
    outcome.status.answered = !finished;  // late: what was read is not shown
    outcome.requests.reset();
    std::string text = ProbeMetricsText(outcome);
    EXPECT_THAT(text, HasSubstr("orvalink_up 0\n"));
    EXPECT_THAT(text, HasSubstr("orvalink_probe_duration_seconds"));
    EXPECT_THAT(text, Not(HasSubstr("orvalink_probe_requests"))) << "not counted, not shown";
    EXPECT_THAT(text, Not(HasSubstr("orvalink_supply"))) << text;
    // An if rather than a skip, which would end the loop before the second case.
    if (agents::WhyAgentCannotRun("promtool", "prometheus").empty()) {
      EXPECT_EQ(PromtoolFaults(text), "") << text;
    }
  }
}

TEST(ProbeMetricsTest, LabelTextHasNoControlCharacters) {
  // Each control character becomes one blank and runs are kept, so CR LF gives two blanks, as do
  // the tab and the escape. The blanks at the ends, DEL's included, are trimmed.
  EXPECT_EQ(LabelText("  Black\r\nToner\t\x1b[31m\x7f "), "Black  Toner  [31m");
  EXPECT_EQ(LabelText("B\xc3\xbcro"), "B\xc3\xbcro") << "UTF-8 stays";
  EXPECT_EQ(LabelText("\n\n"), "");
}

}  // namespace
}  // namespace orvalink::exporter
