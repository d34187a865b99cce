// The whole product on real printers: each recording of ../shared/recordings
// (or $ORVALINK_RECORDINGS) served by snmpsimd and read through the loaded
// module with the default map files, one GetValue on the top composite,
// then the tables walked row by row as a host walks them. The recordings
// live outside the project; the test skips, saying so, where they are
// absent.
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "agents/recordings.h"
#include "element_fixture.h"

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

}  // namespace
}  // namespace elements_test
