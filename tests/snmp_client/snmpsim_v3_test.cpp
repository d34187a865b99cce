// SNMPv3 against snmpsimd serving a real printer's recording: a walk of the
// whole recording over each user's protocols reads what SNMPv2c reads, and
// a wrong passphrase is named.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "agents/recordings.h"
#include "agents/shared_agent.h"
#include "agents/snmpsim_agent.h"
#include "agents/temp_dir.h"
#include "agents/v3_agents.h"
#include "secrets_list.h"
#include "snmp_client/snmp.h"
#include "v3.h"
#include "v3_users.h"

namespace {

using namespace snmp_client;

// A real printer's recording (the patched copy where there is one).
std::string RecordingPath() {
  const std::string folder = agents::RecordingFolder();
  const std::string name = "librenms-jetdirect_m252dw.snmprec";
  const std::string patched = folder + "/patched/" + name;
  return agents::ReadTextFile(patched).empty() ? folder + "/" + name : patched;
}

using User = snmp_client_tests::V3User;
const auto& kUsers = snmp_client_tests::kV3Users;

class SnmpsimV3Test : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { agent_.Stop(); }
  void SetUp() override {
    if (agents::ReadTextFile(RecordingPath()).empty()) {
      GTEST_SKIP() << "no real-printer recording at " << RecordingPath();
    }
    if (!agent_->running()) GTEST_SKIP() << agent_->error();
    int status = -100;
    session_ = std::make_unique<Snmp>(status);
    ASSERT_EQ(status, kSnmpSuccess);
  }

  static CTarget Target(const User* user) {
    CTarget target(GenAddress(agent_->address().c_str()));
    target.set_timeout(100);
    if (user == nullptr) {
      target.set_readcommunity(OctetStr(agent_->community().c_str()));
      target.set_version(version2c);
      return target;
    }
    // Over SNMPv3 the context name picks the recording.
    const UsmSecurity security = snmp_client_tests::SecurityOf(*user, agent_->community().c_str());
    target.set_version(version3);
    target.set_security(security);
    return target;
  }

  // Every object of the agent, with GetBulk.
  int Walk(const CTarget& target, std::map<std::string, std::string>& out) {
    Oid at("1.3.6");
    for (int i = 0; i < 1000; ++i) {
      Pdu pdu;
      pdu += Vb(at);
      const int status = session_->get_bulk(pdu, target, 0, 20);
      if (status != kSnmpSuccess) return status;
      if (pdu.get_error_status() != 0 || pdu.get_vb_count() == 0) return kSnmpSuccess;
      for (const Vb& vb : pdu.vbs()) {
        if (vb.get_syntax() == kSyntaxEndOfMibView) return kSnmpSuccess;
        at = vb.get_oid();
        out[at.to_string()] = vb.get_printable_value();
      }
    }
    return kSnmpSuccess;
  }

  static inline agents::SharedAgent<agents::SnmpsimAgent> agent_{[] {
    return std::make_unique<agents::SnmpsimAgent>(
        std::vector<std::pair<std::string, std::string>>{
            {"demo", agents::ReadTextFile(RecordingPath())}},
        agents::SnmpsimV3Arguments());
  }};
  std::unique_ptr<Snmp> session_;
};

TEST_F(SnmpsimV3Test, EveryUserWalksWhatV2cWalks) {
  std::map<std::string, std::string> expected;
  ASSERT_EQ(Walk(Target(nullptr), expected), kSnmpSuccess);
  ASSERT_GT(expected.size(), 100u);
  for (const User& user : kUsers) {
    SCOPED_TRACE(user.name);
    std::map<std::string, std::string> read;
    if (user.auth != AuthProtocol::kNone && crypto::NewHasher(v3::HashOf(user.auth)) == nullptr) {
      EXPECT_EQ(Walk(Target(&user), read), kSnmpCryptoFailed);
      continue;
    }
    ASSERT_EQ(Walk(Target(&user), read), kSnmpSuccess);
    EXPECT_EQ(read, expected);
  }
}

TEST_F(SnmpsimV3Test, AWrongPassphraseIsNamed) {
  CTarget target = Target(&kUsers[1]);
  UsmSecurity security = target.get_security();
  security.authPassphrase = "not-the-phrase";
  target.set_security(security);
  target.set_retry(0);
  target.set_timeout(50);
  Pdu pdu;
  pdu += Vb(Oid("1.3.6.1.2.1.1.5.0"));
  // snmpsimd signs its refusal with the user's real key: the reply fails
  // the digest, is dropped, and names the cause.
  ExchangeCounts counts;
  EXPECT_EQ(session_->get(pdu, target, &counts), kSnmpAuthenticationFailed);
  EXPECT_EQ(counts.used, 0);
  EXPECT_EQ(counts.insecure, 1);
}

}  // namespace
