// SNMPv3 through the module: device setting 994 = 3 with the user's
// security in 993 to 988. A whole read over SNMPv3, for every user of the
// agents, holds the values, states and Completes of the same read over
// SNMPv2c (snmpsimd serving the fixture's recording, the context naming
// it); the agent's refusals (snmpd with the same users) give the elements
// the transport-error state and IDSE_ELEMENT_INFO2 names each; security
// that cannot be used is refused before anything is sent. Run by the
// secrets check: no passphrase or key used may show in the output.
#include <memory>
#include <string>
#include <vector>

#include "agents/fault_agent.h"
#include "agents/snmpd_agent.h"
#include "agents/temp_dir.h"
#include "agents/v3_agents.h"
#include "element_fixture.h"
#include "module/tree_reading.h"
#include "snmp_client/secrets_list.h"
#include "snmp_client/v3_users.h"

namespace elements_test {
namespace {

using snmp_client::AuthProtocol;
using snmp_client::PrivProtocol;
using snmp_client_tests::kV3Users;
using snmp_client_tests::Secrets;
using snmp_client_tests::V3User;

// The user's security as device settings for an agent at address, in the
// given context.
host::DeviceSettings V3Settings(const std::string& address, const snmp_client::UsmSecurity& s) {
  host::DeviceSettings settings{.address = address, .timeout = 100, .retries = 1, .version = 3};
  settings.user = s.user;
  if (s.auth != AuthProtocol::kNone) settings.authProtocol = static_cast<int32_t>(s.auth);
  if (!s.authPassphrase.empty()) settings.authPassphrase = s.authPassphrase;
  if (s.priv != PrivProtocol::kNone) settings.privProtocol = static_cast<int32_t>(s.priv);
  if (!s.privPassphrase.empty()) settings.privPassphrase = s.privPassphrase;
  if (!s.context.empty()) settings.context = s.context;
  return settings;
}

// The child of the schema's top composite with the given id, or empty.
ComPtr<IDSE_ELEMENT> ChildOfTop(IDSE_EP_ITERATOR* schema, INT id) {
  schema->Reset();
  for (Variant v; schema->Next(1, v.put(), nullptr) == S_OK && !v.empty();) {
    if (IdOf(ElementIn(v)) == id) return ComPtr<IDSE_ELEMENT>::Retain(ElementIn(v));
  }
  return ComPtr<IDSE_ELEMENT>();
}

class V3Test : public ElementTest {
 protected:
  static void TearDownTestSuite() {
    v3Agent_.Stop();
    snmpd_.Stop();
  }

  static inline agents::SharedAgent<agents::SnmpsimAgent> v3Agent_{[] {
    return std::make_unique<agents::SnmpsimAgent>(
        std::vector<std::pair<std::string, std::string>>{
            {kCommunity, agents::ReadTextFile(DataPath("printer.snmprec"))}},
        agents::SnmpsimV3Arguments());
  }};

