// The session's transport against the scripted fault agent: tries and
// timeouts, late, duplicate and foreign replies, malformed and oversized
// datagrams, and two threads sharing one session.
#include "agents/fault_agent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "snmp_client/snmp.h"

namespace {

using namespace snmp_client;
using agents::FaultAgent;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Each test scripts a FaultAgent with a handler that decides, request by request, what goes back,
// how late and from which port, then runs exchanges against it on an Snmp session. A reply the
// session accepts replaces the contents of the caller's Pdu, while a refused one leaves the
// request as it was, so the tests judge the returned status, the Pdu and, where given, the
// ExchangeCounts. The agent's own record of requests shows how many tries went out and what they
// carried. Timing matters throughout: the replies' delays are chosen to fall inside or outside the
// tries' timeouts.
const char kOid[] = "1.3.6.1.2.1.1.5.0";

// A binding of kOid holding |text|.
Vb TextVb(const std::string& text, const char* oid = kOid) {
  Vb vb{Oid(oid)};
  // Only a pointer is handed over, with no length, so text must not hold a zero byte.
  vb.set_value(OctetStr(text.c_str()));
  return vb;
}

// Googletest builds a new fixture for each test, so no late reply or socket state passes from one
// test to the next through the session.
class FaultAgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The constructor reports through status; the odd preset makes the assertion depend on the
    // constructor having written it.
    int status = -100;
    session_ = std::make_unique<Snmp>(status);
    ASSERT_EQ(status, kSnmpSuccess);
  }

  // The timeout counts hundredths of a second and applies to each try, and retry is the number of
  // tries after the first. The defaults thus give one try of 100 ms; timeout 20 with retry 1 waits
  // up to 400 ms in all.
  CTarget Target(const FaultAgent& agent, unsigned long timeout = 10, int retry = 0) {
    CTarget target(GenAddress(agent.address().c_str()));
    target.set_readcommunity(OctetStr("harbor"));
    target.set_timeout(timeout);
    target.set_retry(retry);
    return target;
  }

  // A get of kOid; the answer's printable value in |text|.
  int Get(const CTarget& target, std::string* text = nullptr) {
    Pdu pdu;
    pdu += Vb(Oid(kOid));
    int status = session_->get(pdu, target);
    // On failure text keeps what it held, so callers check the status before they look at it.
    if (status == kSnmpSuccess && text != nullptr) {
      const char* value = pdu[0].get_printable_value();
      *text = value != nullptr ? value : "";
    }
    return status;
  }

  std::unique_ptr<Snmp> session_;
};

TEST_F(FaultAgentTest, SilenceTimesOutAfterOnePlusRetryTries) {
  FaultAgent agent([](const FaultAgent::Request&, FaultAgent::Replier&) {});
  ASSERT_TRUE(agent.running());
  // The agent's request count runs on through the whole loop, so each round compares the growth
  // since the last one: 1, 2 and 4 sends for retries of 0, 1 and 3.
  int before = 0;
  for (int retry : {0, 1, 3}) {
    SCOPED_TRACE(retry);
    const auto start = Clock::now();
    EXPECT_EQ(Get(Target(agent, 10, retry)), kSnmpTimeout);
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
    EXPECT_EQ(agent.requests_received() - before, 1 + retry);
    before = agent.requests_received();
    std::printf("timeout 100 ms, retry %d: %d sends, %lld ms (expected about %d ms)\n", retry,
                1 + retry, static_cast<long long>(took), (1 + retry) * 100);
    // Only a lower bound is checked, since a loaded machine may take longer. The 5 ms allow for
    // rounding in the timers: with retry 3 the four tries must take at least 395 ms.
    EXPECT_GE(took, (1 + retry) * 100 - 5);
  }
  // Each try carries a request id of its own.
  auto requests = agent.requests();
  // Request 0 was the single try of the first round, so requests 1 and 2 are the two tries of the
  // round with retry 1, both of the same exchange.
  ASSERT_TRUE(requests[1].decoded && requests[2].decoded);
  EXPECT_NE(requests[1].message.pdu.get_request_id(), requests[2].message.pdu.get_request_id());
}

