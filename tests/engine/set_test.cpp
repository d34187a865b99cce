// SnmpSet against snmpsimd (its writecache keeps what a set wrote, so the
// tests read it back), and the fault agent for counting what is sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "schema/element_definition.h"
#include "snmp_client/pdu.h"
#include "snmp_client/snmp.h"
#include "snmp_client/target.h"

namespace engine_test {
namespace {

using orvalink::SnmpOutcome;
using orvalink::ValueLists;

constexpr char kSetRecording[] = "set";
const std::string kSet = "1.3.6.1.4.1.99997";
const std::string kPairColumn = kSet + ".1.1.2";  // a table with two indexes
const std::string kTrayColumn = kSet + ".2.1.2";  // one index, rows 1, 2, 3 and 5

// Set goes through the engine, while Read and ReadText ask the agent over a session of their own.
// A fault in the engine's reading can therefore not hide one in its writing.
class SetTest : public RecordingTest<kSetRecording> {
 protected:
  // Expects a result of 1 each time, even for a set the agent refuses, so callers judge by the
  // returned outcome.
  SnmpOutcome Set(const std::string& oid, const ValueLists& lists, int32_t syntax) {
    SnmpOutcome outcome = SnmpOutcome::kNoAnswer;
    EXPECT_EQ(engine_->SnmpSet({oid.c_str(), agent_->address().c_str(), agent_->community().c_str(),
                                kTimeout, kRetries, syntax},
                               &lists, &outcome),
              1);
    return outcome;
  }
  // The agent's binding for oid, read past the engine to see its tag.
  snmp_client::Vb Read(const std::string& oid) {
    int status = 0;
    snmp_client::Snmp session(status);
    snmp_client::CTarget target(snmp_client::GenAddress(agent_->address().c_str()));
    target.set_readcommunity(agent_->community().c_str());
    snmp_client::Pdu pdu;
    pdu += snmp_client::Vb(snmp_client::Oid(oid.c_str()));
    snmp_client::Vb vb;
    if (session.get(pdu, target) == 0 && pdu.get_error_status() == 0) pdu.get_vb(vb, 0);
    return vb;
  }
  std::string ReadText(const std::string& oid) {
    snmp_client::Vb vb = Read(oid);
    const char* text = vb.get_printable_value();
    // Building a std::string from a null pointer is undefined, so null becomes a visible marker.
    return text ? text : "<none>";
  }
};

// These records were not walked, so their place names the cell: the list gives the first index and
// the position the second, both counted from 1. lists[0][3] goes to .1.4 and lists[1][0] to .2.1.
TEST_F(SetTest, CellsOfATableWithTwoIndexesGoToListAndPosition) {
  ValueLists lists;
  // Only the fourth record is marked. The three before it are there to give it its position.
  for (int i = 0; i < 4; ++i) lists[0].push_back(IntegerRecord(0, i == 3));
  lists[1].push_back(IntegerRecord(88, true));
  V_I4(&lists[0][3].value) = 77;
  EXPECT_EQ(Set(kPairColumn, lists, orvalink::kMapSyntaxInteger), SnmpOutcome::kSuccess);
  EXPECT_EQ(ReadText(kPairColumn + ".1.4"), "77");
  EXPECT_EQ(ReadText(kPairColumn + ".2.1"), "88");
  EXPECT_EQ(ReadText(kPairColumn + ".1.1"), "1");  // not marked: not written
}

TEST_F(SetTest, WalkedRowsGoBackToTheirOwnInstance) {
  ValueLists lists;
  engine_->SnmpWalk({kTrayColumn.c_str(), agent_->address().c_str(), agent_->community().c_str(),
                     kTimeout, kRetries, orvalink::kMapSyntaxOctetString},
                    &lists);
  // Guards the index 3 used below. The fourth record sits at position 4 but belongs to row 5, and
  // this gap is what the test depends on.
  ASSERT_EQ(lists[0].size(), 4u);  // rows 1, 2, 3, 5
  // The host changes the fourth row in place, as put_ElementValue does.
  orvalink::ValueRecord& fourth = lists[0][3];
  // Frees the walked string before its pointer is overwritten. The new BSTR then belongs to the
  // variant, so type and pointer must be set together for a later clear to free it.
  VariantClear(&fourth.value);
  V_VT(&fourth.value) = VT_BSTR;
  V_BSTR(&fourth.value) = SysAllocString(OLESTR("Tray 5 (A4)"));
  fourth.modified = 1;
  EXPECT_EQ(Set(kTrayColumn, lists, orvalink::kMapSyntaxOctetString), SnmpOutcome::kSuccess);
  EXPECT_EQ(ReadText(kTrayColumn + ".5"), "Tray 5 (A4)");
  EXPECT_EQ(ReadText(kTrayColumn + ".4"), "<none>");  // the row its list position would name
  EXPECT_EQ(ReadText(kTrayColumn + ".3"), "Tray 3");
}

TEST_F(SetTest, ValuesGoOutByTheirVariantType) {
  struct Case {
    const char* name;
    std::string oid;
    int32_t syntax;
    bool text;  // VT_BSTR, else VT_I4
    const OLECHAR* value;
    int32_t number;
    uint32_t tag;
    const char* readBack;
  } cases[] = {
      {"VT_I4 as INTEGER", kSet + ".5.0", orvalink::kMapSyntaxInteger, false, nullptr, 5,
       snmp_client::kSyntaxInteger, "5"},
      {"VT_I4 as INTEGER for a Gauge32", kSet + ".5.0", orvalink::kMapSyntaxGauge32, false, nullptr,
       6, snmp_client::kSyntaxInteger, "6"},
      {"VT_BSTR as OCTET STRING", kSet + ".3.0", orvalink::kMapSyntaxOctetString, true,
       OLESTR("10.0.0.1"), 0, snmp_client::kSyntaxOctets, "10.0.0.1"},
      {"VT_BSTR as IpAddress", kSet + ".4.0", orvalink::kMapSyntaxIpAddress, true,
       OLESTR("10.0.0.1"), 0, snmp_client::kSyntaxIpAddress, "10.0.0.1"},
  };
  for (const Case& c : cases) {
    ValueLists lists;
    lists[0].push_back(c.text ? TextRecord(c.value, true) : IntegerRecord(c.number, true));
    EXPECT_EQ(Set(c.oid, lists, c.syntax), SnmpOutcome::kSuccess) << c.name;
    // The tag has to come from the agent's own binding, as the engine's records hold only a
    // VARIANT type.
    snmp_client::Vb vb = Read(c.oid);
    EXPECT_EQ(vb.get_syntax(), c.tag) << c.name;
    const char* text = vb.get_printable_value();
    EXPECT_STREQ(text ? text : "<none>", c.readBack) << c.name;
  }
  snmp_client::OctetStr octets;
  ASSERT_EQ(Read(kSet + ".3.0").get_value(octets), 0);
  EXPECT_EQ(octets.len(), 8u);  // no terminating zero
}

TEST_F(SetTest, RefusedSetIsReported) {
  ValueLists lists;
  lists[0].push_back(IntegerRecord(9, true));
  // The outcome alone reports the refusal, and the read that follows finds the old 6, not 9.
  EXPECT_EQ(Set(kSet + ".6.0", lists, orvalink::kMapSyntaxInteger), SnmpOutcome::kErrorStatus);
  EXPECT_EQ(ReadText(kSet + ".6.0"), "6");
}

// The agent refuses whatever reaches it, so a success can only mean that nothing was sent.
TEST(SetFaultTest, SendsOneRequestPerMarkedRecordOnly) {
  agents::FaultAgent agent(
      [](const agents::FaultAgent::Request& request, agents::FaultAgent::Replier& reply) {
        reply.Send(agents::FaultAgent::Echo(request, snmp_client::kErrorReadOnly, 1));
      });
  ASSERT_TRUE(agent.running());
  StartedEngine engine;
  ASSERT_EQ(engine.result(), S_OK);
  auto send = [&](const ValueLists& lists, int32_t syntax) {
    SnmpOutcome outcome = SnmpOutcome::kNoAnswer;
    // The temporary string behind c_str() lives until the whole call has returned.
    EXPECT_EQ(engine->SnmpSet({(kSet + ".3.0").c_str(), agent.address().c_str(), "harbor", kTimeout,
                               kRetries, syntax},
                              &lists, &outcome),
              1);
    return outcome;
  };

  ValueLists unmarked;
  unmarked[0].push_back(IntegerRecord(1, false));
  unmarked[2].push_back(TextRecord(OLESTR("x"), false));
  // Having nothing to send counts as success, and the outcome is written even then: it started as
  // no answer.
  EXPECT_EQ(send(unmarked, orvalink::kMapSyntaxInteger), SnmpOutcome::kSuccess);
  EXPECT_EQ(agent.requests_received(), 0);

  ValueLists badAddress;
  // Three parts do not make an address, so the record is refused before a request is built.
  badAddress[0].push_back(TextRecord(OLESTR("10.0.0"), true));
  EXPECT_EQ(send(badAddress, orvalink::kMapSyntaxIpAddress), SnmpOutcome::kRefusedValue);
  EXPECT_EQ(agent.requests_received(), 0);

  // An agent that refuses each one still gets every marked record.
  ValueLists two;
  two[0].push_back(IntegerRecord(1, true));
  two[1].push_back(IntegerRecord(2, false));
  two[4].push_back(IntegerRecord(3, true));
  EXPECT_EQ(send(two, orvalink::kMapSyntaxInteger), SnmpOutcome::kErrorStatus);
  // The agent's count runs over the whole test and was still 0 before this call. Two requests for
  // three records show that the unmarked one was skipped and that a refused set is not repeated.
  EXPECT_EQ(agent.requests_received(), 2);
}

}  // namespace
}  // namespace engine_test
