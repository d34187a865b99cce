// SNMPv3 against net-snmp's snmpd with one user per pair of protocols:
// every pair reads what SNMPv2c reads, engine discovery costs one request
// per session, each refusal has its name, and a reply whose digest or
// ciphertext was altered on the way is dropped, never the answer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "agents/shared_agent.h"
#include "agents/snmpd_agent.h"
#include "agents/v3_agents.h"
#include "agents/wire_proxy.h"
#include "secrets_list.h"
#include "snmp_client/snmp.h"
#include "v3.h"
#include "v3_users.h"

namespace {

using namespace snmp_client;

const char kSystem[] = "1.3.6.1.2.1.1";
const char kSysUpTime[] = "1.3.6.1.2.1.1.3.0";
const char kSysName[] = "1.3.6.1.2.1.1.5.0";
const char kSnmpEngineId[] = "1.3.6.1.6.3.10.2.1.1.0";

using snmp_client_tests::kV3Users;
using snmp_client_tests::SecurityOf;
using User = snmp_client_tests::V3User;
const auto& kUsers = kV3Users;

bool PlatformHas(AuthProtocol auth) {
  return crypto::NewHasher(v3::HashOf(auth)) != nullptr || auth == AuthProtocol::kNone;
}

using snmp_client_tests::Secrets;

class SnmpdV3Test : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { agent_.Stop(); }

  void SetUp() override {
    if (!agent_->running()) GTEST_SKIP() << agent_->error();
    session_ = NewSession();
    static const bool listed = [this] {
      std::string engineId;
      Pdu pdu;
      pdu += Vb(Oid(kSnmpEngineId));
      if (session_->get(pdu, V2c()) == kSnmpSuccess) {
        OctetStr id;
        if (pdu[0].get_value(id) == kSnmpSuccess) engineId = id.bytes();
      }
      for (const User& user : kUsers) {
        Secrets().AddPassphrase(user.auth, user.authPassphrase, engineId);
        Secrets().AddPassphrase(user.auth, user.privPassphrase, engineId);
      }
      Secrets().Add(agent_->read_community());
      Secrets().Add(agent_->write_community());
      return true;
    }();
    (void)listed;
  }

  static std::unique_ptr<Snmp> NewSession() {
    int status = -100;
    auto session = std::make_unique<Snmp>(status);
    EXPECT_EQ(status, kSnmpSuccess);
    return session;
  }

  static CTarget V2c(const std::string& address = "") {
    CTarget target(GenAddress((address.empty() ? agent_->address() : address).c_str()));
    target.set_readcommunity(OctetStr(agent_->read_community().c_str()));
    target.set_version(version2c);
    return target;
  }

  static CTarget V3(const UsmSecurity& security, const std::string& address = "") {
    CTarget target(GenAddress((address.empty() ? agent_->address() : address).c_str()));
    target.set_version(version3);
    target.set_security(security);
    target.set_timeout(50);
    return target;
  }

  // The system group walked with get-next, sysUpTime left out (it moves).
  static int Walk(Snmp& session, const CTarget& target, std::map<std::string, std::string>& out) {
    Oid at(kSystem);
    for (int i = 0; i < 200; ++i) {
      Pdu pdu;
      pdu += Vb(at);
      const int status = session.get_next(pdu, target);
      if (status != kSnmpSuccess) return status;
      if (pdu.get_error_status() != 0 || !pdu[0].get_oid().starts_with(Oid(kSystem))) break;
      at = pdu[0].get_oid();
      if (at.to_string() != kSysUpTime) out[at.to_string()] = pdu[0].get_printable_value();
    }
    return kSnmpSuccess;
  }

  static int GetSysName(Snmp& session, const CTarget& target, ExchangeCounts* counts = nullptr,
                        std::string* value = nullptr) {
    Pdu pdu;
    pdu += Vb(Oid(kSysName));
    const int status = session.get(pdu, target, counts);
    if (status == kSnmpSuccess && value != nullptr) *value = pdu[0].get_printable_value();
    return status;
  }

  static inline agents::SharedAgent<agents::SnmpdAgent> agent_{
      [] { return std::make_unique<agents::SnmpdAgent>(agents::WithV3Users()); }};
  std::unique_ptr<Snmp> session_;
};

