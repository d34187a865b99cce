// IDSE_ELEMENT_INFO and IDSE_ELEMENT_INFO2 on every element object: the
// definition each was built on (name, OID as the map file writes it, syntax
// and access codes), the instance of the row it stands on, the exchanges of
// its latest operation and why it ended as it did.
#include "host/element_info.h"

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "agents/fault_agent.h"
#include "agents/junk_replies.h"
#include "element_fixture.h"
#include "host/element_walk.h"
#include "snmp_client/pdu.h"
#include "snmp_client/syntax.h"

namespace elements_test {
namespace {

using host::ExpectInterface;
using host::ExpectRefCount;
using host::kJunkPointer;

// Every element of a tree by id: the composites' children, depth first, and
// each collection's row as its iterator offers it before a read.
void Collect(IDSE_ELEMENT* element, std::map<INT, ComPtr<IDSE_ELEMENT>>* out) {
  out->emplace(IdOf(element), ComPtr<IDSE_ELEMENT>::Retain(element));
  auto iterator = host::IteratorOf(element);
  for (const ComPtr<IDSE_ELEMENT>& child : host::AllElements(iterator.get())) {
    if (child.get() != element) Collect(child.get(), out);
  }
  if (iterator) iterator->Reset();
}

struct ElementOutcome {
  DSE_ELEMENT_OUTCOME code;
  INT errorStatus;
};

ComPtr<IDSE_ELEMENT_INFO> InfoInterface(IUnknown* element) {
  ComPtr<IDSE_ELEMENT_INFO> info;
  EXPECT_EQ(element->QueryInterface(IID_IDSE_ELEMENT_INFO, info.put_void()), S_OK);
  return info;
}

struct Described {
  INT id;
  const char* name;
  const char* oid;
  INT syntax;
  INT access;
};

// From tests/data/elements/maps/HRMap.txt.
const Described kDescribed[] = {
    {kRoot, "elements", "1.3.6.1.4.1.99996", -1, 3},        // root-OID
    {kName, "name", "1.3.6.1.4.1.99996.1", 4, 1},           // a scalar: no .0
    {kDate, "date", "1.3.6.1.4.1.99996.3", 79, 0},          // DateAndTime
    {kGroup, "group", "1.3.6.1.4.1.99996.4", -1, 3},        // a composite
    {kAddress, "address", "1.3.6.1.4.1.99996.4.3", 64, 0},  // a scalar in a group
    {kTrayTable, "trayTable", "1.3.6.1.4.1.99996.10", -1, 3},
    {kTrayName, "trayName", "1.3.6.1.4.1.99996.10.1.2", 4, 1},   // a column: no instance
    {kPairEntry, "pairEntry", "1.3.6.1.4.1.99996.11.1", -1, 3},  // a row composite
};

using ElementInfoTest = ElementTest;

void ExpectDescribed(IUnknown* element, const Described& d) {
  std::optional<host::ElementInfo> info = host::InfoOf(element);
  ASSERT_TRUE(info) << d.id;
  EXPECT_EQ(info->name, d.name) << d.id;
  EXPECT_EQ(info->oid, d.oid) << d.id;
  EXPECT_EQ(info->syntax, d.syntax) << d.id;
  EXPECT_EQ(info->access, d.access) << d.id;
}

TEST_F(ElementInfoTest, EveryElementDescribesItsDefinition) {
  auto schema = Schema();
  std::map<INT, ComPtr<IDSE_ELEMENT>> elements;
  Collect(Top(schema).get(), &elements);
  for (const Described& d : kDescribed) {
    ASSERT_EQ(elements.count(d.id), 1u) << d.id;
    IDSE_ELEMENT* element = elements[d.id].get();
    ExpectDescribed(element, d);
    // One object: the info interface leads back to the element's identity
    // and counts on the element.
    ULONG before = host::RefCount(element);
    {
      auto info = InfoInterface(element);
      ExpectRefCount(element, before + 1);
      EXPECT_EQ(ExpectInterface(info.get(), IID_IUnknown), ExpectInterface(element, IID_IUnknown));
    }
    ExpectRefCount(element, before);
  }
  // The standalone element describes the definition it is bound to.
  auto standalone = NewStandalone();
  ExpectDescribed(standalone.get(), {0, "", "", -1, 3});
  for (const Described& d : kDescribed) {
    ASSERT_EQ(standalone->put_ElementId(d.id), S_OK);
    ExpectDescribed(standalone.get(), d);
  }
  BSTR instance = static_cast<BSTR>(kJunkPointer);
  EXPECT_EQ(InfoInterface(standalone.get())->get_ElementInstance(&instance), S_FALSE);
  EXPECT_EQ(instance, nullptr);
}

// Null out pointers; counts before any operation are all 0, and the
// standalone element, which makes no exchanges, keeps none.
TEST_F(ElementInfoTest, NullOutPointersAndCountsBeforeAnyOperation) {
  auto schema = Schema();
  auto name = Find(schema.get(), kName);
  auto info = InfoInterface(name.get());
  EXPECT_EQ(info->get_ElementName(nullptr), E_POINTER);
  EXPECT_EQ(info->get_ElementOid(nullptr), E_POINTER);
  EXPECT_EQ(info->get_ElementSyntax(nullptr), E_POINTER);
  EXPECT_EQ(info->get_ElementAccess(nullptr), E_POINTER);
  EXPECT_EQ(info->get_ElementInstance(nullptr), E_POINTER);
  EXPECT_EQ(info->get_ElementExchange(nullptr), E_POINTER);
  auto standalone = InfoInterface(NewStandalone().get());
  struct Case {
    IDSE_ELEMENT_INFO* info;
    HRESULT answer;
  } cases[] = {{info.get(), S_OK}, {standalone.get(), E_NOTIMPL}};
  for (const Case& c : cases) {
    DSE_ELEMENT_EXCHANGE exchange;
    std::memset(&exchange, 0x5A, sizeof exchange);
    EXPECT_EQ(c.info->get_ElementExchange(&exchange), c.answer);
    EXPECT_EQ(exchange.requests, 0);
    EXPECT_EQ(exchange.repliesUsed, 0);
    EXPECT_EQ(exchange.errorIndex, 0);
  }
}

// What each element of a read says it sent and received: a scalar read
// alone its own request, the scalars a group read in one request that
// request each and the group once, a table its lockstep walk, a device that
// stays silent every try and no reply.
TEST_F(ElementInfoTest, ExchangesOfTheLatestOperation) {
  SKIP_WITHOUT_AGENT();
  auto schema = Schema();
  auto parent = Parent();
  ASSERT_EQ(Top(schema)->SetParent(parent->element()), S_OK);
  std::map<INT, ComPtr<IDSE_ELEMENT>> all;
  Collect(Top(schema).get(), &all);
  auto exchangeOf = [&](INT id) {
    return host::ExchangeOf(all.at(id).get()).value_or(DSE_ELEMENT_EXCHANGE{});
  };
  host::CompletionCallback callback;

  ASSERT_EQ(all.at(kName)->GetValue(&callback), S_OK);
  EXPECT_EQ(exchangeOf(kName).requests, 1);
  EXPECT_EQ(exchangeOf(kName).repliesUsed, 1);

  // The group's five scalars in one GetRequest.
  ASSERT_EQ(all.at(kGroup)->GetValue(&callback), S_OK);
  EXPECT_EQ(exchangeOf(kGroup).requests, 1);
  EXPECT_EQ(exchangeOf(kGroup).repliesUsed, 1);
  EXPECT_EQ(exchangeOf(kTicks).requests, 1);
  EXPECT_EQ(exchangeOf(kName).requests, 1);  // its own, from before

  // Three rows: four requests in lockstep, whatever the number of columns.
  ASSERT_EQ(all.at(kTrayTable)->GetValue(&callback), S_OK);
  EXPECT_EQ(exchangeOf(kTrayTable).requests, 4);
  EXPECT_EQ(exchangeOf(kTrayTable).repliesUsed, 4);
  EXPECT_EQ(exchangeOf(kTrayName).requests, 4);

  // The whole tree: each request once.
  ASSERT_EQ(Top(schema)->GetValue(&callback), S_OK);
  const DSE_ELEMENT_EXCHANGE whole = exchangeOf(kRoot);
  EXPECT_GT(whole.requests, exchangeOf(kGroup).requests + exchangeOf(kTrayTable).requests);
  EXPECT_EQ(whole.repliesUsed, whole.requests);

  // Nobody answers: the tries, and nothing used.
  agents::FaultAgent silent(
      [](const agents::FaultAgent::Request&, agents::FaultAgent::Replier&) {});
  ASSERT_TRUE(silent.running());
  auto quiet =
      host::SettingsParent::Create({.address = silent.address(), .timeout = 5, .retries = 1});
  ASSERT_EQ(all.at(kName)->SetParent(quiet->element()), S_OK);
  ASSERT_EQ(all.at(kName)->GetValue(&callback), S_OK);
  EXPECT_EQ(exchangeOf(kName).requests, 2);
  EXPECT_EQ(exchangeOf(kName).repliesUsed, 0);
}

// A device that answers every try with a reply that cannot be used: the
// element's counts say how many came and why each was dropped, none is
// used, and the element ends as after no answer (a reply that is no
// Response at all as after a transport failure), without a value, for a
// scalar read alone and for a group's scalars read together.
TEST_F(ElementInfoTest, RepliesThatCannotBeUsedAreCountedAndGiveNoValue) {
  auto schema = Schema();
  std::map<INT, ComPtr<IDSE_ELEMENT>> all;
  Collect(Top(schema).get(), &all);
  using Dropped = agents::JunkReply::Dropped;
  for (const agents::JunkReply& junk : agents::JunkReplies()) {
    SCOPED_TRACE(junk.what);
    agents::FaultAgent agent(agents::AnswerWith(junk));
    ASSERT_TRUE(agent.running());
    auto parent =
        host::SettingsParent::Create({.address = agent.address(), .timeout = 5, .retries = 1});
    ASSERT_EQ(Top(schema)->SetParent(parent->element()), S_OK);
    for (INT id : {kName, kGroup}) {
      SCOPED_TRACE(id);
      host::CompletionCallback callback;
      ASSERT_EQ(all.at(id)->GetValue(&callback), S_OK);
      const DSE_ELEMENT_EXCHANGE seen =
          host::ExchangeOf(all.at(id).get()).value_or(DSE_ELEMENT_EXCHANGE{});
      // Two tries of one request for the scalar; the group's request is
      // split as one without an answer is, so more. Every try was answered.
      if (id == kName) {
        EXPECT_EQ(seen.requests, 2);
      }
      EXPECT_GE(seen.requests, 2);
      EXPECT_EQ(seen.repliesUsed, 0);
      const INT all = seen.requests;
      EXPECT_EQ(seen.repliesMalformed, junk.dropped == Dropped::kMalformed ? all : 0);
      EXPECT_EQ(seen.repliesWrongId, junk.dropped == Dropped::kWrongRequestId ? all : 0);
      EXPECT_EQ(seen.repliesWrongObjects, junk.dropped == Dropped::kWrongObjects ? all : 0);
      for (INT scalar : id == kName ? std::vector<INT>{kName} : std::vector<INT>{kTicks, kGauge}) {
        auto element = Find(schema.get(), scalar);
        DSE_ELEMENT_STATE state = DSE_ELEMENT_NO_ERROR;
        ASSERT_EQ(element->get_ElementState(&state), S_OK);
        EXPECT_EQ(state, junk.dropped == Dropped::kMalformed ? DSE_ELEMENT_OP_TRANSPORT_ERROR
                                                             : DSE_ELEMENT_OPTIMEOUT)
            << scalar;
        EXPECT_EQ(ValueOf(element.get()).vt(), VT_EMPTY) << scalar;
      }
    }
  }
}

// The collection, its row and each column name the instance of the row at
// the cursor, a group's marker included; a column that lacks the row (or
// every row) names it too.
TEST_F(ElementInfoTest, TableElementsGiveTheInstanceOfTheRowAtTheCursor) {
  SKIP_WITHOUT_AGENT();
  auto schema = Schema();
  auto parent = Parent();
  ASSERT_EQ(Top(schema)->SetParent(parent->element()), S_OK);
  auto name = Find(schema.get(), kName);
  auto trayName = Find(schema.get(), kTrayName);
  auto trayNote = Find(schema.get(), kTrayNote);
  // Before a read no table element stands on a row.
  EXPECT_EQ(host::InstanceOf(trayName.get()), std::nullopt);
  host::CompletionCallback callback;
  ASSERT_EQ(Top(schema)->GetValue(&callback), S_OK);
  // A scalar outside tables stands on no row.
  EXPECT_EQ(host::InstanceOf(name.get()), std::nullopt);

  std::map<INT, ComPtr<IDSE_ELEMENT>> elements;
  Collect(Top(schema).get(), &elements);
  struct Case {
    INT table;
    std::vector<IUnknown*> members;      // the collection's row and columns
    std::vector<std::string> instances;  // at each Next, "end" for VT_EMPTY
  } cases[] = {
      {kTrayTable,
       {elements[kTrayEntry].get(), trayName.get(), trayNote.get()},
       {"1", "2", "3", "end"}},
      {kPairTable,
       {elements[kPairEntry].get(), elements[kPairLevel].get()},
       {"1.1", "1.2", "1.3", "end", "2.1", "2.2", "end"}},  // markers at 1.1 and 2.1
  };
  for (const Case& c : cases) {
    IDSE_ELEMENT* table = elements[c.table].get();
    auto rows = host::IteratorOf(table);
    rows->Reset();
    std::vector<std::string> seen;
    for (size_t i = 0; i < c.instances.size(); ++i) {
      Variant v;
      rows->Next(1, v.put(), nullptr);
      std::optional<std::string> instance = host::InstanceOf(table);
      seen.push_back(v.empty() ? "end" : instance.value_or("none"));
      if (v.empty()) continue;
      for (IUnknown* member : c.members) EXPECT_EQ(host::InstanceOf(member), instance) << c.table;
    }
    EXPECT_EQ(seen, c.instances) << c.table;
  }
}

DSE_ELEMENT_STATE StateOf(IDSE_ELEMENT* element) {
  DSE_ELEMENT_STATE state = DSE_ELEMENT_OP_IN_PROGRESS;
  EXPECT_EQ(element->get_ElementState(&state), S_OK);
  return state;
}

ComPtr<IDSE_ELEMENT_INFO2> Info2Interface(IUnknown* element) {
  ComPtr<IDSE_ELEMENT_INFO2> info;
  EXPECT_EQ(element->QueryInterface(IID_IDSE_ELEMENT_INFO2, info.put_void()), S_OK);
  return info;
}

ElementOutcome OutcomeOf(IUnknown* element) {
  ElementOutcome outcome{static_cast<DSE_ELEMENT_OUTCOME>(-1), -1};
  auto info = Info2Interface(element);
  if (info) {
    INT errorStatus = -1;
    EXPECT_EQ(info->get_ElementOutcome(&outcome.code, &errorStatus), S_OK);
    outcome.errorStatus = errorStatus;
  }
  return outcome;
}

// Every element object hands out one pointer for both info interfaces,
// leading back to the element's identity; the standalone element too, whose
// outcome is always ok; a null out pointer is refused.
TEST_F(ElementInfoTest, TheSecondInfoInterfaceIsTheFirstsPointer) {
  auto schema = Schema();
  std::map<INT, ComPtr<IDSE_ELEMENT>> elements;
  Collect(Top(schema).get(), &elements);
  elements.emplace(0, NewStandalone());
  for (const auto& [id, element] : elements) {
    auto info = InfoInterface(element.get());
    auto info2 = Info2Interface(element.get());
    ASSERT_TRUE(info && info2);
    EXPECT_EQ(static_cast<void*>(info.get()), static_cast<void*>(info2.get()));
    EXPECT_EQ(ExpectInterface(info2.get(), IID_IUnknown),
              ExpectInterface(element.get(), IID_IUnknown));
    EXPECT_EQ(ExpectInterface(info2.get(), IID_IDSE_ELEMENT_INFO), info.get());
    EXPECT_EQ(ExpectInterface(info.get(), IID_IDSE_ELEMENT_INFO2), info2.get());
    ElementOutcome before = OutcomeOf(element.get());
    EXPECT_EQ(before.code, DSE_OUTCOME_OK);
    EXPECT_EQ(before.errorStatus, 0);
    INT errorStatus = -1;
    EXPECT_EQ(info2->get_ElementOutcome(nullptr, &errorStatus), E_POINTER);
    DSE_ELEMENT_OUTCOME code = static_cast<DSE_ELEMENT_OUTCOME>(-1);
    EXPECT_EQ(info2->get_ElementOutcome(&code, nullptr), S_OK);  // the status not wanted
    EXPECT_EQ(code, DSE_OUTCOME_OK);
  }
}

// A reply of the given request with every binding an SNMPv2 exception.
agents::FaultAgent::Bytes AllException(const agents::FaultAgent::Request& request,
                                       uint32_t exception) {
  std::vector<snmp_client::Vb> vbs;
  for (int i = 0; i < request.message.pdu.get_vb_count(); ++i) {
    snmp_client::Vb vb(request.message.pdu[i].get_oid());
    vb.set_exception(exception);
    vbs.push_back(vb);
  }
  return agents::FaultAgent::Respond(request, vbs);
}

// Why the latest operation ended as it did, for a scalar read alone and a
// group's scalars read together (the group gives its first failed child's),
// beside the state, which keeps its five values.
TEST_F(ElementInfoTest, TheOutcomeSaysWhyTheLatestOperationEndedSo) {
  using Request = agents::FaultAgent::Request;
  using Replier = agents::FaultAgent::Replier;
  using Dropped = agents::JunkReply::Dropped;
  struct Case {
    std::string what;
    agents::FaultAgent::Script script;
    int32_t version;
    DSE_ELEMENT_OUTCOME outcome;
    INT errorStatus;
    DSE_ELEMENT_STATE state;
  };
  std::vector<Case> cases = {
      {"answered",
       [](const Request& r, Replier& reply) { reply.Send(agents::FaultAgent::Echo(r)); }, 1,
       DSE_OUTCOME_OK, 0, DSE_ELEMENT_NO_ERROR},
      {"noSuchName",
       [](const Request& r, Replier& reply) {
         reply.Send(agents::FaultAgent::Echo(r, snmp_client::kErrorNoSuchName, 1));
       },
       1, DSE_OUTCOME_ABSENT, 0, DSE_ELEMENT_OP_GEN_ERROR},
      {"noSuchObject",
       [](const Request& r, Replier& reply) {
         reply.Send(AllException(r, snmp_client::kSyntaxNoSuchObject));
       },
       2, DSE_OUTCOME_ABSENT, 0, DSE_ELEMENT_OP_GEN_ERROR},
      {"noSuchInstance",
       [](const Request& r, Replier& reply) {
         reply.Send(AllException(r, snmp_client::kSyntaxNoSuchInstance));
       },
       2, DSE_OUTCOME_ABSENT, 0, DSE_ELEMENT_OP_GEN_ERROR},
      {"genErr",
       [](const Request& r, Replier& reply) {
         reply.Send(agents::FaultAgent::Echo(r, snmp_client::kErrorGenErr, 1));
       },
       2, DSE_OUTCOME_DEVICE_ERROR, snmp_client::kErrorGenErr, DSE_ELEMENT_OP_GEN_ERROR},
      {"silent", [](const Request&, Replier&) {}, 1, DSE_OUTCOME_NO_ANSWER, 0,
       DSE_ELEMENT_OPTIMEOUT},
  };
  for (const agents::JunkReply& junk : agents::JunkReplies()) {
    cases.push_back({junk.what, agents::AnswerWith(junk), 1, DSE_OUTCOME_UNUSABLE_REPLIES, 0,
                     junk.dropped == Dropped::kMalformed ? DSE_ELEMENT_OP_TRANSPORT_ERROR
                                                         : DSE_ELEMENT_OPTIMEOUT});
  }
  auto schema = Schema();
  std::map<INT, ComPtr<IDSE_ELEMENT>> all;
  Collect(Top(schema).get(), &all);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    agents::FaultAgent agent(c.script);
    ASSERT_TRUE(agent.running());
    auto parent = host::SettingsParent::Create(
        {.address = agent.address(), .timeout = kTimeout, .retries = 0, .version = c.version});
    ASSERT_EQ(Top(schema)->SetParent(parent->element()), S_OK);
    for (INT id : {kName, kGroup}) {
      SCOPED_TRACE(id);
      host::CompletionCallback callback;
      ASSERT_EQ(all.at(id)->GetValue(&callback), S_OK);
      const ElementOutcome outcome = OutcomeOf(all.at(id).get());
      EXPECT_EQ(outcome.code, c.outcome);
      EXPECT_EQ(outcome.errorStatus, c.errorStatus);
      EXPECT_EQ(StateOf(all.at(id).get()), c.state);
    }
  }
  // An address no request can go to: nothing sent.
  auto nowhere = host::SettingsParent::Create({.address = "192.0.2.300", .timeout = 5});
  ASSERT_EQ(Top(schema)->SetParent(nowhere->element()), S_OK);
  host::CompletionCallback callback;
  ASSERT_EQ(all.at(kName)->GetValue(&callback), S_OK);
  EXPECT_EQ(OutcomeOf(all.at(kName).get()).code, DSE_OUTCOME_NOT_SENT);
  EXPECT_EQ(StateOf(all.at(kName).get()), DSE_ELEMENT_OP_TRANSPORT_ERROR);
}

}  // namespace
}  // namespace elements_test