TEST_F(FaultAgentTest, ALateReplyToAnEarlierTryIsAccepted) {
  // Tries of 200 ms: the reply to the first comes halfway through the second,
  // with room on both sides for a loaded machine.
  FaultAgent agent([](const FaultAgent::Request& request, FaultAgent::Replier& reply) {
    // The second try gets no reply at all, so a success can only come from the answer that carries
    // the first try's request id.
    if (request.index == 0)
      reply.SendAfter(milliseconds(300), FaultAgent::Respond(request, {TextVb("first try")}));
  });
  std::string text;
  ASSERT_EQ(Get(Target(agent, 20, 1), &text), kSnmpSuccess);
  EXPECT_EQ(text, "first try");
  // Two requests prove that the second try was already out when the reply to the first was taken.
  EXPECT_EQ(agent.requests_received(), 2);
}

TEST_F(FaultAgentTest, AStaleReplyFromAnEarlierExchangeIsIgnored) {
  FaultAgent agent([](const FaultAgent::Request& request, FaultAgent::Replier& reply) {
    if (request.index == 0) {
      // The first exchange gives up after 100 ms, so this reply leaves the agent about 50 ms into
      // the second exchange, some 100 ms before the fresh one.
      reply.SendAfter(milliseconds(150), FaultAgent::Respond(request, {TextVb("stale")}));
    } else {
      reply.SendAfter(milliseconds(150), FaultAgent::Respond(request, {TextVb("fresh")}));
    }
  });
  EXPECT_EQ(Get(Target(agent, 10, 0)), kSnmpTimeout);
  std::string text;
  ASSERT_EQ(Get(Target(agent, 100, 0), &text), kSnmpSuccess);  // the stale one arrives first
  EXPECT_EQ(text, "fresh");
}

TEST_F(FaultAgentTest, DuplicateRepliesAnswerOneExchangeOnly) {
  FaultAgent agent([](const FaultAgent::Request& request, FaultAgent::Replier& reply) {
    // The request's index goes into the text, so an answer left over from an earlier exchange
    // shows up as a wrong number.
    auto bytes = FaultAgent::Respond(request, {TextVb("answer " + std::to_string(request.index))});
    reply.Send(bytes);
    reply.Send(bytes);
    // The third copy comes when the exchange it answers is normally over, and so may arrive while
    // a later one is waiting.
    reply.SendAfter(milliseconds(20), bytes);
  });
  for (int i = 0; i < 3; ++i) {
    std::string text;
    ASSERT_EQ(Get(Target(agent, 50)), kSnmpSuccess);
    ASSERT_EQ(Get(Target(agent, 50), &text), kSnmpSuccess);
    // Each round makes two gets, which the agent numbers 2i and 2i+1; in the last round, i = 2,
    // the second get must read "answer 5". The copies of "answer 4" still waiting at the socket
    // carry an older request id.
    EXPECT_EQ(text, "answer " + std::to_string(2 * i + 1));
  }
}

