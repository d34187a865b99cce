// The whole product on real printers: each recording of ../shared/recordings
// (or $ORVALINK_RECORDINGS) served by snmpsimd and read through the loaded
// module with the default map files, one GetValue on the top composite,
// then the tables walked row by row as a host walks them, and every table
// held against the recording itself, instance by instance. The recordings
// live outside the project; the test skips, saying so, where they are
// absent.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "agents/recordings.h"
#include "element_fixture.h"
#include "host/element_info.h"
#include "platform/codepage.h"
#include "table_read.h"

namespace elements_test {
namespace {

const std::string kRecordings = agents::RecordingFolder();

// Table ids of the default map files.
constexpr INT kHrStorageTable = 900;
constexpr INT kHrDeviceTable = 1000;
constexpr INT kPrtInputTable = 2500;
constexpr INT kPrtMarkerSuppliesTable = 2800;
constexpr INT kPrtMarkerSuppliesLevel = 2859;

struct Printer {
  const char* file;
  // Rows of the storage, device, input and supplies tables.
  std::map<INT, INT> rows;
};

// From the recordings' README and the recordings themselves.
const Printer kPrinters[] = {
    {"librenms-jetdirect_m880",
     {{kHrDeviceTable, 2}, {kPrtInputTable, 4}, {kPrtMarkerSuppliesTable, 15}}},
    {"librenms-konica", {{kHrStorageTable, 3}, {kHrDeviceTable, 4}, {kPrtMarkerSuppliesTable, 17}}},
    {"librenms-ricoh_mpc3002",
     {{kHrStorageTable, 2},
      {kHrDeviceTable, 5},
      {kPrtInputTable, 5},
      {kPrtMarkerSuppliesTable, 5}}},
    {"librenms-okilan_9450g",
     {{kHrDeviceTable, 1}, {kPrtInputTable, 3}, {kPrtMarkerSuppliesTable, 10}}},
    {"librenms-dell-laser_s5830dn",
     {{kHrStorageTable, 3},
      {kHrDeviceTable, 5},
      {kPrtInputTable, 4},
      {kPrtMarkerSuppliesTable, 4}}},
};

class RealPrinterTest : public ::testing::TestWithParam<Printer> {
 protected:
  static ComPtr<IDSE_EP_ITERATOR> Iterator(IDSE_COLLECTION* table) {
    ComPtr<IDSE_EP_ITERATOR> iterator;
    EXPECT_EQ(table->get_ElementIterator(iterator.put()), S_OK);
    return iterator;
  }
  static Variant ValueOf(IDSE_SCALAR* scalar) {
    Variant value;
    EXPECT_EQ(scalar->get_ElementValue(value.get()), S_OK);
    return value;
  }
};

TEST_P(RealPrinterTest, OneReadOfTheWholeTree) {
  const Printer& printer = GetParam();
  const std::string path = kRecordings + "/" + printer.file + ".snmprec";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no recording at " << path;
  auto agent = agents::SnmpsimAgent::FromFile("harbor", path);
  if (!agent->running()) GTEST_SKIP() << "snmpsimd: " << agent->error();
  module_test::LoadedModule module(module_test::DefaultMapFolder());
  ASSERT_TRUE(module.loaded()) << module.error();
  auto parent =
      host::SettingsParent::Create({.address = agent->address(), .timeout = 100, .retries = 1});
  {
    auto schema = module.Schema();
    ComPtr<IDSE_COMPOSITE> top = schema.As<IDSE_COMPOSITE>(IID_IDSE_COMPOSITE);
    ASSERT_EQ(top->SetParent(parent->element()), S_OK);
    host::CompletionCallback callback;
    ASSERT_EQ(top->GetValue(&callback), S_OK);
    EXPECT_EQ(callback.count(), 1u);
    std::map<INT, INT> rows, walked;
    for (Variant v; schema->Next(1, v.put(), nullptr) == S_OK && !v.empty();) {
      INT id = IdOf(ElementIn(v));
      if (printer.rows.count(id) == 0) continue;
      auto* table = static_cast<IDSE_COLLECTION*>(ElementIn(v));
      table->get_ElementRowCount(&rows[id]);
      // Every row of the one group the iterator hands out, then the end;
      // every supply has a level (special values -2 and -3 included).
      auto iterator = Iterator(table);
      ComPtr<IDSE_ELEMENT> level;
      if (id == kPrtMarkerSuppliesTable) {
        ASSERT_EQ(iterator->FindElement(kPrtMarkerSuppliesLevel, level.put()), S_OK);
      }
      iterator->Reset();
      for (Variant row; iterator->Next(1, row.put(), nullptr) == S_OK && !row.empty();) {
        ++walked[id];
        if (level) {
          EXPECT_EQ(ValueOf(static_cast<IDSE_SCALAR*>(level.get())).vt(), VT_I4);
        }
      }
    }
    EXPECT_EQ(rows, printer.rows);
    EXPECT_EQ(walked, printer.rows);
  }
  parent.reset();
  EXPECT_EQ(module->CanUnloadNow(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Recordings, RealPrinterTest, ::testing::ValuesIn(kPrinters),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           std::replace_if(
                               name.begin(), name.end(),
                               [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                               '_');
                           return name;
                         });

// The bytes of a 4x value, from its hex.
std::string HexBytes(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// Bytes as the provider hands a text over: up to the first zero, in code
// page 1252, here in UTF-8.
std::string AsText(const std::string& bytes) {
  const std::string text = bytes.substr(0, bytes.find('\0'));
  if (text.empty()) return text;
  std::vector<WCHAR> wide(text.size() + 1);
  int units = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                  wide.data(), static_cast<int>(wide.size()));
  return host::BstrToUtf8(reinterpret_cast<const OLECHAR*>(wide.data()),
                          static_cast<size_t>(units));
}

// The recorded value as table_read.h prints what the module read, for an
// element of syntax; nothing when only its presence can be compared (a
// DateAndTime, which the module reads as a date).
std::optional<std::string> Expected(const agents::Recorded& recorded, int32_t syntax) {
  constexpr int32_t kBits = 3;
  constexpr int32_t kDateAndTime = 79;
  const std::string& tag = recorded.tag;
  if (tag == "2" || tag == "65" || tag == "66" || tag == "67") {
    // The 32 bits as the element's syntax reads them.
    const auto bits = static_cast<uint32_t>(std::stoll(recorded.value));
    const bool isUnsigned = syntax == 65 || syntax == 66 || syntax == 67 || syntax == 71;
    return isUnsigned ? std::to_string(bits) : std::to_string(static_cast<int32_t>(bits));
  }
  if (syntax == kDateAndTime) return std::nullopt;
  if (tag == "4" || tag == "4x") {
    const std::string bytes = tag == "4x" ? HexBytes(recorded.value) : recorded.value;
    if (syntax != kBits) return AsText(bytes);
    std::string hex;
    for (unsigned char b : bytes) {
      char two[4];
      std::snprintf(two, sizeof two, "%02X", b);
      hex += (hex.empty() ? "" : " ") + std::string(two);
    }
    return hex;
  }
  return recorded.value;  // OID and IpAddress: their dotted text
}

// Every recording, the two with faults in their patched copies: a walk that
// a fault cuts short cannot hold all of a table.
std::vector<std::string> WholeRecordings() {
  std::vector<std::string> paths;
  std::error_code ignored;
  for (const auto& entry :
       std::filesystem::directory_iterator(agents::RecordingFolder(), ignored)) {
    if (entry.path().extension() != ".snmprec") continue;
    std::filesystem::path patched =
        entry.path().parent_path() / "patched" / entry.path().filename();
    paths.push_back(std::filesystem::exists(patched) ? patched.string() : entry.path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Every table of the default map files, on each recording, holds exactly
// the recording's instances, no padding row and none lost, and each cell
// the recording's value at that instance (a Counter64, which SNMPv1 cannot
// carry, aside).
TEST(RealPrinterTablesTest, EveryTableHoldsExactlyTheRecordingsRows) {
  const std::vector<std::string> recordings = WholeRecordings();
  if (recordings.empty()) GTEST_SKIP() << "no recordings at " << agents::RecordingFolder();
  size_t tablesWithRows = 0;
  for (const std::string& path : recordings) {
    SCOPED_TRACE(path);
    auto agent = agents::SnmpsimAgent::FromFile("harbor", path);
    if (!agent->running()) GTEST_SKIP() << "snmpsimd: " << agent->error();
    const std::map<std::string, agents::Recorded> recorded = agents::ReadRecording(path);
    module_test::LoadedModule module(module_test::DefaultMapFolder());
    ASSERT_TRUE(module.loaded()) << module.error();
    auto parent =
        host::SettingsParent::Create({.address = agent->address(), .timeout = 100, .retries = 1});
    {
      auto schema = module.Schema();
      std::vector<ComPtr<IDSE_COLLECTION>> tables;
      std::vector<std::vector<ComPtr<IDSE_SCALAR>>> columns;
      for (Variant v; schema->Next(1, v.put(), nullptr) == S_OK && !v.empty();) {
        if (host::TypeOf(ElementIn(v)) != DSE_COLLECTION) continue;
        tables.push_back(
            ComPtr<IDSE_COLLECTION>::Retain(static_cast<IDSE_COLLECTION*>(ElementIn(v))));
        columns.push_back(ColumnsOf(tables.back().get()));
      }
      ASSERT_GT(tables.size(), 15u);
      ComPtr<IDSE_COMPOSITE> top = schema.As<IDSE_COMPOSITE>(IID_IDSE_COMPOSITE);
      ASSERT_EQ(top->SetParent(parent->element()), S_OK);
      host::CompletionCallback callback;
      ASSERT_EQ(top->GetValue(&callback), S_OK);
      for (size_t t = 0; t < tables.size(); ++t) {
        SCOPED_TRACE("table " + std::to_string(IdOf(tables[t].get())));
        const TableRead read = ReadTable(tables[t].get(), columns[t]);
        std::set<std::string> rows;
        for (const auto& column : columns[t]) {
          const host::ElementInfo info = host::InfoOf(column.get()).value();
          SCOPED_TRACE(info.name);
          std::map<std::string, std::optional<std::string>> wanted;
          const std::string prefix = info.oid + ".";
          for (auto it = recorded.lower_bound(prefix);
               it != recorded.end() && it->first.rfind(prefix, 0) == 0; ++it) {
            if (it->second.tag == "70") continue;  // Counter64: not in SNMPv1
            wanted[it->first.substr(prefix.size())] = Expected(it->second, info.syntax);
            rows.insert(it->first.substr(prefix.size()));
          }
          const auto found = read.cells.find(info.oid);
          const std::map<std::string, std::string> none;
          const auto& got = found != read.cells.end() ? found->second : none;
          EXPECT_EQ(got.size(), wanted.size());
          for (const auto& [instance, value] : wanted) {
            auto cell = got.find(instance);
            ASSERT_TRUE(cell != got.end()) << "no value at " << instance;
            if (value) {
              EXPECT_EQ(cell->second, *value) << instance;
            }
          }
        }
        EXPECT_EQ(std::set<std::string>(read.rows.begin(), read.rows.end()), rows);
        EXPECT_EQ(read.rows.size(), rows.size()) << "each row once";
        EXPECT_EQ(read.rowCount, static_cast<INT>(rows.size()));
        tablesWithRows += rows.empty() ? 0 : 1;
      }
    }
    parent.reset();
    EXPECT_EQ(module->CanUnloadNow(), S_OK);
  }
  EXPECT_GT(tablesWithRows, 40u);
}

}  // namespace
}  // namespace elements_test
