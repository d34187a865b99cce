// The client against net-snmp's snmpd: real MIB-II and HOST-RESOURCES-MIB
// data, SNMPv1 and SNMPv2c, reads, get-next chains, sets and the error
// answers an agent gives.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <regex>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/utsname.h>
#endif

#include "agents/shared_agent.h"
#include "agents/snmpd_agent.h"
#include "agents/snmpwalk.h"
#include "snmp_client/snmp.h"

namespace {

using namespace snmp_client;

// Scalars end in the instance .0 and the two printer objects in column and row (.3.1 is column 3
// of row 1). The storage entry names neither, so it serves as the root of a walk rather than as
// something to get.
const char kSysDescr[] = "1.3.6.1.2.1.1.1.0";
const char kSysObjectId[] = "1.3.6.1.2.1.1.2.0";
const char kSysUpTime[] = "1.3.6.1.2.1.1.3.0";
const char kSysName[] = "1.3.6.1.2.1.1.5.0";
const char kHrSystemDate[] = "1.3.6.1.2.1.25.1.2.0";
const char kHrStorageEntry[] = "1.3.6.1.2.1.25.2.3.1";
const char kPrtGeneralReset[] = "1.3.6.1.2.1.43.5.1.1.3.1";
const char kPrtGeneralSerial[] = "1.3.6.1.2.1.43.5.1.1.17.1";

// The agent is static and serves the whole suite, while the session is new for each test. What a
// test sets in the agent therefore outlives it: after the sysName test the agent keeps the new
// name for tests that follow.
class SnmpdTest : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { agent_.Stop(); }

  // A skip or a failed assertion in SetUp keeps the test body from running, so the tests use
  // agent_ and session_ without checking them again.
  void SetUp() override {
    if (!agent_->running()) GTEST_SKIP() << agent_->error();
    int status = -100;
    session_ = std::make_unique<Snmp>(status);
    ASSERT_EQ(status, kSnmpSuccess);
  }

  // Both communities go into the target, so one target serves reads and sets. It is returned by
  // value, and a test that needs a wrong community or a short timeout changes its own copy.
  CTarget Target(SnmpVersion version = version1) const {
    CTarget target(GenAddress(agent_->address().c_str()));
    target.set_readcommunity(OctetStr(agent_->read_community().c_str()));
    target.set_writecommunity(OctetStr(agent_->write_community().c_str()));
    target.set_version(version);
    return target;
  }

  // One binding's exchange; the response binding in |vb|.
  int Exchange(int (Snmp::*op)(Pdu&, const CTarget&), const Vb& request, Pdu& pdu, Vb& vb,
               SnmpVersion version = version1) {
    // Starting from an empty Pdu lets callers reuse one across exchanges. Without it the new
    // binding would be added after the last response's, and binding 0 would be the old object.
    pdu = Pdu();
    pdu += request;
    int status = (session_.get()->*op)(pdu, Target(version));
    // On failure, or with an empty response, |vb| keeps its previous content, so callers check the
    // status first. Success means that an answer came, not that the agent agreed: a noSuchName
    // answer also returns kSnmpSuccess and shows in the Pdu's error status.
    if (status == kSnmpSuccess && pdu.get_vb_count() > 0) pdu.get_vb(vb, 0);
    return status;
  }
  int Get(const char* oid, Pdu& pdu, Vb& vb, SnmpVersion version = version1) {
    return Exchange(&Snmp::get, Vb(Oid(oid)), pdu, vb, version);
  }
  // The OID need not exist. The agent answers with the first object after it, so a bare column OID
  // gives the column's first row whatever its index is.
  int GetNext(const char* oid, Pdu& pdu, Vb& vb, SnmpVersion version = version1) {
    return Exchange(&Snmp::get_next, Vb(Oid(oid)), pdu, vb, version);
  }

  // Each override is one string of OID, type and value, such as "1.3.6.1.2.1.43.5.1.1.3.1 integer
  // 3". TypedValuesDecode expects exactly these two values back, so change them together.
  static inline agents::SharedAgent<agents::SnmpdAgent> agent_{[] {
    agents::SnmpdOptions options;
    options.overrides = {std::string(kPrtGeneralReset) + " integer 3",
                         std::string(kPrtGeneralSerial) + " octet_str \"SN-0042\""};
    return std::make_unique<agents::SnmpdAgent>(options);
  }};
  std::unique_ptr<Snmp> session_;
};