TEST_F(SnmpdV3Test, EveryPairReadsWhatV2cReads) {
  std::map<std::string, std::string> expected;
  ASSERT_EQ(Walk(*session_, V2c(), expected), kSnmpSuccess);
  ASSERT_GT(expected.size(), 5u);
  for (const User& user : kUsers) {
    SCOPED_TRACE(user.name);
    if (!PlatformHas(user.auth)) {
      // The platform's cryptography lacks the hash: said, not sent.
      EXPECT_EQ(GetSysName(*session_, V3(SecurityOf(user))), kSnmpCryptoFailed);
      continue;
    }
    std::map<std::string, std::string> read;
    ASSERT_EQ(Walk(*session_, V3(SecurityOf(user)), read), kSnmpSuccess);
    EXPECT_EQ(read, expected);
  }
}

TEST_F(SnmpdV3Test, DiscoveryOncePerSessionAndKeysKept) {
  const UsmSecurity security = SecurityOf(kUsers[1]);
  ExchangeCounts first, second;
  std::string name;
  ASSERT_EQ(GetSysName(*session_, V3(security), &first, &name), kSnmpSuccess);
  // Discovery, and a time sync when the agent's Report gave no clock.
  EXPECT_GE(first.discovery, 1);
  EXPECT_LE(first.discovery, 2);
  EXPECT_EQ(first.requests, first.discovery + 1);
  EXPECT_EQ(first.used, 1);
  ASSERT_EQ(GetSysName(*session_, V3(security), &second), kSnmpSuccess);
  EXPECT_EQ(second.requests, 1);
  EXPECT_EQ(second.discovery, 0);
  std::string v2c;
  ASSERT_EQ(GetSysName(*session_, V2c(), nullptr, &v2c), kSnmpSuccess);
  EXPECT_EQ(name, v2c);

  // GetBulk over v3 too.
  Pdu bulk;
  bulk += Vb(Oid(kSystem));
  ASSERT_EQ(session_->get_bulk(bulk, V3(security), 0, 4), kSnmpSuccess);
  EXPECT_EQ(bulk.get_vb_count(), 4);
}

TEST_F(SnmpdV3Test, RefusalsHaveTheirNames) {
  const User& priv = kUsers[0];      // md5des
  const User& authOnly = kUsers[8];  // authonly
  const User& noAuth = kUsers[9];    // noauth
  auto with = [](const User& user, auto change) {
    UsmSecurity s = SecurityOf(user);
    change(s);
    return s;
  };
  struct {
    const char* what;
    UsmSecurity security;
    int status;
  } cases[] = {
      {"wrong authentication passphrase",
       with(priv, [](UsmSecurity& s) { s.authPassphrase = "not-the-phrase"; }),
       kSnmpAuthenticationFailed},
      {"wrong authentication protocol",
       with(priv, [](UsmSecurity& s) { s.auth = AuthProtocol::kSha1; }), kSnmpAuthenticationFailed},
      {"unknown user", with(priv, [](UsmSecurity& s) { s.user = "nobody"; }), kSnmpUnknownUser},
      {"privacy for a user without it",
       with(authOnly,
            [](UsmSecurity& s) {
              s.priv = PrivProtocol::kAes128;
              s.privPassphrase = "some-priv-phrase";
            }),
       kSnmpUnsupportedSecurityLevel},
      {"authentication for a user without it",
       with(noAuth,
            [](UsmSecurity& s) {
              s.auth = AuthProtocol::kSha1;
              s.authPassphrase = "some-auth-phrase";
            }),
       kSnmpUnsupportedSecurityLevel},
      // snmpd drops what it cannot decrypt; the probe without privacy
      // tells that from silence.
      {"wrong privacy passphrase",
       with(priv, [](UsmSecurity& s) { s.privPassphrase = "not-the-phrase"; }), kSnmpPrivacyFailed},
      {"wrong privacy protocol", with(priv, [](UsmSecurity& s) { s.priv = PrivProtocol::kAes128; }),
       kSnmpPrivacyFailed},
      {"privacy without authentication",
       with(noAuth,
            [](UsmSecurity& s) {
              s.priv = PrivProtocol::kDes;
              s.privPassphrase = "some-priv-phrase";
            }),
       kSnmpBadSecurity},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto session = NewSession();
    CTarget target = V3(c.security);
    target.set_retry(0);
    EXPECT_EQ(GetSysName(*session, target), c.status) << Snmp::error_msg(c.status);
  }
  // A user at a lower level than its access needs: the agent's access
  // control answers, with an error status.
  auto session = NewSession();
  UsmSecurity low = with(priv, [](UsmSecurity& s) {
    s.priv = PrivProtocol::kNone;
    s.privPassphrase.clear();
  });
  Pdu pdu;
  pdu += Vb(Oid(kSysName));
  ASSERT_EQ(session->get(pdu, V3(low)), kSnmpSuccess);
  EXPECT_EQ(pdu.get_error_status(), 16);  // authorizationError
}

