// SnmpWalk over the tables of real printers: recordings of eight devices
// served by snmpsimd, each column checked against the rows the recording
// holds. The recordings live outside the project (../shared/recordings);
// the tests skip, saying so, where they are absent.
#include "agents/recordings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "agents/snmpsim_agent.h"
#include "engine_fixture.h"
#include "schema/element_definition.h"

namespace engine_test {
namespace {

using orvalink::SnmpOutcome;
using orvalink::ValueLists;

const std::string kRecordings = agents::RecordingFolder();

struct RecordedRow {
  std::string oid;
  std::string tag;
  std::string value;
};

// The rows of the recording below column, in the recording's (OID) order.
std::vector<RecordedRow> RowsBelow(const std::string& path, const std::string& column) {
  std::vector<RecordedRow> rows;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  const std::string prefix = column + ".";
  while (std::getline(in, line)) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    size_t bar = line.find('|');
    size_t second = line.find('|', bar + 1);
    if (bar == std::string::npos || second == std::string::npos) continue;
    rows.push_back(
        {line.substr(0, bar), line.substr(bar + 1, second - bar - 1), line.substr(second + 1)});
  }
  return rows;
}

std::vector<std::string> Recordings() {
  std::vector<std::string> paths;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(kRecordings, ignored)) {
    if (entry.path().extension() == ".snmprec") paths.push_back(entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Printer and device tables every recording may hold (no Counter64 columns,
// which SNMPv1 cannot carry).
const char* const kColumns[] = {
    "1.3.6.1.2.1.25.2.3.1.3",   // hrStorageDescr
    "1.3.6.1.2.1.25.3.2.1.3",   // hrDeviceDescr
    "1.3.6.1.2.1.25.3.2.1.5",   // hrDeviceStatus
    "1.3.6.1.2.1.43.8.2.1.13",  // prtInputName: indexes 1.1, 1.2, 1.3, 1.5 on one device
    "1.3.6.1.2.1.43.8.2.1.9",   // prtInputMaxCapacity
    "1.3.6.1.2.1.43.11.1.1.6",  // prtMarkerSuppliesDescription
    "1.3.6.1.2.1.43.11.1.1.9",  // prtMarkerSuppliesLevel: -2 and -3 among them
};

TEST(RecordingsTest, WalksEveryTableOfRealPrinters) {
  std::vector<std::string> recordings = Recordings();
  if (recordings.empty()) GTEST_SKIP() << "no recordings at " << kRecordings;
  StartedEngine engine;
  ASSERT_EQ(engine.result(), S_OK);
  int columnsWalked = 0;
  for (const std::string& path : recordings) {
    SCOPED_TRACE(path);
    std::unique_ptr<agents::SnmpsimAgent> agent = agents::SnmpsimAgent::FromFile("harbor", path);
    if (!agent->running()) GTEST_SKIP() << agent->error();
    for (const char* column : kColumns) {
      std::vector<RecordedRow> recorded = RowsBelow(path, column);
      if (recorded.empty()) continue;
      SCOPED_TRACE(column);
      ++columnsWalked;
      ValueLists lists;
      SnmpOutcome outcome = SnmpOutcome::kNoAnswer;
      engine->SnmpWalk({column, agent->address().c_str(), "harbor", kTimeout, kRetries,
                        orvalink::kMapSyntaxOctetString},
                       &lists, &outcome);
      EXPECT_EQ(outcome, SnmpOutcome::kSuccess);
      // Every row, in the recording's order, each from its own instance.
      size_t at = 0;
      for (const orvalink::ValueList& list : lists) {
        for (const orvalink::ValueRecord& record : list) {
          ASSERT_LT(at, recorded.size());
          EXPECT_EQ(std::string(column) + "." + orvalink::OidText(record.instance),
                    recorded[at].oid);
          if (recorded[at].tag == "2") {
            ASSERT_EQ(V_VT(&record.value), VT_I4);
            EXPECT_EQ(V_I4(&record.value), std::stoi(recorded[at].value));
          } else {
            EXPECT_EQ(V_VT(&record.value), VT_BSTR);
          }
          ++at;
        }
      }
      EXPECT_EQ(at, recorded.size());
    }
  }
  EXPECT_GT(columnsWalked, 20);
}

// One recorded device stops answering inside its device table: the records
// read before the silence stay, each with its instance.
TEST(RecordingsTest, DeviceFallingSilentKeepsTheRowsBefore) {
  const std::string path = kRecordings + "/librenms-zebra.snmprec";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no recording " << path;
  std::unique_ptr<agents::SnmpsimAgent> agent = agents::SnmpsimAgent::FromFile("harbor", path);
  if (!agent->running()) GTEST_SKIP() << agent->error();
  StartedEngine engine;
  ASSERT_EQ(engine.result(), S_OK);
  const std::string entry = "1.3.6.1.2.1.25.3.2.1";  // hrDeviceEntry; hrDeviceID (.4) is silent
  ValueLists lists;
  SnmpOutcome outcome = SnmpOutcome::kSuccess;
  EXPECT_EQ(engine->SnmpWalk({entry.c_str(), agent->address().c_str(), "harbor", 20, 0,
                              orvalink::kMapSyntaxInteger},
                             &lists, &outcome),
            1);
  EXPECT_EQ(outcome, SnmpOutcome::kNoAnswer);
  // hrDeviceIndex (.1), then hrDeviceType (.2), then the silence.
  std::vector<std::string> expected;
  for (const char* column : {".1", ".2"}) {
    for (const RecordedRow& row : RowsBelow(path, entry + column)) expected.push_back(row.oid);
  }
  std::vector<std::string> walked;
  for (const orvalink::ValueRecord& record : lists[0])
    walked.push_back(entry + "." + orvalink::OidText(record.instance));
  EXPECT_EQ(walked, expected);
  EXPECT_GT(walked.size(), 0u);
}

}  // namespace
}  // namespace engine_test