TEST_F(SnmpdTest, GetSysDescrIsTheSystemsUname) {
  Pdu pdu;
  Vb vb;
  ASSERT_EQ(Get(kSysDescr, pdu, vb), kSnmpSuccess);
  EXPECT_EQ(pdu.get_error_status(), 0);
  EXPECT_STREQ(vb.get_printable_oid(), kSysDescr);
  ASSERT_EQ(vb.get_syntax(), kSyntaxOctets);
#if !defined(_WIN32)
  utsname u;
  ASSERT_EQ(uname(&u), 0);
  // The five uname fields joined by single spaces, as in "Linux box 6.1.0 #1 x86_64". The
  // comparison holds because agent and test run on the same machine.
  std::string expected = std::string(u.sysname) + " " + u.nodename + " " + u.release + " " +
                         u.version + " " + u.machine;
  EXPECT_STREQ(vb.get_printable_value(), expected.c_str());
#else
  // Under Wine the agent runs on the Linux host, which Wine names.
  using HostVersionFn = void(CDECL*)(const char**, const char**);
  // The detour through void (*)() keeps compilers from warning about a cast between unrelated
  // function types. On a real Windows ntdll.dll has no such export, the pointer is null and the
  // host checks are left out.
  auto hostVersion = reinterpret_cast<HostVersionFn>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_host_version")));
  if (hostVersion != nullptr) {
    const char* sysname = nullptr;
    const char* release = nullptr;
    hostVersion(&sysname, &release);
    const std::string description = vb.get_printable_value();
    // rfind with position 0 can match only at the start, which makes this a prefix test. The
    // release is looked for between spaces, because the host's name stands between the two.
    EXPECT_EQ(description.rfind(std::string(sysname) + " ", 0), 0u) << description;
    EXPECT_NE(description.find(std::string(" ") + release + " "), std::string::npos) << description;
  }
#endif
  char buffer[260];
  EXPECT_EQ(vb.get_value(buffer, sizeof buffer), kSnmpSuccess);
  EXPECT_STREQ(buffer, vb.get_printable_value());
  // Six chars hold five characters and the terminator. A value that does not fit is cut and still
  // terminated, and the status reports the cut.
  char small[6];
  EXPECT_EQ(vb.get_value(small, sizeof small), kSnmpValueTruncated);
  EXPECT_STREQ(small, "Linux");
}

TEST_F(SnmpdTest, HrSystemDateIsAnElevenByteDateAndTimeInHex) {
  Pdu pdu;
  Vb vb;
  ASSERT_EQ(Get(kHrSystemDate, pdu, vb), kSnmpSuccess);
  ASSERT_EQ(vb.get_syntax(), kSyntaxOctets);
  OctetStr date;
  ASSERT_EQ(vb.get_value(date), kSnmpSuccess);
  ASSERT_EQ(date.len(), 11u);
  const std::string text = vb.get_printable_value();
  // Ten groups of two digits and a space, then a last pair without one: 32 characters for 11
  // octets.
  EXPECT_TRUE(std::regex_match(text, std::regex("([0-9A-F]{2} ){10}[0-9A-F]{2}"))) << text;
  // Year (big-endian), month and day of the agent's local clock.
  std::time_t now = std::time(nullptr);
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  // The high octet comes first: 7 and 232 give 7 * 256 + 232 = 2024. The tolerance of one year
  // covers a New Year that falls between the agent's reading and this clock's.
  const int year = date.data()[0] * 256 + date.data()[1];
  EXPECT_NEAR(year, local.tm_year + 1900, 1);
  EXPECT_GE(date.data()[2], 1);
  EXPECT_LE(date.data()[2], 12);
  // The eleven-octet form of DateAndTime carries an offset from UTC, and octet 8 is its sign; the
  // eight-octet form ends before it.
  EXPECT_TRUE(date.data()[8] == '+' || date.data()[8] == '-');
}