TEST_F(FaultAgentTest, WrongRequestIdAndWrongSourceAreIgnored) {
  enum class Fault { kWrongId, kOtherPort };
  for (Fault fault : {Fault::kWrongId, Fault::kOtherPort}) {
    for (bool rightOneToo : {true, false}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(fault)) +
                   (rightOneToo ? " then right" : " only"));
      FaultAgent agent([&](const FaultAgent::Request& request, FaultAgent::Replier& reply) {
        if (fault == Fault::kWrongId) {
          // Version, community and object match the request, which leaves the request id as the
          // one reason to refuse this reply.
          snmp_client::ber::Message forged;
          forged.version = request.message.version;
          forged.community = request.message.community;
          forged.pdu.set_type(kPduResponse);
          // The exclusive or with a nonzero constant changes the id whatever its value, so it can
          // never match by chance.
          forged.pdu.set_request_id(request.message.pdu.get_request_id() ^ 0x5A5A);
          forged.pdu += TextVb("forged");
          reply.Send(FaultAgent::Encode(forged));
        } else {
          // Here everything in the message is right, the request id included; only the port it
          // comes from is wrong.
          reply.SendFromOtherPort(FaultAgent::Respond(request, {TextVb("forged")}));
        }
        if (rightOneToo) {
          reply.SendAfter(milliseconds(30), FaultAgent::Respond(request, {TextVb("genuine")}));
        }
      });
      Pdu pdu;
      pdu += Vb(Oid(kOid));
      ExchangeCounts counts;
      int status = session_->get(pdu, Target(agent, 20, 0), &counts);
      // A reply from another port is not from the device: it is not counted.
      const int forged = fault == Fault::kWrongId ? 1 : 0;
      EXPECT_EQ(counts.wrongRequestId, forged);
      if (rightOneToo) {
        ASSERT_EQ(status, kSnmpSuccess);
        EXPECT_STREQ(pdu[0].get_printable_value(), "genuine");
        // The forged reply with the wrong id counts as a reply received, which makes 2 with the
        // genuine one; the one from the other port leaves the count at 1.
        EXPECT_EQ(counts.replies, 1 + forged);
      } else {
        EXPECT_EQ(status, kSnmpTimeout);
        EXPECT_EQ(counts.replies, forged);
      }
    }
  }
}

// A valid Response to |request|, cut or bent into something malformed.
struct Malformation {
  const char* name;
  // A plain function pointer is enough because the table's lambdas capture nothing. Each builds
  // its bytes from the request at hand, so the request id is the right one wherever it can still
  // be read.
  FaultAgent::Bytes (*make)(const FaultAgent::Request&);
};

// The text is long enough to leave something to cut, yet short enough to keep the message under
// 128 bytes. BER can then write the outer length in one byte, and the cases below rely on that:
// b[0] is the tag, b[1] the length and the content starts at b[2].
FaultAgent::Bytes Valid(const FaultAgent::Request& r) {
  return FaultAgent::Respond(r, {TextVb("a value long enough to cut")});
}

const Malformation kMalformations[] = {
    {"cut in the middle",
     [](const FaultAgent::Request& r) {
       auto b = Valid(r);
       // The outer length still promises the whole message, so it points past the end of what
       // arrives.
       b.resize(b.size() / 2);
       return b;
     }},
    {"last byte missing",
     [](const FaultAgent::Request& r) {
       auto b = Valid(r);
       b.pop_back();
       return b;
     }},
    {"a byte too many",
     [](const FaultAgent::Request& r) {
       auto b = Valid(r);
       // The message itself stays complete; the extra byte lies after the end its outer length
       // gives.
       b.push_back(0);
       return b;
     }},
    {"indefinite length",
     [](const FaultAgent::Request& r) {
       auto b = Valid(r);
       // In BER a length byte of 0x80 means that the content runs to an end marker. SNMP allows
       // only definite lengths.
       b[1] = 0x80;
       return b;
     }},
    {"length beyond the datagram",
     [](const FaultAgent::Request& r) {
       auto b = Valid(r);
       // Six header bytes replace the two of the original, hence the 4 extra. The fill supplies
       // the last three length bytes, so the stated length is 0x7FFFFFFF, the largest signed
       // 32-bit number: adding any offset to it in an int would overflow.
       FaultAgent::Bytes out(b.size() + 4, 0xFF);  // 30 84 7F FF FF FF, then the content
       out[0] = 0x30;
       out[1] = 0x84;
       out[2] = 0x7F;
       std::copy(b.begin() + 2, b.end(), out.begin() + 6);
       return out;
     }},
    {"not a sequence",
     [](const FaultAgent::Request& r) {
       auto b = Valid(r);
       // 0x31 is the BER tag of a SET, where a message must start with 0x30, a SEQUENCE.
       b[0] = 0x31;
       return b;
     }},
    {"a GetRequest instead of a Response",
     [](const FaultAgent::Request& r) {
       // The request comes back as it was sent, so id, community and objects all match and only
       // the PDU type is wrong.
       snmp_client::ber::Message m = r.message;
       return FaultAgent::Encode(m);
     }},
    {"an SNMPv1 Trap", [](const FaultAgent::Request& r) { return FaultAgent::TrapV1(r); }},
    {"an SNMPv2 Trap with the request id",
     [](const FaultAgent::Request& r) {
       snmp_client::ber::Message m = r.message;
       m.pdu.set_type(kPduTrapV2);
       return FaultAgent::Encode(m);
     }},
    {"another version",
     [](const FaultAgent::Request& r) {
       snmp_client::ber::Message m = r.message;
       // On the wire 1 stands for SNMPv2c, while the request went out as SNMPv1, which is 0. The
       // rest is a proper Response.
       m.version = 1;
       m.pdu.set_type(kPduResponse);
       return FaultAgent::Encode(m);
     }},
    {"noise",
     [](const FaultAgent::Request&) {
       return FaultAgent::Bytes{0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0xFF};
     }},
};

