// Counter64 values through the module: only SNMPv2c carries them, so the
// device setting 994 decides whether a scalar and a table's column read
// them, as VT_UI8. Everything else reads the same under both versions. The
// maps and the recording are tests/data/counters.
#include <string>
#include <vector>

#include "element_fixture.h"

namespace elements_test {
namespace {

std::string CountersPath(const std::string& name) {
  return std::string(ORVALINK_SOURCE_DIR) + "/tests/data/counters/" + name;
}

constexpr INT kOctets = 3;  // Counter64
constexpr INT kPages = 4;   // INTEGER
constexpr INT kPortTable = 10;
constexpr INT kPortIndex = 12;   // INTEGER
constexpr INT kPortOctets = 13;  // Counter64

// A value as text, its type first: "UI8 18446744073709551615", "I4 1200",
// "EMPTY".
std::string Shown(IDSE_SCALAR* scalar) {
  Variant value;
  EXPECT_EQ(scalar->get_ElementValue(value.get()), S_OK);
  switch (value.vt()) {
    case VT_UI8: return "UI8 " + std::to_string(V_UI8(value.get()));
    case VT_I4: return "I4 " + std::to_string(V_I4(value.get()));
    case VT_EMPTY: return "EMPTY";
    default: return "type " + std::to_string(value.vt());
  }
}

ComPtr<IDSE_SCALAR> FindScalar(IDSE_EP_ITERATOR* iterator, INT id) {
  ComPtr<IDSE_ELEMENT> element;
  EXPECT_EQ(iterator->FindElement(id, element.put()), S_OK) << "id " << id;
  return ComPtr<IDSE_SCALAR>::Adopt(static_cast<IDSE_SCALAR*>(element.detach()));
}

struct Reading {
  std::string octets, pages;
  DSE_ELEMENT_STATE octetsState = DSE_ELEMENT_OP_IN_PROGRESS;
  std::vector<std::string> ports;  // "index octets" per row
};

// One GetValue on the top composite with version 994 (none when 0).
Reading ReadCounters(const module_test::LoadedModule& module, const agents::SnmpsimAgent& agent,
                     int32_t version) {
  host::DeviceSettings settings{.address = agent.address(),
                                .readCommunity = agent.community(),
                                .timeout = kTimeout,
                                .retries = 1};
  if (version != 0) settings.version = version;
  auto parent = host::SettingsParent::Create(settings);
  auto schema = module.Schema();
  auto top = schema.As<IDSE_COMPOSITE>(IID_IDSE_COMPOSITE);
  EXPECT_EQ(top->SetParent(parent->element()), S_OK);
  host::CompletionCallback callback;
  EXPECT_EQ(top->GetValue(&callback), S_OK);
  EXPECT_EQ(callback.count(), 1u);

  Reading reading;
  auto octets = FindScalar(schema.get(), kOctets);
  reading.octets = Shown(octets.get());
  octets->get_ElementState(&reading.octetsState);
  reading.pages = Shown(FindScalar(schema.get(), kPages).get());
  schema->Reset();
  for (Variant v; schema->Next(1, v.put(), nullptr) == S_OK && !v.empty();) {
    if (IdOf(ElementIn(v)) != kPortTable) continue;
    ComPtr<IDSE_EP_ITERATOR> rows;
    EXPECT_EQ(static_cast<IDSE_COLLECTION*>(ElementIn(v))->get_ElementIterator(rows.put()), S_OK);
    auto index = FindScalar(rows.get(), kPortIndex);
    auto portOctets = FindScalar(rows.get(), kPortOctets);
    rows->Reset();
    for (Variant row; rows->Next(1, row.put(), nullptr) == S_OK && !row.empty();) {
      reading.ports.push_back(Shown(index.get()) + ", " + Shown(portOctets.get()));
    }
  }
  return reading;
}

TEST(Counter64Test, OnlySnmpV2cReadsThemAsUi8) {
  auto agent = agents::SnmpsimAgent::FromFile("counters", CountersPath("counters.snmprec"));
  if (!agent->running()) GTEST_SKIP() << "snmpsimd: " << agent->error();
  module_test::LoadedModule module(CountersPath("maps"));
  ASSERT_TRUE(module.loaded()) << module.error();

  Reading v2c = ReadCounters(module, *agent, 2);
  EXPECT_EQ(v2c.octets, "UI8 18446744073709551615");
  EXPECT_EQ(v2c.octetsState, DSE_ELEMENT_NO_ERROR);
  EXPECT_EQ(v2c.pages, "I4 1200");
  EXPECT_EQ(v2c.ports, (std::vector<std::string>{"I4 1, UI8 4294967296", "I4 2, UI8 0",
                                                 "I4 3, UI8 9223372036854775808"}));

  // SNMPv1 cannot carry them: the scalar reads nothing, as for an object
  // the device lacks, and the column stays empty; the rest is the same.
  for (int32_t version : {1, 0, 7}) {
    SCOPED_TRACE(version);
    Reading v1 = ReadCounters(module, *agent, version);
    EXPECT_EQ(v1.octets, "EMPTY");
    EXPECT_EQ(v1.octetsState, DSE_ELEMENT_OP_GEN_ERROR);
    EXPECT_EQ(v1.pages, v2c.pages);
    EXPECT_EQ(v1.ports, (std::vector<std::string>{"I4 1, EMPTY", "I4 2, EMPTY", "I4 3, EMPTY"}));
  }
  EXPECT_EQ(module->CanUnloadNow(), S_OK);
}

}  // namespace
}  // namespace elements_test