TEST_F(SnmpdTest, TypedValuesDecode) {
  Pdu pdu;
  Vb vb;
  ASSERT_EQ(Get(kSysObjectId, pdu, vb), kSnmpSuccess);
  EXPECT_EQ(vb.get_syntax(), kSyntaxOid);
  EXPECT_STREQ(vb.get_printable_value(), "1.3.6.1.4.1.8072.3.2.10");

  ASSERT_EQ(Get(kSysUpTime, pdu, vb), kSnmpSuccess);
  EXPECT_EQ(vb.get_syntax(), kSyntaxTimeTicks);
  TimeTicks ticks;
  EXPECT_EQ(vb.get_value(ticks), kSnmpSuccess);
  // TimeTicks and Counter32 are both unsigned 32-bit numbers but have different tags. Reading one
  // as the other must fail and leave the caller's 7 untouched.
  Counter32 notACounter(7);
  EXPECT_EQ(vb.get_value(notACounter), kSnmpWrongType);
  EXPECT_EQ(notACounter.value(), 7u);

  ASSERT_EQ(Get(kPrtGeneralReset, pdu, vb), kSnmpSuccess);
  long reset = 0;
  ASSERT_EQ(vb.get_value(reset), kSnmpSuccess);
  EXPECT_EQ(reset, 3);
  ASSERT_EQ(Get(kPrtGeneralSerial, pdu, vb), kSnmpSuccess);
  EXPECT_STREQ(vb.get_printable_value(), "SN-0042");

  // ipAdEntAddr of the loopback interface holds an IpAddress.
  ASSERT_EQ(GetNext("1.3.6.1.2.1.4.20.1.1.127.0.0", pdu, vb), kSnmpSuccess);
  EXPECT_EQ(vb.get_syntax(), kSyntaxIpAddress);
  EXPECT_STREQ(vb.get_printable_value(), "127.0.0.1");

  // ifInOctets is a Counter32, ifSpeed a Gauge32, ifHCInOctets (v2c) a Counter64.
  ASSERT_EQ(GetNext("1.3.6.1.2.1.2.2.1.10", pdu, vb), kSnmpSuccess);
  EXPECT_EQ(vb.get_syntax(), kSyntaxCounter32);
  ASSERT_EQ(GetNext("1.3.6.1.2.1.2.2.1.5", pdu, vb), kSnmpSuccess);
  EXPECT_EQ(vb.get_syntax(), kSyntaxGauge32);
  // SNMPv1 has no Counter64, so a version 1 request could not bring this object back.
  ASSERT_EQ(GetNext("1.3.6.1.2.1.31.1.1.1.6", pdu, vb, version2c), kSnmpSuccess);
  EXPECT_EQ(vb.get_syntax(), kSyntaxCounter64);
  Counter64 octets;
  EXPECT_EQ(vb.get_value(octets), kSnmpSuccess);
}

TEST_F(SnmpdTest, SeveralBindingsInOneRequestComeBackInOrder) {
  Pdu pdu;
  for (const char* oid : {kSysDescr, kSysObjectId, kSysUpTime}) pdu += Vb(Oid(oid));
  ASSERT_EQ(session_->get(pdu, Target()), kSnmpSuccess);
  ASSERT_EQ(pdu.get_vb_count(), 3);
  EXPECT_STREQ(pdu[0].get_printable_oid(), kSysDescr);
  EXPECT_STREQ(pdu[1].get_printable_oid(), kSysObjectId);
  EXPECT_STREQ(pdu[2].get_printable_oid(), kSysUpTime);
  EXPECT_EQ(pdu[2].get_syntax(), kSyntaxTimeTicks);
}