TEST_F(FaultAgentTest, MalformedRepliesGiveTheMalformedStatus) {
  for (const Malformation& m : kMalformations) {
    SCOPED_TRACE(m.name);
    FaultAgent agent([&](const FaultAgent::Request& request, FaultAgent::Replier& reply) {
      reply.Send(m.make(request));
    });
    Pdu pdu;
    pdu += Vb(Oid(kOid));
    ExchangeCounts counts;
    // The tries run out just as they do in silence, but the status tells a device that answers
    // badly from one that does not answer.
    EXPECT_EQ(session_->get(pdu, Target(agent, 10, 1), &counts), kSnmpMalformedReply);
    EXPECT_EQ(agent.requests_received(), 2);  // a broken reply does not end the tries
    EXPECT_EQ(pdu.get_vb_count(), 1);
    EXPECT_EQ(pdu[0].get_syntax(), kSyntaxNull);  // the request, untouched
    EXPECT_EQ(counts.requests, 2);
    // Each of the two tries drew one broken reply, and each reply is counted as received and as
    // malformed, never as used.
    EXPECT_EQ(counts.replies, 2);
    EXPECT_EQ(counts.malformed, 2);
    EXPECT_EQ(counts.used, 0);
  }
}

// These are the instances of sysContact and sysLocation, the neighbours of kOid's sysName in the
// system group: plausible objects that a wrong answer might name.
const char kSysContact[] = "1.3.6.1.2.1.1.4.0";
const char kSysLocation[] = "1.3.6.1.2.1.1.6.0";

// A Response with the request id of the get of kOid and kSysLocation that
// answers something else.
struct WrongAnswer {
  const char* name;
  std::vector<Vb> vbs;
  // Both go into the Response as they stand; 0 and 0 mean no error. An index counts bindings from
  // 1, so for a request of two bindings 3 is out of range.
  int errorStatus;
  int errorIndex;
};