  static inline agents::SharedAgent<agents::SnmpdAgent> snmpd_{
      [] { return std::make_unique<agents::SnmpdAgent>(agents::WithV3Users()); }};
};

// Every user, each security level and protocol pair, reads the whole tree
// as SNMPv2c reads it: each scalar's value and state, each table's rows and
// cells, the Completes.
TEST_F(V3Test, AWholeReadOverV3IsTheReadOverV2c) {
  if (!v3Agent_->running()) GTEST_SKIP() << "snmpsimd: " << v3Agent_->error();
  auto clean = host::SettingsParent::Create({.address = v3Agent_->address(),
                                             .readCommunity = kCommunity,
                                             .timeout = 100,
                                             .retries = 1,
                                             .version = 2});
  const module_test::TreeReading v2c = module_test::ReadWholeTree(Schema().get(), clean->element());
  ASSERT_EQ(v2c.topState, DSE_ELEMENT_NO_ERROR);
  for (const V3User& user : kV3Users) {
    SCOPED_TRACE(user.name);
    if (!agents::PlatformHas(user)) continue;  // said by the client library's tests
    auto parent = host::SettingsParent::Create(
        V3Settings(v3Agent_->address(), snmp_client_tests::SecurityOf(user, kCommunity)));
    const module_test::TreeReading v3 =
        module_test::ReadWholeTree(Schema().get(), parent->element());
    EXPECT_EQ(v3.getValue, S_OK);
    EXPECT_EQ(v3.completed, v2c.completed);
    EXPECT_EQ(module_test::Differences(v2c, v3), std::vector<std::string>{});
    // A tree's requests over one session: one discovery at most beyond
    // v2c's (the engine is known after the first user's read).
    EXPECT_LE(v3.exchanges.requests, v2c.exchanges.requests + 2);
  }
}

// What the agent refuses: the elements end with the transport-error state
// (a scalar read alone and a group's scalars), nothing read, and the
// outcome names the refusal. A user below the level its access needs is
// answered by the agent's access control with an error status.
TEST_F(V3Test, RefusalsAreNamedByTheOutcome) {
  if (!snmpd_->running()) GTEST_SKIP() << "snmpd: " << snmpd_->error();
  agents::ListV3Secrets(snmpd_->address(), snmpd_->read_community());
  Secrets().Add(snmpd_->read_community());
  Secrets().Add(snmpd_->write_community());
  const V3User& priv = kV3Users[0];      // md5des
  const V3User& authOnly = kV3Users[8];  // authonly
  auto with = [](const V3User& user, auto change) {
    snmp_client::UsmSecurity s = snmp_client_tests::SecurityOf(user);
    change(s);
    Secrets().Add(s.authPassphrase);
    Secrets().Add(s.privPassphrase);
    return s;
  };
  struct Case {
    const char* what;
    snmp_client::UsmSecurity security;
    DSE_ELEMENT_OUTCOME outcome;
    DSE_ELEMENT_STATE state;
  } cases[] = {
      {"wrong authentication passphrase",
       with(priv, [](auto& s) { s.authPassphrase = "not-the-phrase"; }),
       DSE_OUTCOME_AUTHENTICATION_FAILED, DSE_ELEMENT_OP_TRANSPORT_ERROR},
      {"wrong authentication protocol", with(priv, [](auto& s) { s.auth = AuthProtocol::kSha1; }),
       DSE_OUTCOME_AUTHENTICATION_FAILED, DSE_ELEMENT_OP_TRANSPORT_ERROR},
      {"wrong privacy passphrase", with(priv, [](auto& s) { s.privPassphrase = "not-the-phrase"; }),
       DSE_OUTCOME_PRIVACY_FAILED, DSE_ELEMENT_OP_TRANSPORT_ERROR},
      {"unknown user", with(priv, [](auto& s) { s.user = "nobody"; }), DSE_OUTCOME_UNKNOWN_USER,
       DSE_ELEMENT_OP_TRANSPORT_ERROR},
      {"privacy for a user without it",
       with(authOnly,
            [](auto& s) {
              s.priv = PrivProtocol::kAes128;
              s.privPassphrase = "some-priv-phrase";
            }),
       DSE_OUTCOME_UNSUPPORTED_SECURITY_LEVEL, DSE_ELEMENT_OP_TRANSPORT_ERROR},
      {"below the level of its access",
       with(priv,
            [](auto& s) {
              s.priv = PrivProtocol::kNone;
              s.privPassphrase.clear();
            }),
       DSE_OUTCOME_DEVICE_ERROR, DSE_ELEMENT_OP_GEN_ERROR},
  };
  auto schema = Schema();
  auto top = Top(schema);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::DeviceSettings settings = V3Settings(snmpd_->address(), c.security);
    settings.timeout = 30;
    settings.retries = 0;
    auto parent = host::SettingsParent::Create(settings);
    ASSERT_EQ(top->SetParent(parent->element()), S_OK);
    for (INT id : {kName, kGroup}) {
      SCOPED_TRACE(id);
      ComPtr<IDSE_ELEMENT> element = ChildOfTop(schema.get(), id);
      ASSERT_TRUE(element);
      host::CompletionCallback callback;
      ASSERT_EQ(element->GetValue(&callback), S_OK);
      EXPECT_EQ(callback.count(), 1u);
      DSE_ELEMENT_STATE state = DSE_ELEMENT_OP_IN_PROGRESS;
      ASSERT_EQ(element->get_ElementState(&state), S_OK);
      EXPECT_EQ(state, c.state);
      ComPtr<IDSE_ELEMENT_INFO2> info;
      ASSERT_EQ(element->QueryInterface(IID_IDSE_ELEMENT_INFO2, info.put_void()), S_OK);
      DSE_ELEMENT_OUTCOME outcome = DSE_OUTCOME_OK;
      INT errorStatus = -1;
      ASSERT_EQ(info->get_ElementOutcome(&outcome, &errorStatus), S_OK);
      EXPECT_EQ(outcome, c.outcome);
      EXPECT_EQ(errorStatus, c.outcome == DSE_OUTCOME_DEVICE_ERROR ? 16 : 0);  // authorizationError
    }
    EXPECT_EQ(ValueOf(Find(schema.get(), kName).get()).vt(), VT_EMPTY);
  }
}

// Security that no request can go out with is refused at the operation:
// E_INVALIDARG from the scalar and from the groups above it, one Complete
// each all the same, nothing sent, the transport-error state.
TEST_F(V3Test, SecurityThatCannotBeUsedIsRefusedBeforeSending) {
  agents::FaultAgent agent([](const agents::FaultAgent::Request&, agents::FaultAgent::Replier&) {});
  ASSERT_TRUE(agent.running());
  struct Case {
    const char* what;
    host::DeviceSettings settings;
  } cases[] = {
      {"privacy without authentication",
       {.user = "monitor", .privProtocol = 1, .privPassphrase = "some-priv-phrase"}},
      {"an authentication passphrase without its protocol",
       {.user = "monitor", .authPassphrase = "some-auth-phrase"}},
      {"a privacy passphrase without its protocol",
       {.user = "monitor",
        .authProtocol = 2,
        .authPassphrase = "some-auth-phrase",
        .privPassphrase = "some-priv-phrase"}},
      {"an authentication protocol without its passphrase", {.user = "monitor", .authProtocol = 4}},
      {"no user name", {.authProtocol = 2, .authPassphrase = "some-auth-phrase"}},
      {"an authentication protocol out of range",
       {.user = "monitor", .authProtocol = 7, .authPassphrase = "some-auth-phrase"}},
  };
  auto schema = Schema();
  auto top = Top(schema);
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.settings.address = agent.address();
    c.settings.version = 3;
    c.settings.timeout = 5;
    auto parent = host::SettingsParent::Create(c.settings);
    ASSERT_EQ(top->SetParent(parent->element()), S_OK);
    auto name = Find(schema.get(), kName);
    for (IDSE_ELEMENT* element :
         {static_cast<IDSE_ELEMENT*>(name.get()), static_cast<IDSE_ELEMENT*>(top.get())}) {
      host::CompletionCallback callback;
      EXPECT_EQ(element->GetValue(&callback), E_INVALIDARG);
      EXPECT_EQ(callback.count(), 1u);
    }
    host::CompletionCallback callback;
    EXPECT_EQ(name->SetValue(&callback), E_INVALIDARG);
    DSE_ELEMENT_STATE state = DSE_ELEMENT_NO_ERROR;
    ASSERT_EQ(name->get_ElementState(&state), S_OK);
    EXPECT_EQ(state, DSE_ELEMENT_OP_TRANSPORT_ERROR);
  }
  EXPECT_EQ(agent.requests_received(), 0);
}

}  // namespace
}  // namespace elements_test