TEST_F(SnmpdTest, GetNextChainAcrossHrStorageMatchesSnmpwalk) {
  const Oid root(kHrStorageEntry);
  Pdu pdu;
  pdu += Vb(root);
  Oid last = root;
  std::map<std::string, std::string> descriptions;  // hrStorageDescr, column 3
  int steps = 0;
  for (;;) {
    ASSERT_EQ(session_->get_next(pdu, Target()), kSnmpSuccess);
    // SNMPv1 reports the end of the agent's view as an error, so the loop relies on an object
    // after hrStorageEntry to leave by the break below.
    ASSERT_EQ(pdu.get_error_status(), 0);
    Vb vb;
    ASSERT_TRUE(pdu.get_vb(vb, 0));
    if (!vb.get_oid().starts_with(root)) break;
    // Each OID must sort after the one before. An agent that repeated or went back would otherwise
    // keep the chain circling.
    ASSERT_GT(vb.get_oid().compare(last), 0) << vb.get_printable_oid();
    last = vb.get_oid();
    // The root has ten numbers, so index 10 is the one right after it, the column: in
    // 1.3.6.1.2.1.25.2.3.1.3.1 it is 3, and the row follows.
    if (vb.get_oid()[root.len()] == 3) {
      descriptions[vb.get_printable_oid()] = vb.get_printable_value();
    }
    // The binding just received becomes the next request, which is what moves the chain on.
    ASSERT_TRUE(pdu.set_vb(vb, 0));
    ASSERT_LT(++steps, 10000);
  }
  EXPECT_GT(steps, 7);  // at least one row of hrStorageEntry's columns
  std::string why;
  auto walked = agents::SnmpwalkV1(agent_->address(), agent_->read_community(),
                                   std::string(kHrStorageEntry) + ".3", &why);
  if (walked.empty()) GTEST_SKIP() << why;
  // Equal sizes, and each of our OIDs found in the walk, together mean that neither side has a row
  // the other lacks.
  ASSERT_EQ(walked.size(), descriptions.size());
  for (const auto& [oid, text] : descriptions) {
    ASSERT_TRUE(walked.count(oid)) << oid;
    EXPECT_EQ(walked[oid], text) << oid;
  }
}

// GetBulk answers in rounds: a non-repeater once, then each repeater's next
// object per round, in request order; each repeater's answers are the
// objects its own get-next chain meets.
TEST_F(SnmpdTest, GetBulkAnswersRoundsOfTheRepeatersInOrder) {
  const char* const repeaters[] = {"1.3.6.1.2.1.25.2.3.1.2", "1.3.6.1.2.1.25.2.3.1.3"};
  constexpr int kRounds = 3;
  Pdu pdu;
  pdu += Vb(Oid(kSysDescr));  // a non-repeater: sysDescr.0's next, sysObjectID.0
  for (const char* oid : repeaters) pdu += Vb(Oid(oid));
  ASSERT_EQ(session_->get_bulk(pdu, Target(version2c), 1, kRounds), kSnmpSuccess);
  ASSERT_EQ(pdu.get_error_status(), 0);
  ASSERT_EQ(pdu.get_vb_count(), 1 + 2 * kRounds);
  EXPECT_STREQ(pdu[0].get_printable_oid(), kSysObjectId);
  for (int column = 0; column < 2; ++column) {
    Pdu chain;
    chain += Vb(Oid(repeaters[column]));
    for (int round = 0; round < kRounds; ++round) {
      ASSERT_EQ(session_->get_next(chain, Target(version2c)), kSnmpSuccess);
      // Binding 0 is the non-repeater's, then come two per round. Round 2 of column 1 is at 1 + 2
      // * 2 + 1 = 6, the last of the seven.
      const Vb& bulk = pdu[1 + 2 * round + column];
      EXPECT_STREQ(bulk.get_printable_oid(), chain[0].get_printable_oid()) << round;
      EXPECT_STREQ(bulk.get_printable_value(), chain[0].get_printable_value()) << round;
    }
  }
}

TEST_F(SnmpdTest, GetBulkIsRefusedForVersion1AndNegativeCounts) {
  struct Case {
    SnmpVersion version;
    int nonRepeaters, maxRepetitions;
  } cases[] = {{version1, 0, 5}, {version2c, -1, 5}, {version2c, 0, -1}};
  for (const Case& c : cases) {
    Pdu pdu;
    pdu += Vb(Oid(kSysDescr));
    EXPECT_EQ(session_->get_bulk(pdu, Target(c.version), c.nonRepeaters, c.maxRepetitions),
              kSnmpBadRequest);
    EXPECT_EQ(pdu.get_vb_count(), 1);  // left as it was
  }
}

