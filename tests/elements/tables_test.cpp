// Tables as devices hold them, read through the loaded module and held
// against `snmpwalk -v1` of the same agent, instance by instance: the
// synthetic tables of tests/data/tables (one index 1 to 100; indexes with
// gaps; first index 2 and 196608; seven first indexes of their own lengths;
// a sparse column; an alert table whose second index passes 1000) served by
// snmpsimd, and the HOST-RESOURCES-MIB tables of net-snmp's snmpd on this
// machine. Every row the agent holds, no other, each cell the agent's value
// at that instance, nothing in the cells a column lacks.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "agents/shared_agent.h"
#include "agents/snmpd_agent.h"
#include "agents/snmpsim_agent.h"
#include "agents/snmpwalk.h"
#include "element_fixture.h"
#include "table_read.h"

namespace elements_test {
namespace {

const std::string kTables = std::string(ORVALINK_SOURCE_DIR) + "/tests/data/tables";
constexpr char kTablesCommunity[] = "tables";
const std::string kEnterprise = "1.3.6.1.4.1.99995";

// The sub-identifiers of dotted text.
std::vector<unsigned long> SubIdentifiers(const std::string& text) {
  std::vector<unsigned long> out;
  for (size_t at = 0; at <= text.size();) {
    size_t dot = text.find('.', at);
    out.push_back(std::stoul(text.substr(at, dot - at)));
    if (dot == std::string::npos) break;
    at = dot + 1;
  }
  return out;
}

// Instances in OID order, sub-identifier by sub-identifier.
bool OidOrder(const std::string& a, const std::string& b) {
  return SubIdentifiers(a) < SubIdentifiers(b);
}

// The top element of a schema.
ComPtr<IDSE_COMPOSITE> TopOf(const ComPtr<IDSE_EP_ITERATOR>& schema) {
  return schema.As<IDSE_COMPOSITE>(IID_IUnknown);
}

// The rows the agent holds: every instance any column returned, in OID
// order.
std::vector<std::string> AgentRows(
    const std::map<std::string, std::map<std::string, std::string>>& columns) {
  std::set<std::string> all;
  for (const auto& [oid, cells] : columns) {
    for (const auto& [instance, value] : cells) all.insert(instance);
  }
  std::vector<std::string> rows(all.begin(), all.end());
  std::sort(rows.begin(), rows.end(), OidOrder);
  return rows;
}

// The first index of each group, in order, of rows grouped by first index.
std::vector<std::string> FirstIndexes(const std::vector<std::string>& rows) {
  std::vector<std::string> firsts;
  for (const std::string& row : rows) {
    std::string first = row.substr(0, row.find('.'));
    if (firsts.empty() || firsts.back() != first) firsts.push_back(first);
  }
  return firsts;
}

// Reads each table of ids below the top of schema, whose settings name
// address, and holds it against snmpwalk of the same agent: exactly the
// agent's rows and cells. Columns whose values change between the two
// walks that frame the read (usage, loads) are held to their instances
// only. Returns what the module read, by table id.
std::map<INT, TableRead> HoldTablesAgainstSnmpwalk(IDSE_EP_ITERATOR* schema,
                                                   const std::vector<INT>& ids,
                                                   const std::string& address,
                                                   const std::string& community) {
  std::map<INT, TableRead> reads;
  std::map<INT, std::vector<platform::ComPtr<IDSE_SCALAR>>> columns;
  std::map<INT, ComPtr<IDSE_COLLECTION>> tables;
  for (INT id : ids) {
    tables[id] = TopCollection(schema, id);
    if (!tables[id]) return reads;
    columns[id] = ColumnsOf(tables[id].get());
  }
  std::map<std::string, std::string> before;
  for (INT id : ids) {
    std::string why;
    auto walked = agents::SnmpwalkV1(address, community, host::InfoOf(tables[id].get())->oid, &why);
    if (walked.empty()) {
      ADD_FAILURE() << "snmpwalk: " << why;
      return reads;
    }
    before.insert(walked.begin(), walked.end());
  }
  for (INT id : ids) {
    host::CompletionCallback callback;
    EXPECT_EQ(tables[id]->GetValue(&callback), S_OK);
    EXPECT_EQ(callback.count(), 1u);
    reads[id] = ReadTable(tables[id].get(), columns[id]);
  }
  std::map<std::string, std::string> after;
  for (INT id : ids) {
    auto walked = agents::SnmpwalkV1(address, community, host::InfoOf(tables[id].get())->oid);
    after.insert(walked.begin(), walked.end());
  }

  for (INT id : ids) {
    SCOPED_TRACE("table " + std::to_string(id));
    const TableRead& read = reads[id];
    std::map<std::string, std::map<std::string, std::string>> agent;
    for (const auto& [oid, name] : read.columnNames) {
      SCOPED_TRACE(name);
      agent[oid] = BelowColumn(before, oid);
      const auto& got =
          read.cells.count(oid) ? read.cells.at(oid) : std::map<std::string, std::string>();
      std::set<std::string> agentInstances;
      std::set<std::string> readInstances;
      for (const auto& cell : agent[oid]) agentInstances.insert(cell.first);
      for (const auto& cell : got) readInstances.insert(cell.first);
      EXPECT_EQ(readInstances, agentInstances);
      const auto later = BelowColumn(after, oid);
      for (const auto& [instance, value] : agent[oid]) {
        auto again = later.find(instance);
        if (again == later.end() || again->second != value) continue;  // it changes
        auto ours = got.find(instance);
        EXPECT_TRUE(ours != got.end() && ours->second == value)
            << instance << ": the agent's " << value << ", read "
            << (ours != got.end() ? ours->second : std::string("nothing"));
      }
    }
    const std::vector<std::string> rows = AgentRows(agent);
    EXPECT_EQ(read.rows, rows) << "every row, once, in OID order";
    EXPECT_EQ(read.rowCount, static_cast<INT>(rows.size()));
  }
  return reads;
}

class SyntheticTablesTest : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { agent_.Stop(); }
  void SetUp() override {
    if (!agent_->running()) GTEST_SKIP() << "snmpsimd: " << agent_->error();
    ASSERT_TRUE(module_.loaded()) << module_.error();
    schema_ = module_.Schema();
    host::DeviceSettings settings;
    settings.address = agent_->address();
    settings.readCommunity = kTablesCommunity;
    settings.writeCommunity = kTablesCommunity;
    settings.timeout = 200;
    settings.retries = 1;
    parent_ = host::SettingsParent::Create(settings);
    ASSERT_EQ(TopOf(schema_)->SetParent(parent_->element()), S_OK);
  }
  void TearDown() override {
    schema_.reset();
    parent_.reset();
    if (module_.loaded()) {
      EXPECT_EQ(module_->CanUnloadNow(), S_OK);
    }
  }