TEST_F(FaultAgentTest, AReplyThatAnswersOtherObjectsIsNotTheAnswer) {
  const WrongAnswer cases[] = {
      {"another object in place of the first",
       {TextVb("contact", kSysContact), TextVb("b", kSysLocation)},
       0,
       0},
      {"another object in place of the second",
       {TextVb("a"), TextVb("contact", kSysContact)},
       0,
       0},
      {"the objects swapped", {TextVb("b", kSysLocation), TextVb("a")}, 0, 0},
      {"no binding", {}, 0, 0},
      {"one binding too few", {TextVb("a")}, 0, 0},
      {"the list doubled",
       {TextVb("a"), TextVb("b", kSysLocation), TextVb("a"), TextVb("b", kSysLocation)},
       0,
       0},
      {"an error index past the list",
       {TextVb("a"), TextVb("b", kSysLocation)},
       kErrorNoSuchName,
       3},
      {"a negative error index", {TextVb("a"), TextVb("b", kSysLocation)}, kErrorGenErr, -1},
  };
  for (const WrongAnswer& c : cases) {
    for (bool genuineToo : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (genuineToo ? ", then the genuine one" : ", alone"));
      FaultAgent agent([&](const FaultAgent::Request& request, FaultAgent::Replier& reply) {
        reply.Send(FaultAgent::Respond(request, c.vbs, c.errorStatus, c.errorIndex));
        if (genuineToo) {
          reply.SendAfter(milliseconds(20),
                          FaultAgent::Respond(request, {TextVb("a"), TextVb("b", kSysLocation)}));
        }
      });
      Pdu pdu;
      pdu += Vb(Oid(kOid));
      pdu += Vb(Oid(kSysLocation));
      ExchangeCounts counts;
      // With the genuine reply to come, a try lasts 1 s, so the 20 ms delay falls well within the
      // first. Without it, two tries of 100 ms pass and each draws one wrong reply.
      int status = session_->get(pdu, Target(agent, genuineToo ? 100 : 10, 1), &counts);
      if (genuineToo) {
        ASSERT_EQ(status, kSnmpSuccess);
        ASSERT_EQ(pdu.get_vb_count(), 2);
        EXPECT_STREQ(pdu[0].get_printable_value(), "a");
        EXPECT_STREQ(pdu[1].get_printable_value(), "b");
        // The wrong answer did not end the try or cause a new send: the genuine reply was taken
        // within the same wait.
        EXPECT_EQ(counts.requests, 1);
        EXPECT_EQ(counts.replies, 2);
        EXPECT_EQ(counts.wrongObjects, 1);
        EXPECT_EQ(counts.used, 1);
      } else {
        // Dropped like a reply to another request: the outcome is no answer.
        EXPECT_EQ(status, kSnmpTimeout);
        EXPECT_EQ(pdu[0].get_syntax(), kSyntaxNull);  // the request, untouched
        EXPECT_EQ(counts.requests, 2);
        EXPECT_EQ(counts.replies, 2);
        EXPECT_EQ(counts.wrongObjects, 2);
        EXPECT_EQ(counts.unusable(), 2);
        EXPECT_EQ(counts.used, 0);
      }
    }
  }
}