TEST_F(SnmpdTest, SetSysNameWithTheWriteCommunityReadsBack) {
  Vb request{Oid(kSysName)};
  request.set_value(OctetStr("orvalink-test"));
  Pdu pdu;
  Vb vb;
  ASSERT_EQ(Exchange(&Snmp::set, request, pdu, vb), kSnmpSuccess);
  EXPECT_EQ(pdu.get_error_status(), 0);
  EXPECT_STREQ(vb.get_printable_value(), "orvalink-test");
  // The set's own response may merely echo the request, so a separate get shows that the agent
  // kept the value.
  ASSERT_EQ(Get(kSysName, pdu, vb), kSnmpSuccess);
  EXPECT_STREQ(vb.get_printable_value(), "orvalink-test");

  // The read community cannot write: SNMPv1 answers noSuchName.
  CTarget readOnly = Target();
  // A set is sent with the write community, so the read community is put in its place. The
  // exchange itself succeeds; the refusal is in the error status, and the get after it shows the
  // name unchanged.
  readOnly.set_writecommunity(OctetStr(agent_->read_community().c_str()));
  request.set_value(OctetStr("refused"));
  pdu = Pdu();
  pdu += request;
  ASSERT_EQ(session_->set(pdu, readOnly), kSnmpSuccess);
  EXPECT_EQ(pdu.get_error_status(), kErrorNoSuchName);
  ASSERT_EQ(Get(kSysName, pdu, vb), kSnmpSuccess);
  EXPECT_STREQ(vb.get_printable_value(), "orvalink-test");
}

TEST_F(SnmpdTest, SetOfAWrongTypeIsRefusedByTheAgent) {
  Vb request{Oid(kSysName)};
  request.set_value(SnmpInt32(5));
  Pdu pdu;
  Vb vb;
  ASSERT_EQ(Exchange(&Snmp::set, request, pdu, vb), kSnmpSuccess);
  // SNMPv1 has no wrongType error and uses badValue for it. The error index counts bindings from
  // 1, so 1 is the first.
  EXPECT_EQ(pdu.get_error_status(), kErrorBadValue);
  EXPECT_EQ(pdu.get_error_index(), 1);
}

TEST_F(SnmpdTest, Version1ErrorsAreNoSuchName) {
  struct Case {
    const char* oid;
    bool next;
  } cases[] = {
      {"1.3.6.1.2.1.1.99.0", false},  // no such object
      {"1.3.6.1.2.1.1.1.1", false},   // no such instance
      {"2.99", true},                 // past the end of the agent's view
  };
  // Version 1 has one error for all three cases; Version2cExceptionsDecode asks the same OIDs and
  // gets three different answers.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oid);
    Pdu pdu;
    Vb vb;
    ASSERT_EQ(c.next ? GetNext(c.oid, pdu, vb) : Get(c.oid, pdu, vb), kSnmpSuccess);
    EXPECT_EQ(pdu.get_error_status(), kErrorNoSuchName);
    EXPECT_EQ(pdu.get_error_index(), 1);
  }
}

TEST_F(SnmpdTest, Version2cExceptionsDecode) {
  struct Case {
    const char* oid;
    bool next;
    uint32_t syntax;
  } cases[] = {
      {"1.3.6.1.2.1.1.99.0", false, kSyntaxNoSuchObject},
      {"1.3.6.1.2.1.1.1.1", false, kSyntaxNoSuchInstance},
      {"2.99", true, kSyntaxEndOfMibView},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oid);
    Pdu pdu;
    Vb vb;
    ASSERT_EQ(c.next ? GetNext(c.oid, pdu, vb, version2c) : Get(c.oid, pdu, vb, version2c),
              kSnmpSuccess);
    // In SNMPv2c the exception takes the place of the binding's value while the request as a whole
    // succeeds, so the syntax has to be looked at. The printable value is then a null pointer,
    // which must not be made into a std::string.
    EXPECT_EQ(pdu.get_error_status(), 0);
    EXPECT_EQ(vb.get_syntax(), c.syntax);
    EXPECT_EQ(vb.get_printable_value(), nullptr);
    long value = 0;
    EXPECT_EQ(vb.get_value(value), kSnmpWrongType);
  }
}

TEST_F(SnmpdTest, AWrongCommunityGetsNoAnswer) {
  CTarget target = Target();
  target.set_readcommunity(OctetStr("not-harbor"));
  target.set_timeout(20);
  // An agent drops a request with an unknown community without a word, so the client has nothing
  // but its timeout to go by. Without retries the test waits for one timeout.
  target.set_retry(0);
  Pdu pdu;
  pdu += Vb(Oid(kSysDescr));
  EXPECT_EQ(session_->get(pdu, target), kSnmpTimeout);
  EXPECT_EQ(pdu.get_vb_count(), 1);  // left as it was
}

}  // namespace