// Flips one octet of every authenticated reply: in the digest, or the last
// octet (the ciphertext of an encrypted one).
void Corrupt(std::vector<uint8_t>& reply, bool digest) {
  v3::Received received;
  if (v3::DecodeReceived(reply.data(), reply.size(), received) != ber::Error::kNone) return;
  if ((received.flags & v3::kFlagAuth) == 0) return;  // discovery's Report goes through
  reply[digest ? received.authOffset : reply.size() - 1] ^= 0x40;
}

TEST_F(SnmpdV3Test, AlteredRepliesAreDropped) {
  for (bool digest : {true, false}) {
    SCOPED_TRACE(digest ? "digest" : "encrypted part");
    agents::WireFaults faults;
    faults.alterReply = [digest](std::vector<uint8_t>& reply) { Corrupt(reply, digest); };
    agents::WireProxy proxy(agent_->address(), faults);
    ASSERT_TRUE(proxy.running());
    auto session = NewSession();
    CTarget target = V3(SecurityOf(kUsers[3]), proxy.address());  // sha256aes
    target.set_timeout(30);
    target.set_retry(1);
    ExchangeCounts counts;
    // Not the answer: the exchange says why none came.
    EXPECT_EQ(GetSysName(*session, target, &counts), kSnmpAuthenticationFailed);
    EXPECT_EQ(counts.used, 0);
    EXPECT_GE(counts.insecure, 2);  // both tries' replies
  }
}

// An agent whose discovery Report gives no clock (boots and time 0, as
// some do): the first authenticated request is refused notInTimeWindow,
// the session takes the clock from that authenticated Report and sends
// the request once more; later requests go once.
TEST_F(SnmpdV3Test, ATimeSyncCostsOneRequestOnce) {
  agents::WireFaults faults;
  faults.alterReply = [](std::vector<uint8_t>& reply) {
    v3::Received received;
    if (v3::DecodeReceived(reply.data(), reply.size(), received) != ber::Error::kNone ||
        (received.flags & v3::kFlagAuth) != 0) {
      return;
    }
    received.usm.boots = 0;
    received.usm.time = 0;
    ber::Bytes data(received.data.begin(), received.data.end()), again;
    if (v3::EncodeMessage(received.msgId, received.flags, received.usm, data, again, nullptr) ==
        ber::Error::kNone) {
      reply = again;
    }
  };
  agents::WireProxy proxy(agent_->address(), faults);
  ASSERT_TRUE(proxy.running());
  auto session = NewSession();
  const CTarget target = V3(SecurityOf(kUsers[5]), proxy.address());  // sha512aes256
  ExchangeCounts first, second;
  std::string name, expected;
  ASSERT_EQ(GetSysName(*session, target, &first, &name), kSnmpSuccess);
  EXPECT_EQ(first.discovery, 1);
  EXPECT_EQ(first.requests, 3);  // discovery, refused, sent again
  EXPECT_EQ(first.used, 1);
  ASSERT_EQ(GetSysName(*session, target, &second), kSnmpSuccess);
  EXPECT_EQ(second.requests, 1);
  ASSERT_EQ(GetSysName(*session, V2c(), nullptr, &expected), kSnmpSuccess);
  EXPECT_EQ(name, expected);
}

// Threads sharing one session meet a new agent at once: each exchange
// finds or learns the engine and the keys, and every answer is right.
TEST_F(SnmpdV3Test, ThreadsShareASessionsEngineAndKeys) {
  std::string expected;
  ASSERT_EQ(GetSysName(*session_, V2c(), nullptr, &expected), kSnmpSuccess);
  auto session = NewSession();
  constexpr int kThreads = 4;
  std::vector<int> good(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Two users: their keys are localised side by side.
      const CTarget target = V3(SecurityOf(kUsers[t % 2 == 0 ? 1 : 3]));
      for (int i = 0; i < 10; ++i) {
        std::string name;
        if (GetSysName(*session, target, nullptr, &name) == kSnmpSuccess && name == expected) {
          ++good[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(good[t], 10) << t;
}

}  // namespace