  static inline agents::SharedAgent<agents::SnmpsimAgent> agent_{
      [] { return agents::SnmpsimAgent::FromFile(kTablesCommunity, kTables + "/tables.snmprec"); }};
  module_test::LoadedModule module_{kTables + "/maps"};
  ComPtr<IDSE_EP_ITERATOR> schema_;
  ComPtr<host::SettingsParent> parent_;
};

// Table ids of tests/data/tables/maps/HRMap.txt.
enum SyntheticTable : INT {
  kHundred = 100,
  kGaps = 200,
  kDeviceTwo = 300,
  kBigIndex = 400,
  kSeven = 500,
  kSparse = 600,
  kAlerts = 700,
};

TEST_F(SyntheticTablesTest, EveryTableHoldsExactlyTheAgentsRowsAndCells) {
  struct Case {
    INT table;
    size_t rows;
    std::vector<std::string> markers;  // the rows a group marker came with; none for one group
  } cases[] = {
      {kHundred, 100, {}},  // one index entry: one group whatever the index
      {kGaps, 5, {}},       // 1, 2, 20, 21, 22
      {kDeviceTwo, 8, {}},  // one first index, 2: one group, the first
      {kBigIndex, 3, {}},   // first index 196608
      {kSeven, 14, {"1.1", "2.1", "3.1", "4.1", "5.1", "6.1", "7.1"}},
      {kSparse, 5, {}},  // one column lacks 1.2 and 1.4
      {kAlerts, 7, {}},  // 1.998, 1.999, 1.1000: in OID order
  };
  std::vector<INT> ids;
  for (const Case& c : cases) ids.push_back(c.table);
  std::map<INT, TableRead> reads =
      HoldTablesAgainstSnmpwalk(schema_.get(), ids, agent_->address(), kTablesCommunity);
  ASSERT_EQ(reads.size(), std::size(cases));
  for (const Case& c : cases) {
    const TableRead& read = reads[c.table];
    EXPECT_EQ(read.rows.size(), c.rows) << c.table;
    EXPECT_EQ(read.markers, c.markers) << c.table;
    if (!c.markers.empty()) {
      EXPECT_EQ(FirstIndexes(read.rows).size(), c.markers.size());
    }
  }
  // The sparse column is empty where the agent has nothing, never another
  // row's value.
  const auto& sparse = reads[kSparse].cells[kEnterprise + ".6.1.3"];
  EXPECT_EQ(sparse.count("1.2") + sparse.count("1.4"), 0u);
  EXPECT_EQ(sparse.at("1.3"), "30");
}

// What each Next hands out, as text: "M<instance>" for a group's marker,
// the instance for a row, "." for VT_EMPTY.
std::vector<std::string> Steps(IDSE_COLLECTION* table, size_t count) {
  return NextSteps(table, count, [&](bool marker) {
    return (marker ? "M" : "") + host::InstanceOf(table).value_or("?");
  });
}

// Groups of their own lengths, no padding row; Reset goes back to the first
// group; Skip counts real rows into the third group; a set on a row of the
// third group goes to that row's instance on the agent, and nowhere else.
TEST_F(SyntheticTablesTest, TheCursorWalksGroupsOfTheirOwnLengthsAndASetGoesToItsInstance) {
  auto seven = TopCollection(schema_.get(), kSeven);
  ASSERT_TRUE(seven);
  auto columns = ColumnsOf(seven.get());
  ASSERT_EQ(columns.size(), 2u);
  host::CompletionCallback callback;
  ASSERT_EQ(seven->GetValue(&callback), S_OK);
  auto rows = host::IteratorOf(seven.get());

  const std::vector<std::string> pass = {
      "M1.1", "1.2", ".", "M2.1", ".", "M3.1", "3.2", "3.3", ".",   "M4.1", ".",
      "M5.1", "5.2", ".", "M6.1", ".", "M7.1", "7.2", "7.3", "7.4", ".",    "."};
  rows->Reset();
  EXPECT_EQ(Steps(seven.get(), pass.size()), pass);
  rows->Reset();
  EXPECT_EQ(Steps(seven.get(), pass.size()), pass) << "a second pass sees every group again";

  // Rows 0 to 2 are groups 1 and 2; row 3 is the first of group 3.
  ASSERT_EQ(rows->Skip(3), S_OK);
  EXPECT_EQ(host::InstanceOf(seven.get()), "3.1");
  EXPECT_EQ(Steps(seven.get(), 3), (std::vector<std::string>{"3.2", "3.3", "."}));
  ASSERT_EQ(rows->Skip(4), S_OK);
  ASSERT_EQ(host::InstanceOf(columns[0].get()), "3.2");
  Variant text("written to 3.2");
  ASSERT_EQ(columns[0]->put_ElementValue(text.get()), S_OK);
  ASSERT_EQ(columns[0]->SetValue(&callback), S_OK);
  DSE_ELEMENT_STATE state = DSE_ELEMENT_OP_IN_PROGRESS;
  EXPECT_EQ(columns[0]->get_ElementState(&state), S_OK);
  EXPECT_EQ(state, DSE_ELEMENT_NO_ERROR);

  const std::string names = kEnterprise + ".5.1.2";
  auto walked = BelowColumn(agents::SnmpwalkV1(agent_->address(), kTablesCommunity, names), names);
  ASSERT_EQ(walked.size(), 14u);
  for (const auto& [instance, value] : walked) {
    EXPECT_EQ(value, instance == "3.2" ? "written to 3.2" : "seven " + instance) << instance;
  }
}

// net-snmp's own agent: its hrStorageTable, hrDeviceTable, hrProcessorTable
// and hrNetworkTable read through the default map files hold exactly the
// instances snmpwalk gives, in every column, and the values of the columns
// that stay put between two walks (descriptions, types, sizes, indexes).
TEST(SnmpdTablesTest, HostResourcesTablesHoldTheInstancesOfSnmpwalk) {
  agents::SnmpdAgent agent;
  if (!agent.running()) GTEST_SKIP() << agent.error();
  module_test::LoadedModule module(module_test::DefaultMapFolder());
  ASSERT_TRUE(module.loaded()) << module.error();
  {
    auto schema = module.Schema();
    host::DeviceSettings settings;
    settings.address = agent.address();
    settings.readCommunity = agent.read_community();
    settings.timeout = 200;
    settings.retries = 1;
    auto parent = host::SettingsParent::Create(settings);
    ASSERT_EQ(TopOf(schema)->SetParent(parent->element()), S_OK);
    constexpr INT kHrStorageTable = 900;
    constexpr INT kHrDeviceTable = 1000;
    constexpr INT kHrProcessorTable = 1100;
    constexpr INT kHrNetworkTable = 1200;
    std::map<INT, TableRead> reads = HoldTablesAgainstSnmpwalk(
        schema.get(), {kHrStorageTable, kHrDeviceTable, kHrProcessorTable, kHrNetworkTable},
        agent.address(), agent.read_community());
    ASSERT_EQ(reads.size(), 4u);
    // Real rows, of net-snmp's own numbering: hrNetworkTable's are hrDeviceIndex
    // values from 262145 on (device type 4 in the upper bits).
    for (const auto& [id, read] : reads) EXPECT_GT(read.rows.size(), 0u) << id;
    EXPECT_GE(std::stoul(reads[kHrNetworkTable].rows.front()), 262145u);
  }
  EXPECT_EQ(module->CanUnloadNow(), S_OK);
}

}  // namespace
}  // namespace elements_test