TEST_F(FaultAgentTest, RepliesThatAnswerTheRequestAreTaken) {
  struct Case {
    const char* name;
    // Selects the call to make, get or get_next; the agent's reply is a Response either way.
    uint8_t type;
    std::vector<Vb> vbs;
    int errorStatus;
    int errorIndex;
  };
  const Case cases[] = {
      {"a get's objects in order", kPduGetRequest, {TextVb("a"), TextVb("b", kSysLocation)}, 0, 0},
      {"an error naming the first binding",
       kPduGetRequest,
       {TextVb("a"), TextVb("b", kSysLocation)},
       kErrorNoSuchName,
       1},
      {"an error naming the last binding", kPduGetRequest, {}, kErrorNoSuchName, 2},
      {"an error naming none (tooBig)", kPduGetRequest, {}, kErrorTooBig, 0},
      // A get-next names the objects that follow; the walk judges them.
      {"a get-next's successors",
       kPduGetNextRequest,
       {TextVb("c", kSysContact), TextVb("d", "1.3.6.1.2.1.1.7.0")},
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultAgent agent([&](const FaultAgent::Request& request, FaultAgent::Replier& reply) {
      reply.Send(FaultAgent::Respond(request, c.vbs, c.errorStatus, c.errorIndex));
    });
    Pdu pdu;
    pdu += Vb(Oid(kOid));
    pdu += Vb(Oid(kSysLocation));
    ExchangeCounts counts;
    int status = c.type == kPduGetRequest ? session_->get(pdu, Target(agent, 100), &counts)
                                          : session_->get_next(pdu, Target(agent, 100), &counts);
    // Success means that a valid answer arrived, even when the device reports an error in it;
    // callers must look at the PDU's error status as well.
    ASSERT_EQ(status, kSnmpSuccess);
    EXPECT_EQ(pdu.get_error_status(), c.errorStatus);
    // The index is held against the two bindings of the request, not against the reply's own list:
    // index 2 is accepted with an empty list, while the test above has 3 refused.
    EXPECT_EQ(pdu.get_error_index(), c.errorIndex);
    // The reply's list replaces the request's, so after an error that came without bindings the
    // Pdu is empty.
    EXPECT_EQ(pdu.get_vb_count(), static_cast<int>(c.vbs.size()));
    EXPECT_EQ(counts.replies, 1);
    EXPECT_EQ(counts.used, 1);
    EXPECT_EQ(counts.unusable(), 0);
  }
}

TEST_F(FaultAgentTest, AGoodReplyAfterAMalformedOneWins) {
  FaultAgent agent([](const FaultAgent::Request& request, FaultAgent::Replier& reply) {
    auto good = Valid(request);
    // Ten bytes hold only the start of the message. The whole of it follows 20 ms later, within
    // the same 500 ms try.
    reply.Send(FaultAgent::Bytes(good.begin(), good.begin() + 10));
    reply.SendAfter(milliseconds(20), good);
  });
  std::string text;
  ASSERT_EQ(Get(Target(agent, 50), &text), kSnmpSuccess);
  EXPECT_EQ(text, "a value long enough to cut");
}

TEST_F(FaultAgentTest, ANearlyMaximalDatagramIsReadWhole) {
  // A UDP datagram over IPv4 carries at most 65507 bytes, so this value leaves about 500 for the
  // SNMP wrapping around it.
  const std::string big(65000, 'x');
  FaultAgent agent([&](const FaultAgent::Request& request, FaultAgent::Replier& reply) {
    reply.Send(FaultAgent::Respond(request, {TextVb(big)}));
  });
  Pdu pdu;
  pdu += Vb(Oid(kOid));
  ASSERT_EQ(session_->get(pdu, Target(agent, 100)), kSnmpSuccess);
  OctetStr value;
  ASSERT_EQ(pdu[0].get_value(value), kSnmpSuccess);
  EXPECT_EQ(value.len(), big.size());
  char buffer[260];
  EXPECT_EQ(pdu[0].get_value(buffer, sizeof buffer), kSnmpValueTruncated);
  // The buffer of 260 takes 259 characters and the closing zero, and the truncation is reported
  // rather than silent.
  EXPECT_EQ(std::string(buffer), big.substr(0, 259));
}

TEST_F(FaultAgentTest, GetAndGetNextSendNullValuesSetSendsItsOwn) {
  FaultAgent agent([](const FaultAgent::Request& request, FaultAgent::Replier& reply) {
    reply.Send(FaultAgent::Echo(request));
  });
  // A walk puts each answer back as the next request: its value must not go out.
  Pdu pdu;
  // With this value sent along, the request would be near the largest size a datagram can have.
  pdu += TextVb(std::string(65000, 'v'));
  ASSERT_EQ(session_->get_next(pdu, Target(agent, 50)), kSnmpSuccess);
  // The Pdu now holds the answer to the get-next; a new one keeps that binding out of the set.
  pdu = Pdu();
  pdu += TextVb("written");
  ASSERT_EQ(session_->set(pdu, Target(agent, 50)), kSnmpSuccess);
  auto requests = agent.requests();
  ASSERT_EQ(requests.size(), 2u);
  ASSERT_TRUE(requests[0].decoded && requests[1].decoded);
  EXPECT_EQ(requests[0].message.pdu.get_type(), kPduGetNextRequest);
  EXPECT_EQ(requests[0].message.pdu[0].get_syntax(), kSyntaxNull);
  EXPECT_EQ(requests[1].message.pdu.get_type(), kPduSetRequest);
  // A set must carry its value to the device, so the replacement by null must not reach this kind
  // of request.
  EXPECT_STREQ(requests[1].message.pdu[0].get_printable_value(), "written");
}

// A GetBulkRequest carries its counts where other PDUs carry the error
// status and index; a Response longer than the request allows is no answer.
TEST_F(FaultAgentTest, GetBulkSendsItsCountsAndHoldsTheReplyToThem) {
  // With 0 the agent sends 1 + 2 * 3 = 7 bindings, the most the request allows; with 1 it sends 8.
  for (int extra : {0, 1}) {
    SCOPED_TRACE(extra);
    FaultAgent agent([&](const FaultAgent::Request& request, FaultAgent::Replier& reply) {
      // One non-repeater, two repeaters, three rounds: at most 7 bindings.
      std::vector<Vb> vbs(7 + extra, TextVb("x"));
      reply.Send(FaultAgent::Respond(request, vbs));
    });
    CTarget target = Target(agent, 10);
    // GetBulk does not exist in SNMPv1, which the other tests use.
    target.set_version(version2c);
    Pdu pdu;
    for (int i = 0; i < 3; ++i) pdu += Vb(Oid(kOid));
    int status = session_->get_bulk(pdu, target, 1, 3);
    auto requests = agent.requests();
    ASSERT_FALSE(requests.empty());
    ASSERT_TRUE(requests[0].decoded);
    EXPECT_EQ(requests[0].message.version, 1);
    EXPECT_EQ(requests[0].message.pdu.get_type(), kPduGetBulkRequest);
    EXPECT_EQ(requests[0].message.pdu.get_error_status(), 1);  // non-repeaters
    EXPECT_EQ(requests[0].message.pdu.get_error_index(), 3);   // max-repetitions
    if (extra == 0) {
      ASSERT_EQ(status, kSnmpSuccess);
      EXPECT_EQ(pdu.get_vb_count(), 7);
    } else {
      EXPECT_NE(status, kSnmpSuccess);
      EXPECT_EQ(pdu.get_vb_count(), 3);  // the request, untouched
    }
  }
}

TEST_F(FaultAgentTest, TwoThreadsShareOneSession) {
  // The agent answers each request with its own OID's text, after a pause.
  FaultAgent agent([](const FaultAgent::Request& request, FaultAgent::Replier& reply) {
    if (!request.decoded) return;
    const char* oid = request.message.pdu[0].get_printable_oid();
    // The OID serves as both the object and its text, so each thread can tell its own answer from
    // the other's.
    reply.SendAfter(milliseconds(2), FaultAgent::Respond(request, {TextVb(oid, oid)}));
  });
  auto worker = [&](const char* oid, int* mismatches) {
    for (int i = 0; i < 50; ++i) {
      Pdu pdu;
      pdu += Vb(Oid(oid));
      // The value is read only after a success; a failed exchange and another thread's answer both
      // count as a mismatch.
      if (session_->get(pdu, Target(agent, 100)) != kSnmpSuccess ||
          std::string(pdu[0].get_printable_value()) != oid) {
        ++*mismatches;
      }
    }
  };
  // Each thread has a counter of its own, read only after the joins, so neither needs a lock.
  int firstMismatches = 0, secondMismatches = 0;
  std::thread first(worker, "1.3.6.1.2.1.1.1.0", &firstMismatches);
  std::thread second(worker, "1.3.6.1.2.1.1.5.0", &secondMismatches);
  first.join();
  second.join();
  EXPECT_EQ(firstMismatches, 0);
  EXPECT_EQ(secondMismatches, 0);
  // Two threads of 50 gets make exactly 100 requests: no try was lost and sent again.
  EXPECT_EQ(agent.requests_received(), 100);
}

TEST_F(FaultAgentTest, ExchangesOfEightThreadsOverlap) {
  // The agent holds every request until all eight are in, then answers them
  // last first: eight exchanges run one after another would never be
  // answered, since the first would wait alone for its reply.
  constexpr int kThreads = 8;
  // Declared before the agent, so that it outlives the handler that refers to it.
  std::vector<FaultAgent::Request> held;
  FaultAgent agent([&](const FaultAgent::Request& request, FaultAgent::Replier& reply) {
    if (!request.decoded) return;
    held.push_back(request);
    if (held.size() < kThreads) return;
    // Answering in reverse order means that replies cannot be matched to waiting threads by order
    // of arrival, only by their content.
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
      const char* oid = it->message.pdu[0].get_printable_oid();
      reply.Send(FaultAgent::Respond(*it, {TextVb(oid, oid)}));
    }
    held.clear();
  });
  std::vector<std::string> oids;
  for (int i = 0; i < kThreads; ++i)
    oids.push_back("1.3.6.1.4.1.99." + std::to_string(i + 1) + ".0");
  // Sized before the threads start, so that each thread writes only its own elements and nothing
  // is moved meanwhile.
  std::vector<int> statuses(kThreads, -100);
  std::vector<std::string> values(kThreads);
  std::vector<ExchangeCounts> counts(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop changes i while the threads already run.
    threads.emplace_back([&, i] {
      Pdu pdu;
      pdu += Vb(Oid(oids[i].c_str()));
      // One try of 10 s leaves time for all eight threads to start. A second try would add a
      // request to those held, and the eight would no longer be one from each thread.
      statuses[i] = session_->get(pdu, Target(agent, 1000, 0), &counts[i]);
      if (statuses[i] == kSnmpSuccess) values[i] = pdu[0].get_printable_value();
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(oids[i]);
    EXPECT_EQ(statuses[i], kSnmpSuccess);
    EXPECT_EQ(values[i], oids[i]);
    EXPECT_EQ(counts[i].requests, 1);
    EXPECT_EQ(counts[i].used, 1);
  }
  EXPECT_EQ(agent.requests_received(), kThreads);
}

TEST_F(FaultAgentTest, UnusableRequestsAndAddressesFailBeforeSending) {
  // The agent would answer anything that reached it, so a request let through would show both in
  // the status and in the count at the end.
  FaultAgent agent([](const FaultAgent::Request& request, FaultAgent::Replier& reply) {
    reply.Send(FaultAgent::Echo(request));
  });
  struct Case {
    const char* name;
    const char* address;
    Pdu pdu;
    int status;
  };
  Pdu empty;
  Pdu badOid;
  badOid += Vb(Oid("1..3"));
  Pdu oneArc;  // an OID of one arc has no BER form
  oneArc += Vb(Oid("1"));
  Pdu counter64;  // SNMPv1 cannot carry a Counter64
  Vb big{Oid(kOid)};
  big.set_value(Counter64(1));
  counter64 += big;
  Pdu badIp;
  Vb ip{Oid(kOid)};
  // The last number is one past the largest an address byte can hold.
  ip.set_value(IpAddress("10.0.0.256"));
  badIp += ip;
  Pdu good;
  good += Vb(Oid(kOid));
  // The cases keep pointers into this string, so it must live as long as they do.
  const std::string agentAddress = agent.address();
  Case cases[] = {
      {"no binding", agentAddress.c_str(), empty, kSnmpBadRequest},
      {"invalid OID", agentAddress.c_str(), badOid, kSnmpBadRequest},
      {"one-arc OID", agentAddress.c_str(), oneArc, kSnmpBadRequest},
      {"Counter64 in v1", agentAddress.c_str(), counter64, kSnmpBadRequest},
      {"invalid IpAddress", agentAddress.c_str(), badIp, kSnmpBadRequest},
      {"unparsable address", "127.0.0.1:notaport", good, kSnmpBadAddress},
      {"port 0", "127.0.0.1:0", good, kSnmpBadAddress},
      {"unresolvable name", "no-such-host.invalid", good, kSnmpBadAddress},
      {"IPv6 on an IPv4 session", "[::1]:161", good, kSnmpBadAddress},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTarget target(GenAddress(c.address));
    target.set_timeout(10);
    // A set is used because get sends null in place of the values: the Counter64 and the invalid
    // IpAddress would never come to be encoded. The cases with a bad address use the good PDU, so
    // each case has one thing wrong.
    EXPECT_EQ(session_->set(c.pdu, target), c.status);
  }
  EXPECT_EQ(agent.requests_received(), 0);
}

TEST_F(FaultAgentTest, AnIpv6SessionReachesAnIpv4Agent) {
  int status = -100;
  // This test needs a session of its own, opened for IPv6; the fixture's is an IPv4 one.
  Snmp dual(status, 0, true);
  if (status != kSnmpSuccess) GTEST_SKIP() << "no IPv6 on this host";
  FaultAgent agent([](const FaultAgent::Request& request, FaultAgent::Replier& reply) {
    reply.Send(FaultAgent::Respond(request, {TextVb("over v6")}));
  });
  Pdu pdu;
  pdu += Vb(Oid(kOid));
  ASSERT_EQ(dual.get(pdu, Target(agent, 50)), kSnmpSuccess);
  EXPECT_STREQ(pdu[0].get_printable_value(), "over v6");
}

}  // namespace
