// Device settings and writes: what SetParent takes from a settings parent
// and adds to it, which settings each read refreshes, and what SetValue
// sends: a value put is sent by every SetValue until a GetValue discards
// it, a table cell goes back to the instance it was read from.
#include <cstdlib>
#include <string>

#include "agents/fault_agent.h"
#include "element_fixture.h"
#include "snmp_client/pdu.h"

namespace elements_test {
namespace {

using SettingsTest = ElementTest;

std::vector<INT> ChildIds(host::SettingsParent* parent) {
  std::vector<INT> ids;
  for (size_t i = 0; i < parent->ChildCount(); ++i) ids.push_back(IdOf(parent->ChildAt(i)));
  return ids;
}

TEST_F(SettingsTest, TheFirstScalarAddsTheMissingSettingsOnce) {
  auto schema = Schema();
  host::DeviceSettings settings;
  settings.address = "10.0.0.5";
  auto parent = host::SettingsParent::Create(settings);
  ASSERT_EQ(Top(schema)->SetParent(parent->element()), S_OK);
  EXPECT_EQ(ChildIds(parent.get()), (std::vector<INT>{999, 996, 995, 997, 998}));
  EXPECT_EQ(parent->ReadSetting(996).AsText(), "harbor");
  EXPECT_EQ(parent->ReadSetting(995).AsText(), "harbor");
  EXPECT_EQ(parent->ReadSetting(997).AsInt(), 100);
  EXPECT_EQ(parent->ReadSetting(998).AsInt(), 2);

  // Every later scalar, and a second SetParent, finds them.
  ASSERT_EQ(Find(schema.get(), kName)->SetParent(parent->element()), S_OK);
  ASSERT_EQ(Top(schema)->SetParent(parent->element()), S_OK);
  EXPECT_EQ(parent->ChildCount(), 5u);
}

TEST_F(SettingsTest, AModuleCompositeServesAsSettingsParent) {
  SKIP_WITHOUT_AGENT();
  // The group of a standalone element, holding five scalars of its own and
  // the host's device address, added while two references are held on it.
  ComPtr<IDSE_EP> provider;
  ASSERT_EQ(module_->CreateProvider(provider.put()), S_OK);
  ComPtr<IDSE_ELEMENT> standalone;
  ASSERT_EQ(module_->CreateElement(standalone.put()), S_OK);
  ASSERT_EQ(standalone->put_ElementId(kGroup), S_OK);
  ComPtr<IDSE_COMPOSITE> group;
  ASSERT_EQ(standalone->QueryInterface(IID_IDSE_COMPOSITE, group.put_void()), S_OK);
  ComPtr<IDSE_COMPOSITE> second = group.Copy();
  auto address = host::SettingsParent::CreateSetting(999, Variant(agent_->address().c_str()));
  ASSERT_EQ(group->AddElement(address.get()), S_OK);
  host::ExpectRefCount(address.get(), 3);  // the host's, and one per reference on the group

  auto schema = Schema();
  ASSERT_EQ(Top(schema)->SetParent(group.get()), S_OK);
  ComPtr<IDSE_EP_ITERATOR> children;
  group->get_ElementIterator(children.put());
  EXPECT_EQ(NextIds(children.get()), (std::vector<INT>{kTicks, kObject, kAddress, kCounter, kGauge,
                                                       999, 996, 995, 997, 998}));
  children.reset();
  auto read = Find(Iterator(group.get()).get(), 996);
  Variant community(kCommunity);
  ASSERT_EQ(read->put_ElementValue(community.get()), S_OK);
  read.reset();
  auto count = Find(schema.get(), kCount);
  host::CompletionCallback callback;
  count->GetValue(&callback);
  EXPECT_EQ(ValueOf(count.get()).AsInt(), 42);

  // Releasing the group gives back every reference it took.
  second.reset();
  group.reset();
  host::ExpectRefCount(address.get(), 1);
}

TEST_F(SettingsTest, ATreeCanBeItsOwnSettingsParent) {
  SKIP_WITHOUT_AGENT();
  auto schema = Schema();
  auto top = Top(schema);
  auto address = host::SettingsParent::CreateSetting(999, Variant(agent_->address().c_str()));
  ASSERT_EQ(top->AddElement(address.get()), S_OK);
  // More of the host's elements, so that the list of children has to grow
  // when the first scalar appends the settings elements to the very list
  // being configured.
  std::vector<ComPtr<IDSE_SCALAR>> fillers;
  for (INT id = 5001; id <= 5008; ++id) {
    fillers.push_back(host::SettingsParent::CreateSetting(id, Variant(id)));
    ASSERT_EQ(top->AddElement(fillers.back().get()), S_OK);
  }
  ASSERT_EQ(top->SetParent(top.get()), S_OK);
  EXPECT_EQ(NextIds(schema.get()).size(), 9u + 9u + 4u);
  auto community = Find(schema.get(), 996);
  Variant text(kCommunity);
  ASSERT_EQ(community->put_ElementValue(text.get()), S_OK);
  auto count = Find(schema.get(), kCount);
  host::CompletionCallback callback;
  count->GetValue(&callback);
  EXPECT_EQ(ValueOf(count.get()).AsInt(), 42);
}

TEST_F(SettingsTest, AParentThatCannotNameTheDeviceIsRefused) {
  auto schema = Schema();
  auto name = Find(schema.get(), kName);
  struct Case {
    const char* what;
    std::optional<std::string> address;
  } cases[] = {
      {"no 999", std::nullopt},
      {"an address longer than its field", std::string(64, 'a')},
  };
  for (const Case& c : cases) {
    host::DeviceSettings settings;
    settings.address = c.address;
    auto parent = host::SettingsParent::Create(settings);
    const size_t before = parent->ChildCount();
    EXPECT_EQ(name->SetParent(parent->element()), E_FAIL) << c.what;
    EXPECT_EQ(parent->ChildCount(), before) << c.what;
    // The parent pointer is replaced all the same.
    ComPtr<IDSE_ELEMENT> got;
    name->get_ElementParent(got.put());
    EXPECT_EQ(got.get(), parent->element()) << c.what;
  }
  EXPECT_EQ(name->SetParent(nullptr), E_FAIL);
  // A scalar is no settings parent either.
  EXPECT_EQ(name->SetParent(Find(schema.get(), kCount).get()), E_FAIL);
}

TEST_F(SettingsTest, ACommunityPutInto996ReachesTheNextRead) {
  SKIP_WITHOUT_AGENT();
  auto schema = Schema();
  auto parent = Parent(/*withCommunity=*/false);
  ASSERT_EQ(Top(schema)->SetParent(parent->element()), S_OK);
  auto count = Find(schema.get(), kCount);

  // The created settings carry the initial community, which this agent
  // does not answer.
  host::CompletionCallback callback;
  count->GetValue(&callback);
  EXPECT_TRUE(ValueOf(count.get()).empty());
  DSE_ELEMENT_STATE state = DSE_ELEMENT_NO_ERROR;
  count->get_ElementState(&state);
  EXPECT_EQ(state, DSE_ELEMENT_OPTIMEOUT);

  ASSERT_TRUE(parent->WriteSetting(996, Variant(kCommunity)));
  count->GetValue(&callback);
  EXPECT_EQ(ValueOf(count.get()).AsInt(), 42);
  count->get_ElementState(&state);
  EXPECT_EQ(state, DSE_ELEMENT_NO_ERROR);
  EXPECT_EQ(callback.count(), 2u);

  // A community too long for its field is not taken: the read goes on with
  // the one held.
  ASSERT_TRUE(parent->WriteSetting(996, Variant(std::string(64, 'c').c_str())));
  count->GetValue(&callback);
  EXPECT_EQ(ValueOf(count.get()).AsInt(), 42);
}

// Sets an environment variable, or removes it for null (on Windows also for
// the empty text).
void SetVariable(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value != nullptr ? value : "");
#else
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
#endif
}

TEST_F(SettingsTest, TheInitialCommunityIsASetting) {
  struct Case {
    const char* variable;  // ORVALINK_DEFAULT_COMMUNITY, null for unset
    std::string created;   // what the settings elements created hold
  } cases[] = {
      {nullptr, "harbor"},
      {"printer", "printer"},
      {"", "harbor"},
      {"a-community-of-sixty-four-bytes-is-one-more-than-its-field-holds", "harbor"},
  };
  for (const Case& c : cases) {
    SetVariable("ORVALINK_DEFAULT_COMMUNITY", c.variable);
    // Read once per module instance, when its first element is made.
    module_test::LoadedModule module(DataPath("maps"));
    ASSERT_TRUE(module.loaded()) << module.error();
    auto parent = host::SettingsParent::Create({.address = "127.0.0.1:9"});
    {
      auto schema = module.Schema();
      ASSERT_EQ(Find(schema.get(), kName)->SetParent(parent->element()), S_OK);
    }
    SetVariable("ORVALINK_DEFAULT_COMMUNITY", nullptr);
    EXPECT_EQ(parent->ReadSetting(996).AsText(), c.created) << (c.variable ? c.variable : "unset");
    EXPECT_EQ(parent->ReadSetting(995).AsText(), c.created);
    parent.reset();
    EXPECT_EQ(module->CanUnloadNow(), S_OK);
  }
}

TEST_F(SettingsTest, TheAddressIsTakenAtSetParentOnly) {
  SKIP_WITHOUT_AGENT();
  auto schema = Schema();
  auto parent = Parent();
  auto top = Top(schema);
  ASSERT_EQ(top->SetParent(parent->element()), S_OK);
  ASSERT_TRUE(parent->WriteSetting(999, Variant("127.0.0.1:9")));

  auto count = Find(schema.get(), kCount);
  host::CompletionCallback callback;
  count->GetValue(&callback);
  EXPECT_EQ(ValueOf(count.get()).AsInt(), 42);

  // The next SetParent takes the new one.
  ASSERT_EQ(top->SetParent(parent->element()), S_OK);
  count->GetValue(&callback);
  EXPECT_TRUE(ValueOf(count.get()).empty());
}

TEST_F(SettingsTest, AnElementWithoutASettingsParentKeepsItsSettings) {
  SKIP_WITHOUT_AGENT();
  auto schema = Schema();
  auto count = Find(schema.get(), kCount);
  auto parent = Parent();
  // Configured directly: its later reads climb past the parent to the top,
  // which has no parent, so they keep what SetParent gave.
  ASSERT_EQ(count->SetParent(parent->element()), S_OK);
  ASSERT_TRUE(parent->WriteSetting(996, Variant("nobody")));
  host::CompletionCallback callback;
  count->GetValue(&callback);
  EXPECT_EQ(ValueOf(count.get()).AsInt(), 42);
}

// A fault agent that answers every request with its own bindings, so the
// values a set carried can be read back from the requests it received. A
// GetNextRequest is answered from the served objects, given in OID order, as
// an SNMPv1 agent answers: the first one after the OID asked, or noSuchName.
class EchoAgent {
 public:
  explicit EchoAgent(std::vector<snmp_client::Vb> served = {})
      : served_(std::move(served)),
        agent_(
            [this](const agents::FaultAgent::Request& request, agents::FaultAgent::Replier& reply) {
              if (!request.decoded) return;
              if (request.message.pdu.get_type() != snmp_client::kPduGetNextRequest) {
                reply.Send(agents::FaultAgent::Echo(request));
                return;
              }
              snmp_client::Vb asked;
              request.message.pdu.get_vb(asked, 0);
              for (const snmp_client::Vb& vb : served_) {
                if (vb.get_oid().compare(asked.get_oid()) > 0) {
                  reply.Send(agents::FaultAgent::Respond(request, {vb}));
                  return;
                }
              }
              reply.Send(agents::FaultAgent::Echo(request, snmp_client::kErrorNoSuchName, 1));
            }) {}
  agents::FaultAgent& agent() { return agent_; }

