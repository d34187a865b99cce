// SnmpGet and SnmpWalk against snmpsimd serving recordings written for
// these tests, and against the fault agent for what snmpsimd will not do.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "agents/fault_agent.h"
#include "engine_fixture.h"
#include "schema/element_definition.h"
#include "snmp_client/status.h"

namespace engine_test {
namespace {

using orvalink::SnmpOutcome;
using orvalink::ValueLists;
using Lists = std::vector<std::vector<int32_t>>;

// A named array with static storage is needed here, because C++ does not accept a string literal
// as a template argument.
constexpr char kWalkRecording[] = "walk";
using WalkTest = RecordingTest<kWalkRecording>;

// Root of the recording. Each case appends a table number and a column number, so ".6.2" is column
// 2 of table 6, and what follows the column in a record's OID is its instance.
const std::string kWalk = "1.3.6.1.4.1.99999";

// A walk keeps every record of the column in list 1, in walk order, each
// with its instance; no group is dropped (groups are the table's, decided
// once all its columns are in).
TEST_F(WalkTest, KeepsEveryRecordInListOneWithItsInstance) {
  // The result tells how the walk ended, not whether it read anything: 1 where an object beyond
  // the column stopped it, even for the empty column, and 0 where the agent had nothing further.
  // The outcome is success in both. The case of column .2 beside .25 guards the column's boundary,
  // since as bare text ".6.25" also begins with ".6.2".
  struct Case {
    const char* name;
    std::string root;
    std::vector<std::string> instances;
    int32_t result;
  } cases[] = {
      {"two first indexes", kWalk + ".1.1", {"1.1", "1.2", "2.1"}, 1},
      {"no first index 1", kWalk + ".2.1", {"2.1", "2.2"}, 1},
      {"first index 2 missing", kWalk + ".3.1", {"1.1", "3.1"}, 1},
      {"one index 1 to 9", kWalk + ".4.1", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, 1},
      {"9, 10, 11, 20", kWalk + ".5.1", {"9", "10", "11", "20"}, 1},
      {"column .2 beside .25", kWalk + ".6.2", {"1.1", "1.2"}, 1},
      {"empty column", kWalk + ".7.1", {}, 1},
      {"seven first indexes", kWalk + ".8.1", {"1.1", "2.1", "3.1", "4.1", "5.1", "6.1", "7.1"}, 1},
      // The agent's last column: its noSuchName ends the walk.
      {"end of the view", kWalk + ".9.1", {"1.1", "1.2"}, 0},
  };
  for (const Case& c : cases) {
    ValueLists lists;
    // Starts as a failure, so the success expected below must have been written by the walk.
    SnmpOutcome outcome = SnmpOutcome::kNoAnswer;
    int32_t result =
        engine_->SnmpWalk({c.root.c_str(), agent_->address().c_str(), agent_->community().c_str(),
                           kTimeout, kRetries, orvalink::kMapSyntaxInteger},
                          &lists, &outcome);
    std::vector<std::string> instances;
    // The instance is the part of the OID below the root: for root .1.1, the cell .1.1.2.1 gives
    // "2.1". Comparing the whole sequence checks order, gaps and count at once.
    for (const orvalink::ValueRecord& record : lists[0]) {
      instances.push_back(orvalink::OidText(record.instance));
      // A record that was only read must not be marked, since SnmpSet sends the marked ones.
      EXPECT_EQ(record.modified, 0);
    }
    EXPECT_EQ(instances, c.instances) << c.name;
    // The first index does not choose the list: "2.1" stays in list 1 beside "1.1".
    for (size_t k = 1; k < lists.size(); ++k) EXPECT_TRUE(lists[k].empty()) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(outcome, SnmpOutcome::kSuccess) << c.name;
  }
}

// Bindings for a fault agent's replies.
snmp_client::Vb IntegerBinding(const std::string& oid, int32_t value) {
  snmp_client::Vb vb{snmp_client::Oid(oid.c_str())};
  // The wrapper type gives the binding the INTEGER tag, which the engine turns into VT_I4.
  vb.set_value(snmp_client::SnmpInt32(value));
  return vb;
}

// With no reply at all, the walk still returns 1, the same result as a walk that reached its
// column's end. Only the outcome and the last status tell the two apart.
TEST(WalkFaultTest, SilentDeviceGivesNothing) {
  agents::FaultAgent agent(Silent());
  ASSERT_TRUE(agent.running());
  StartedEngine engine;
  ValueLists lists;
  SnmpOutcome outcome = SnmpOutcome::kSuccess;
  EXPECT_EQ(engine->SnmpWalk({"1.3.6.1.2.1.43.11.1.1.9", agent.address().c_str(), "harbor", 10,
                              kRetries, orvalink::kMapSyntaxInteger},
                             &lists, &outcome),
            1);
  // The parentheses around Lists are needed: the preprocessor would otherwise split the macro's
  // arguments at the commas inside the braces.
  EXPECT_EQ(IntegersOf(lists), (Lists{{}, {}, {}, {}, {}}));
  EXPECT_EQ(outcome, SnmpOutcome::kNoAnswer);
  EXPECT_EQ(engine->LastSnmpStatus(), snmp_client::kSnmpTimeout);
}

TEST(WalkFaultTest, ReplyThatDoesNotIncreaseEndsTheWalk) {
  const std::string root = "1.3.6.1.2.1.43.11.1.1.9";
  // The script reads root by reference whenever a request comes in, so root has to be declared
  // before the agent and outlive it.
  agents::FaultAgent agent(
      [&](const agents::FaultAgent::Request& request, agents::FaultAgent::Replier& reply) {
        // The first reply is the first row; every later one names that row again.
        reply.Send(
            agents::FaultAgent::Respond(request, {IntegerBinding(root + ".1.1", request.index)}));
      });
  ASSERT_TRUE(agent.running());
  StartedEngine engine;
  ValueLists lists;
  SnmpOutcome outcome = SnmpOutcome::kSuccess;
  engine->SnmpWalk({root.c_str(), agent.address().c_str(), "harbor", kTimeout, kRetries,
                    orvalink::kMapSyntaxInteger},
                   &lists, &outcome);
  // The value is the request's index, so the first row carries 0 and the repeated one carries 1. A
  // list of just 0 shows that the repeated row was dropped and did not replace the first.
  EXPECT_EQ(IntegersOf(lists), (Lists{{0}, {}, {}, {}, {}}));
  EXPECT_EQ(outcome, SnmpOutcome::kUnusableReply);
  // One request for the first row and one for the repeat. The bad reply is not asked for again,
  // which is also what keeps such an agent from holding the walk in a loop.
  EXPECT_EQ(agent.requests_received(), 2);
}

TEST(WalkFaultTest, ErrorStatusKeepsWhatCameBefore) {
  const std::string root = "1.3.6.1.2.1.43.11.1.1.9";
  agents::FaultAgent agent(
      [&](const agents::FaultAgent::Request& request, agents::FaultAgent::Replier& reply) {
        // The index counts requests from 0, so the first one gets a row and each later one an
        // error.
        if (request.index == 0) {
          reply.Send(agents::FaultAgent::Respond(request, {IntegerBinding(root + ".1.1", 80)}));
        } else {
          reply.Send(agents::FaultAgent::Echo(request, snmp_client::kErrorGenErr, 1));
        }
      });
  ASSERT_TRUE(agent.running());
  StartedEngine engine;
  ValueLists lists;
  SnmpOutcome outcome = SnmpOutcome::kSuccess;
  // An error status gives 0, where silence gives 1. As the end of the agent's view also gives 0, a
  // caller has to look at the outcome to know whether the column is complete.
  EXPECT_EQ(engine->SnmpWalk({root.c_str(), agent.address().c_str(), "harbor", kTimeout, kRetries,
                              orvalink::kMapSyntaxInteger},
                             &lists, &outcome),
            0);
  EXPECT_EQ(IntegersOf(lists), (Lists{{80}, {}, {}, {}, {}}));
  EXPECT_EQ(outcome, SnmpOutcome::kErrorStatus);
}

constexpr char kGetRecording[] = "get";

class GetTest : public RecordingTest<kGetRecording> {
 protected:
  // Appends to the lists it is given and does not clear them. The outcome may be left out, in
  // which case a null pointer goes on to SnmpGet.
  int32_t Get(const std::string& oid, ValueLists* lists, int32_t syntax,
              SnmpOutcome* outcome = nullptr) {
    return engine_->SnmpGet({oid.c_str(), agent_->address().c_str(), agent_->community().c_str(),
                             kTimeout, kRetries, syntax},
                            lists, outcome);
  }
};

// Each object below is a scalar, so its OID is this root, the object's number and the instance
// ".0".
const std::string kGet = "1.3.6.1.4.1.99998.1";

// The tag in the reply picks number or text, and the declared syntax then picks the form of an
// octet string. Object .6.0 shows it: the bytes 61 62 00 63 64 read as "ab" for a string element,
// cut at the zero, but as "61 62 00 63 64" for a DateAndTime or octets element. A Counter32 of
// 4294967295 keeps its 32 bits and so reads as -1 in a VT_I4.
TEST_F(GetTest, ConvertsEachTypeByItsTag) {
  struct Case {
    const char* name;
    std::string oid;
    int32_t syntax;  // the element's declared syntax
    VARTYPE type;
    // Compared for VT_I4 only; the text below is compared for the other type.
    int32_t number;
    orvalink::OleString text;
  } cases[] = {
      {"INTEGER", kGet + ".1.0", orvalink::kMapSyntaxInteger, VT_I4, -5, OLESTR("")},
      {"Counter32 at its top", kGet + ".2.0", orvalink::kMapSyntaxInteger, VT_I4, -1, OLESTR("")},
      {"TimeTicks", kGet + ".3.0", orvalink::kMapSyntaxTimeTicks, VT_I4, 360000, OLESTR("")},
      {"Gauge32", kGet + ".9.0", orvalink::kMapSyntaxGauge32, VT_I4, 7, OLESTR("")},
      {"IpAddress for a string element", kGet + ".4.0", orvalink::kMapSyntaxOctetString, VT_BSTR, 0,
       OLESTR("10.1.2.3")},
      {"OBJECT IDENTIFIER", kGet + ".5.0", orvalink::kMapSyntaxObjectId, VT_BSTR, 0,
       OLESTR("1.3.6.1.4.1.99998.7")},
      {"OCTET STRING up to its zero", kGet + ".6.0", orvalink::kMapSyntaxOctetString, VT_BSTR, 0,
       OLESTR("ab")},
      {"the same for a DateAndTime", kGet + ".6.0", orvalink::kMapSyntaxDateAndTime, VT_BSTR, 0,
       OLESTR("61 62 00 63 64")},
      {"DateAndTime", kGet + ".7.0", orvalink::kMapSyntaxDateAndTime, VT_BSTR, 0,
       OLESTR("07 D6 03 02 0E 1E 00 00")},
      {"ANSI code page", kGet + ".11.0", orvalink::kMapSyntaxOctetString, VT_BSTR, 0,
       OLESTR("Caf\u00E9")},
      // BITS: hex of every byte, never characters (0xA0 was a no-break
      // space, 0x80 a euro sign, 00 04 the empty text).
      {"BITS low paper and low toner", kGet + ".12.0", orvalink::kMapSyntaxBits, VT_BSTR, 0,
       OLESTR("A0")},
      {"BITS 80", kGet + ".13.0", orvalink::kMapSyntaxBits, VT_BSTR, 0, OLESTR("80")},
      {"BITS with a zero byte first", kGet + ".14.0", orvalink::kMapSyntaxBits, VT_BSTR, 0,
       OLESTR("00 04")},
      {"BITS of a printable byte", kGet + ".15.0", orvalink::kMapSyntaxBits, VT_BSTR, 0,
       OLESTR("41")},
      {"BITS of no byte", kGet + ".16.0", orvalink::kMapSyntaxBits, VT_BSTR, 0, OLESTR("")},
      // A binary string (a hardware address) reads as BITS do.
      {"octets past a zero byte", kGet + ".6.0", orvalink::kMapSyntaxOctets, VT_BSTR, 0,
       OLESTR("61 62 00 63 64")},
      {"octets with a zero byte first", kGet + ".14.0", orvalink::kMapSyntaxOctets, VT_BSTR, 0,
       OLESTR("00 04")},
  };
  for (const Case& c : cases) {
    ValueLists lists;
    SnmpOutcome outcome = SnmpOutcome::kNoAnswer;
    ASSERT_EQ(Get(c.oid, &lists, c.syntax, &outcome), 1) << c.name;
    EXPECT_EQ(outcome, SnmpOutcome::kSuccess) << c.name;
    // Has to be an ASSERT, since the next line indexes the record.
    ASSERT_EQ(lists[0].size(), 1u) << c.name;
    const VARIANT& value = lists[0][0].value;
    // The VARIANT is a union, so its type must be known before either member is read; a mismatch
    // ends the test here.
    ASSERT_EQ(V_VT(&value), c.type) << c.name;
    if (c.type == VT_I4) {
      EXPECT_EQ(V_I4(&value), c.number) << c.name;
    } else {
      EXPECT_EQ(TextOf(lists[0][0]), c.text) << c.name;
    }
  }
}

TEST_F(GetTest, ReadsLongStringsWhole) {
  ValueLists lists;
  ASSERT_EQ(Get(kGet + ".8.0", &lists, orvalink::kMapSyntaxOctetString), 1);
  orvalink::OleString text = TextOf(lists[0][0]);
  ASSERT_EQ(text.size(), 300u);
  // The recorded letters run through the alphabet again and again: 299 % 26 is 13, so the last one
  // is 'n'. A string cut short or shifted by one would miss it.
  EXPECT_EQ(text[299], OLECHAR('a' + 299 % 26));
}

TEST_F(GetTest, AppendsAndLeavesMissingObjectsOut) {
  // The same lists go through all three reads, so the final comparison shows both values in call
  // order and nothing added for the absent object.
  ValueLists lists;
  ASSERT_EQ(Get(kGet + ".1.0", &lists, orvalink::kMapSyntaxInteger), 1);
  ASSERT_EQ(Get(kGet + ".3.0", &lists, orvalink::kMapSyntaxInteger), 1);
  SnmpOutcome outcome = SnmpOutcome::kSuccess;
  EXPECT_EQ(Get(kGet + ".10.0", &lists, orvalink::kMapSyntaxInteger, &outcome), 0);  // not recorded
  EXPECT_EQ(outcome, SnmpOutcome::kAbsent);
  EXPECT_EQ(IntegersOf(lists), (Lists{{-5, 360000}, {}, {}, {}, {}}));
  // The agent did answer, so an absent object is no failure of the exchange; only the outcome
  // reports it.
  EXPECT_EQ(engine_->LastSnmpStatus(), snmp_client::kSnmpSuccess);
}

TEST(GetFaultTest, SilentDeviceIsTriedRetriesTimes) {
  agents::FaultAgent agent(Silent());
  ASSERT_TRUE(agent.running());
  StartedEngine engine;
  ValueLists lists;
  SnmpOutcome outcome = SnmpOutcome::kSuccess;
  // The last two numbers are the timeout and the retries. A get without an answer returns 0,
  // unlike a silent walk, which returns 1.
  EXPECT_EQ(engine->SnmpGet({"1.3.6.1.2.1.1.5.0", agent.address().c_str(), "harbor", 5, 2,
                             orvalink::kMapSyntaxOctetString},
                            &lists, &outcome),
            0);
  EXPECT_TRUE(lists[0].empty());
  EXPECT_EQ(outcome, SnmpOutcome::kNoAnswer);
  EXPECT_EQ(agent.requests_received(), 3);  // the first try and two retries
  EXPECT_EQ(engine->LastSnmpStatus(), snmp_client::kSnmpTimeout);
}

TEST(GetFaultTest, RefusesWhatCannotBeSent) {
  agents::FaultAgent agent(Silent());
  ASSERT_TRUE(agent.running());
  StartedEngine engine;
  // Grows six characters at a time and stops at the first length above the limit, so it exceeds
  // the limit by six characters at most and follows it if the constant changes.
  std::string overlong = "1.3.6.1.4.1";
  while (overlong.size() <= orvalink::kMaxOidTextLength) overlong += ".12345";
  struct Case {
    const char* name;
    std::string oid;
    std::string address;
    SnmpOutcome outcome;
  } cases[] = {
      {"OID longer than a request holds", overlong, agent.address(), SnmpOutcome::kRefusedValue},
      {"OID that does not parse", "1.3.x.1", agent.address(), SnmpOutcome::kRefusedValue},
      {"address without a usable port", "1.3.6.1.2.1.1.5.0", "127.0.0.1:0",
       SnmpOutcome::kTransportError},
  };
  for (const Case& c : cases) {
    ValueLists lists;
    SnmpOutcome outcome = SnmpOutcome::kSuccess;
    EXPECT_EQ(engine->SnmpGet({c.oid.c_str(), c.address.c_str(), "harbor", kTimeout, kRetries,
                               orvalink::kMapSyntaxInteger},
                              &lists, &outcome),
              0)
        << c.name;
    EXPECT_EQ(outcome, c.outcome) << c.name;
    ValueLists walked;
    // Set back to success, because the outcome left by the get would otherwise satisfy the check
    // on the walk.
    outcome = SnmpOutcome::kSuccess;
    engine->SnmpWalk({c.oid.c_str(), c.address.c_str(), "harbor", kTimeout, kRetries,
                      orvalink::kMapSyntaxInteger},
                     &walked, &outcome);
    EXPECT_EQ(outcome, c.outcome) << c.name << " (walk)";
  }
  // Counts the gets and walks of both bad OIDs, which were aimed at this agent; the case with port
  // 0 names another address.
  EXPECT_EQ(agent.requests_received(), 0);
}

}  // namespace
}  // namespace engine_test