  // The integer values of the SetRequests received, with their OIDs.
  std::vector<std::pair<std::string, long>> Sets() const {
    std::vector<std::pair<std::string, long>> sets;
    for (const auto& request : agent_.requests()) {
      if (!request.decoded || request.message.pdu.get_type() != snmp_client::kPduSetRequest) {
        continue;
      }
      snmp_client::Vb vb;
      request.message.pdu.get_vb(vb, 0);
      long value = 0;
      vb.get_value(value);
      sets.emplace_back(vb.get_printable_oid(), value);
    }
    return sets;
  }

 private:
  const std::vector<snmp_client::Vb> served_;
  agents::FaultAgent agent_;  // last: its thread stops before the rest goes
};

snmp_client::Vb Integer(const std::string& oid, int32_t value) {
  snmp_client::Vb vb{snmp_client::Oid(oid.c_str())};
  vb.set_value(snmp_client::SnmpInt32(value));
  return vb;
}

TEST_F(SettingsTest, AValuePutIsSentByEverySetValueUntilAGetValueDiscardsIt) {
  EchoAgent echo;
  ASSERT_TRUE(echo.agent().running());
  auto schema = Schema();
  host::DeviceSettings settings;
  settings.address = echo.agent().address();
  settings.timeout = kTimeout;
  settings.retries = 0;
  auto parent = host::SettingsParent::Create(settings);
  auto count = Find(schema.get(), kCount);
  ASSERT_EQ(count->SetParent(parent->element()), S_OK);

  Variant five(5);
  ASSERT_EQ(count->put_ElementValue(five.get()), S_OK);
  EXPECT_EQ(ValueOf(count.get()).AsInt(), 5);
  host::CompletionCallback callback;
  ASSERT_EQ(count->SetValue(&callback), S_OK);
  ASSERT_EQ(count->SetValue(&callback), S_OK);
  const std::pair<std::string, long> sent{"1.3.6.1.4.1.99996.2.0", 5};
  EXPECT_EQ(echo.Sets(), (std::vector<std::pair<std::string, long>>{sent, sent}));
  EXPECT_EQ(callback.count(), 2u);

  ASSERT_EQ(count->GetValue(&callback), S_OK);
  EXPECT_NE(ValueOf(count.get()).AsInt(), std::optional<int32_t>(5));
  ASSERT_EQ(count->SetValue(&callback), S_OK);
  EXPECT_EQ(echo.Sets().size(), 2u);
  EXPECT_EQ(callback.count(), 4u);

  EXPECT_EQ(count->put_ElementValue(nullptr), E_POINTER);
  EXPECT_EQ(count->get_ElementValue(nullptr), E_POINTER);
}

TEST_F(SettingsTest, WritesReachTheAgentAndATableCellGoesBackToItsInstance) {
  SKIP_WITHOUT_AGENT();
  auto schema = Schema();
  auto parent = Parent();
  ASSERT_EQ(Top(schema)->SetParent(parent->element()), S_OK);
  host::CompletionCallback callback;

  auto name = Find(schema.get(), kName);
  Variant text("Back office");
  ASSERT_EQ(name->put_ElementValue(text.get()), S_OK);
  ASSERT_EQ(name->SetValue(&callback), S_OK);
  ASSERT_EQ(name->GetValue(&callback), S_OK);
  EXPECT_EQ(ValueOf(name.get()).AsText(), "Back office");

  // The pair table: groups 1 (1.1 1.2 1.3) and 2 (2.1 2.2).
  auto pairs = TopCollection(schema.get(), kPairTable);
  ASSERT_TRUE(pairs);
  ComPtr<IDSE_EP_ITERATOR> rows;
  pairs->get_ElementIterator(rows.put());
  auto level = Find(rows.get(), kPairLevel);
  ASSERT_EQ(pairs->GetValue(&callback), S_OK);

  // Before the first row nothing can be written.
  rows->Reset();
  Variant value(99);
  EXPECT_EQ(level->put_ElementValue(value.get()), E_INVALIDARG);

  rows->Skip(4);  // the last row of the second group: instance 2.2
  ASSERT_EQ(ValueOf(level.get()).AsInt(), 22);
  ASSERT_EQ(level->put_ElementValue(value.get()), S_OK);
  ASSERT_EQ(level->SetValue(&callback), S_OK);

  ASSERT_EQ(pairs->GetValue(&callback), S_OK);
  rows->Skip(4);
  EXPECT_EQ(ValueOf(level.get()).AsInt(), 99);
  rows->Skip(1);
  EXPECT_EQ(ValueOf(level.get()).AsInt(), 12);
  rows->Skip(3);
  EXPECT_EQ(ValueOf(level.get()).AsInt(), 21);
}

// A write goes to a row that was read, never to a guessed one: without a
// row under the cursor (no read yet, past the end) a column refuses the
// value; a row the column lacks is still a row, whose instance the write
// goes to.
TEST_F(SettingsTest, AWriteNeedsItsRow) {
  const std::string trays = "1.3.6.1.4.1.99996.10.1";
  // trayName lacks row 2; trayNote the device lacks altogether.
  EchoAgent echo({Integer(trays + ".2.1", 10), Integer(trays + ".2.3", 30),
                  Integer(trays + ".3.1", 100), Integer(trays + ".3.2", -2),
                  Integer(trays + ".3.3", -3)});
  ASSERT_TRUE(echo.agent().running());
  host::DeviceSettings settings;
  settings.address = echo.agent().address();
  settings.timeout = kTimeout;
  settings.retries = 0;
  auto parent = host::SettingsParent::Create(settings);
  auto schema = Schema();
  ASSERT_EQ(Top(schema)->SetParent(parent->element()), S_OK);
  auto table = TopCollection(schema.get(), kTrayTable);
  ASSERT_TRUE(table);
  ComPtr<IDSE_EP_ITERATOR> rows;
  table->get_ElementIterator(rows.put());
  auto name = Find(rows.get(), kTrayName);
  auto note = Find(rows.get(), kTrayNote);
  Variant seven(7);
  host::CompletionCallback callback;

  // Before the first read: the one row a table offers then stands for no
  // instance.
  rows->Reset();
  Variant first;
  rows->Next(1, first.put(), nullptr);
  EXPECT_EQ(name->put_ElementValue(seven.get()), E_INVALIDARG);
  ASSERT_EQ(name->SetValue(&callback), S_OK);
  // A column read on its own holds no record before its read either.
  auto standalone = NewStandalone();
  ASSERT_EQ(standalone->put_ElementId(kTrayName), S_OK);
  ComPtr<IDSE_SCALAR> alone;
  ASSERT_EQ(standalone->QueryInterface(IID_IDSE_SCALAR, alone.put_void()), S_OK);
  EXPECT_EQ(alone->put_ElementValue(seven.get()), E_INVALIDARG);
  EXPECT_TRUE(echo.Sets().empty());

  ASSERT_EQ(table->GetValue(&callback), S_OK);
  INT count = 0;
  ASSERT_EQ(table->get_ElementRowCount(&count), S_OK);
  EXPECT_EQ(count, 3);
  rows->Skip(1);  // row 2: trayLevel has it, trayName and trayNote do not
  EXPECT_TRUE(ValueOf(name.get()).empty());
  ASSERT_EQ(name->put_ElementValue(seven.get()), S_OK);
  EXPECT_EQ(ValueOf(name.get()).AsInt(), 7);
  Variant eight(8);
  ASSERT_EQ(note->put_ElementValue(eight.get()), S_OK);
  ASSERT_EQ(name->SetValue(&callback), S_OK);
  ASSERT_EQ(note->SetValue(&callback), S_OK);
  EXPECT_EQ(echo.Sets(),
            (std::vector<std::pair<std::string, long>>{{trays + ".2.2", 7}, {trays + ".4.2", 8}}));
  // Past the last row there is none to write to.
  rows->Skip(3);
  EXPECT_EQ(name->put_ElementValue(seven.get()), E_INVALIDARG);
}

}  // namespace
}  // namespace elements_test
