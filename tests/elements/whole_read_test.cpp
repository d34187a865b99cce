// The element tree as a host reads it: the schema's shape through the
// iterator, FindElement, one GetValue on the top composite reading every
// type, refresh times and collection ids, reference counting and the
// QueryInterface tables of the element objects.
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "agents/fault_agent.h"
#include "element_fixture.h"
#include "host/element_info.h"
#include "host/element_walk.h"
#include "snmp_client/pdu.h"
#include "snmp_client/syntax.h"
#include "snmp_client/vb.h"

namespace elements_test {
namespace {

using host::ExpectInterface;
using host::ExpectNoInterface;
using host::ExpectRefCount;
using host::kJunkPointer;

using SchemaTest = ElementTest;

TEST_F(SchemaTest, NextHandsOutTheChildrenInTreeOrderThenEmptyForEver) {
  auto schema = Schema();
  EXPECT_EQ(NextIds(schema.get()),
            (std::vector<INT>{kName, kCount, kDate, kGroup, kTrayTable, kPairTable, kLateTable,
                              kBareTable, kEmptyGroup}));
  Variant value;
  EXPECT_EQ(schema->Next(3, value.put(), nullptr), S_OK);
  EXPECT_TRUE(value.empty());
}

TEST_F(SchemaTest, SkipAndResetMoveTheCursor) {
  auto schema = Schema();
  struct Step {
    ULONG skip;
    INT expected;  // -1: VT_EMPTY
  } steps[] = {{2, kDate}, {0, kGroup}, {2, kLateTable}, {1, kEmptyGroup}, {1, -1}};
  ASSERT_EQ(schema->Reset(), S_OK);
  for (const Step& step : steps) {
    if (step.skip > 0) {
      ASSERT_EQ(schema->Skip(step.skip), S_OK);
    }
    Variant value;
    ASSERT_EQ(schema->Next(1, value.put(), nullptr), S_OK);
    EXPECT_EQ(value.empty() ? -1 : IdOf(ElementIn(value)), step.expected) << "skip " << step.skip;
  }
  // Skipping far past the end, then back to the start.
  EXPECT_EQ(schema->Skip(0xFFFFFFFFu), S_OK);
  EXPECT_TRUE(NextIds(schema.get()).empty());
  schema->Reset();
  EXPECT_EQ(NextIds(schema.get()).size(), 9u);

  IEnumVARIANT* clone = static_cast<IEnumVARIANT*>(kJunkPointer);
  EXPECT_EQ(schema->Clone(&clone), S_OK);
  EXPECT_EQ(clone, nullptr);
}

TEST_F(SchemaTest, FindElementSearchesDepthFirstForScalarsOnly) {
  auto schema = Schema();
  ASSERT_EQ(schema->Skip(1), S_OK);  // FindElement must not move the cursor

  for (INT id : std::vector<INT>{kName, kTicks, kGauge, kTrayName, kPairLevel, kLateLevel}) {
    IDSE_ELEMENT* found = static_cast<IDSE_ELEMENT*>(kJunkPointer);
    ASSERT_EQ(schema->FindElement(id, &found), S_OK) << id;
    EXPECT_EQ(IdOf(found), id);
    DSE_ELEMENT_TYPE type = DSE_COLLECTION;
    found->get_ElementType(&type);
    EXPECT_EQ(type, DSE_SCALAR);
    found->Release();
  }
  // Composites and collections are never matched; unknown ids neither.
  for (INT id : std::vector<INT>{kRoot, kGroup, kTrayTable, kTrayEntry, kBareTable, kEmptyGroup,
                                 999, 12345}) {
    IDSE_ELEMENT* found = static_cast<IDSE_ELEMENT*>(kJunkPointer);
    EXPECT_EQ(schema->FindElement(id, &found), S_FALSE) << id;
    EXPECT_EQ(found, nullptr);
  }
  EXPECT_EQ(schema->FindElement(kName, nullptr), E_POINTER);

  Variant value;
  schema->Next(1, value.put(), nullptr);
  EXPECT_EQ(IdOf(ElementIn(value)), kCount);
}

TEST_F(SchemaTest, OneGetValueReadsTheWholeTreeAndCompletesOnceBeforeReturning) {
  SKIP_WITHOUT_AGENT();
  auto schema = Schema();
  auto top = Top(schema);
  auto parent = Parent();
  ASSERT_EQ(top->SetParent(parent->element()), S_OK);
  const size_t settingsCount = parent->ChildCount();

  bool returned = false;
  int completedBeforeReturn = 0;
  host::CompletionCallback callback([&](IDSE_ELEMENT*) {
    if (!returned) ++completedBeforeReturn;
  });
  ASSERT_EQ(top->GetValue(&callback), S_OK);
  returned = true;
  EXPECT_EQ(callback.count(), 1u);
  EXPECT_EQ(completedBeforeReturn, 1);
  EXPECT_EQ(callback.last(), static_cast<IDSE_ELEMENT*>(top.get()));
  EXPECT_EQ(callback.references(), 0);
  EXPECT_EQ(parent->ChildCount(), settingsCount);  // it had all five settings

  DSE_ELEMENT_STATE state = DSE_ELEMENT_OP_GEN_ERROR;
  EXPECT_EQ(top->get_ElementState(&state), S_OK);
  EXPECT_EQ(state, DSE_ELEMENT_NO_ERROR);

  struct Expected {
    INT id;
    VARTYPE vt;
    std::string text;  // for VT_BSTR
    int32_t number;    // for VT_I4
  } cases[] = {
      {kName, VT_BSTR, "Front desk", 0},
      {kCount, VT_I4, "", 42},
      {kTicks, VT_I4, "", 360000},  // hundredths of a second, unchanged
      {kObject, VT_BSTR, "1.3.6.1.4.1.99996.7", 0},
      {kAddress, VT_BSTR, "10.1.2.3", 0},
      {kCounter, VT_I4, "", -1},  // 4294967295, same bits
      {kGauge, VT_I4, "", 7},
  };
  for (const Expected& c : cases) {
    Variant value = ValueOf(Find(schema.get(), c.id).get());
    ASSERT_EQ(value.vt(), c.vt) << "id " << c.id;
    if (c.vt == VT_BSTR) {
      EXPECT_EQ(value.AsText().value_or("?"), c.text) << "id " << c.id;
    }
    if (c.vt == VT_I4) {
      EXPECT_EQ(value.AsInt().value_or(0), c.number) << "id " << c.id;
    }
  }
  // 07 D6 03 02 0E 1E 00 00: 2 March 2006, 14:30:00.
  Variant date = ValueOf(Find(schema.get(), kDate).get());
  ASSERT_EQ(date.vt(), VT_DATE);
  EXPECT_NEAR(V_DATE(date.get()), 38778.0 + 14.5 / 24.0, 1e-6);

  // A second read replaces the values rather than adding to them.
  ASSERT_EQ(top->GetValue(&callback), S_OK);
  EXPECT_EQ(ValueOf(Find(schema.get(), kCount).get()).AsInt(), 42);
}

TEST_F(SchemaTest, TheHostMayReleaseTheTreeInsideComplete) {
  SKIP_WITHOUT_AGENT();
  auto schema = Schema();
  auto top = Top(schema);
  auto parent = Parent();
  ASSERT_EQ(top->SetParent(parent->element()), S_OK);
  IDSE_COMPOSITE* raw = top.detach();
  schema.reset();
  // The last reference goes inside the completion; GetValue still returns.
  host::CompletionCallback callback([&](IDSE_ELEMENT* completed) {
    Variant count =
        ValueOf(Find(Iterator(static_cast<IDSE_COMPOSITE*>(completed)).get(), kCount).get());
    EXPECT_EQ(count.AsInt(), 42);
    raw->Release();
  });
  EXPECT_EQ(raw->GetValue(&callback), S_OK);
  EXPECT_EQ(callback.count(), 1u);
}

// A host's own scalar in a group of the module's tree: when the group asks
// it for its value it calls onGetValue, then completes at once. Nothing else
// is asked of it.
class HostProbe final : public platform::ComObject<
                            platform::DeclaredObject,
                            platform::Exposes<IDSE_SCALAR, IID_IDSE_SCALAR, IID_IDSE_ELEMENT>> {
 public:
  explicit HostProbe(std::function<void()> onGetValue) : onGetValue_(std::move(onGetValue)) {}

  HRESULT STDMETHODCALLTYPE GetValue(IDSECallback* pCallback) override {
    onGetValue_();
    return pCallback->Complete(this);
  }
  HRESULT STDMETHODCALLTYPE SetValue(IDSECallback* pCallback) override {
    return pCallback->Complete(this);
  }
  HRESULT STDMETHODCALLTYPE get_ElementType(DSE_ELEMENT_TYPE* pType) override {
    *pType = DSE_SCALAR;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ElementState(DSE_ELEMENT_STATE* pState) override {
    *pState = DSE_ELEMENT_NO_ERROR;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetParent(IDSE_ELEMENT*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Abort() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_ElementParent(IDSE_ELEMENT**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ElementId(INT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ElementId(INT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RefreshTime(INT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ElementTimeout(INT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ElementTimeout(INT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ElementCollectionID(INT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ElementValue(VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ElementValue(VARIANT*) override { return E_NOTIMPL; }

 private:
  std::function<void()> onGetValue_;
};

// Reading ahead changes no order a host can see: an element of the host's
// own in a group is asked for its value once every element before it in the
// tree has completed and before any after it has read, in a group of
// scalars read with one request as in a table's row read in lockstep.
TEST_F(SchemaTest, AHostElementInTheTreeIsAskedInTreeOrder) {
  SKIP_WITHOUT_AGENT();
  const std::vector<INT> scalars = {kName,     kCount,     kDate,     kTicks,    kObject,
                                    kAddress,  kCounter,   kGauge,    kTrayName, kTrayLevel,
                                    kTrayNote, kPairLevel, kLateLevel};
  struct Case {
    const char* where;
    INT group;  // the composite the probe is added to (for a table, its row)
    std::vector<INT> readBefore;
  } cases[] = {
      {"a group of scalars",
       kGroup,
       {kName, kCount, kDate, kTicks, kObject, kAddress, kCounter, kGauge}},
      {"a table's row",
       kTrayTable,
       {kName, kCount, kDate, kTicks, kObject, kAddress, kCounter, kGauge, kTrayName, kTrayLevel,
        kTrayNote}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    std::vector<INT> readBefore;
    bool ran = false;
    IDSE_EP_ITERATOR* tree = nullptr;  // the schema below, which goes before the probe
    HostProbe probe([&] {
      ran = true;
      for (INT id : scalars) {
        // An element that has read keeps the requests its read sent.
        std::optional<DSE_ELEMENT_EXCHANGE> exchange = host::ExchangeOf(Find(tree, id).get());
        if (exchange && exchange->requests > 0) readBefore.push_back(id);
      }
    });
    auto schema = Schema();
    tree = schema.get();
    auto top = Top(schema);
    ComPtr<IDSE_ELEMENT> group;
    for (Variant v; schema->Next(1, v.put(), nullptr) == S_OK && !v.empty();) {
      if (IdOf(ElementIn(v)) == c.group) group = ComPtr<IDSE_ELEMENT>::Retain(ElementIn(v));
    }
    schema->Reset();
    ASSERT_TRUE(group);
    if (c.group == kTrayTable) {  // its row, which its iterator offers before any read
      ComPtr<IDSE_EP_ITERATOR> rows = host::IteratorOf(group.get());
      ASSERT_TRUE(rows);
      Variant row;
      rows->Next(1, row.put(), nullptr);
      rows->Reset();
      ASSERT_NE(ElementIn(row), nullptr);
      group = ComPtr<IDSE_ELEMENT>::Retain(ElementIn(row));
    }
    ComPtr<IDSE_COMPOSITE> composite = group.As<IDSE_COMPOSITE>(IID_IDSE_COMPOSITE);
    ASSERT_TRUE(composite);
    ASSERT_EQ(composite->AddElement(static_cast<IDSE_SCALAR*>(&probe)), S_OK);
    auto parent = Parent();
    ASSERT_EQ(top->SetParent(parent->element()), S_OK);
    host::CompletionCallback callback;
    ASSERT_EQ(top->GetValue(&callback), S_OK);
    EXPECT_TRUE(ran);
    EXPECT_EQ(readBefore, c.readBefore);
    EXPECT_EQ(callback.count(), 1u);
    // The tree gives back every reference it took on the host's element.
    composite.reset();
    group.reset();
    top.reset();
    schema.reset();
    EXPECT_EQ(probe.references(), 0);
  }
}

TEST_F(SchemaTest, ASilentDeviceCompletesWithNoValueAndATimeoutState) {
  agents::FaultAgent silent(
      [](const agents::FaultAgent::Request&, agents::FaultAgent::Replier&) {});
  ASSERT_TRUE(silent.running());
  auto schema = Schema();
  host::DeviceSettings settings;
  settings.address = silent.address();
  settings.timeout = 10;
  settings.retries = 0;
  auto parent = host::SettingsParent::Create(settings);
  auto count = Find(schema.get(), kCount);
  ASSERT_EQ(count->SetParent(parent->element()), S_OK);

  host::CompletionCallback callback;
  ASSERT_EQ(count->GetValue(&callback), S_OK);
  ASSERT_EQ(callback.count(), 1u);
  EXPECT_EQ(callback.last(), static_cast<IDSE_ELEMENT*>(count.get()));
  EXPECT_TRUE(ValueOf(count.get()).empty());
  DSE_ELEMENT_STATE state = DSE_ELEMENT_NO_ERROR;
  count->get_ElementState(&state);
  EXPECT_EQ(state, DSE_ELEMENT_OPTIMEOUT);
  // The group above reports the first failed state below it.
  Top(schema)->get_ElementState(&state);
  EXPECT_EQ(state, DSE_ELEMENT_OPTIMEOUT);
  EXPECT_GE(silent.requests_received(), 1);
}

// A device that knows one row of the tray levels and nothing else: every get
// and every other get-next is answered noSuchName, as an SNMPv1 agent does.
TEST_F(SchemaTest, TheStateTellsHowTheLastExchangeEnded) {
  const std::string column = "1.3.6.1.4.1.99996.10.1.3";
  agents::FaultAgent agent(
      [&](const agents::FaultAgent::Request& request, agents::FaultAgent::Replier& reply) {
        if (!request.decoded) return;
        snmp_client::Vb asked;
        request.message.pdu.get_vb(asked, 0);
        if (request.message.pdu.get_type() == snmp_client::kPduGetNextRequest &&
            asked.get_printable_oid() == column) {
          snmp_client::Vb row(snmp_client::Oid(column + ".1"));
          row.set_value(snmp_client::SnmpInt32(7));
          reply.Send(agents::FaultAgent::Respond(request, {row}));
        } else {
          reply.Send(agents::FaultAgent::Echo(request, /*noSuchName*/ 2, 1));
        }
      });
  ASSERT_TRUE(agent.running());
  auto schema = Schema();
  host::DeviceSettings settings;
  settings.address = agent.address();
  settings.timeout = kTimeout;
  settings.retries = 0;
  auto parent = host::SettingsParent::Create(settings);
  ASSERT_EQ(Top(schema)->SetParent(parent->element()), S_OK);

  struct Case {
    INT id;
    DSE_ELEMENT_STATE state;
  } cases[] = {
      {kCount, DSE_ELEMENT_OP_GEN_ERROR},  // a get answered noSuchName
      {kTrayLevel, DSE_ELEMENT_NO_ERROR},  // one row, then the end of a v1 walk
  };
  for (const Case& c : cases) {
    auto scalar = Find(schema.get(), c.id);
    host::CompletionCallback callback;
    ASSERT_EQ(scalar->GetValue(&callback), S_OK);
    EXPECT_EQ(callback.count(), 1u);
    DSE_ELEMENT_STATE state = DSE_ELEMENT_OP_IN_PROGRESS;
    EXPECT_EQ(scalar->get_ElementState(&state), S_OK);
    EXPECT_EQ(state, c.state) << c.id;
  }
  EXPECT_TRUE(ValueOf(Find(schema.get(), kCount).get()).empty());
}

TEST_F(SchemaTest, GroupsWithoutChildrenCompleteAtOnce) {
  auto schema = Schema();
  for (INT id : std::vector<INT>{kEmptyGroup, kBareTable}) {
    ASSERT_EQ(schema->Reset(), S_OK);
    ComPtr<IDSE_ELEMENT> element;
    for (Variant value; schema->Next(1, value.put(), nullptr) == S_OK && !value.empty();) {
      if (IdOf(ElementIn(value)) == id) element = ComPtr<IDSE_ELEMENT>::Retain(ElementIn(value));
    }
    ASSERT_TRUE(element) << id;
    host::CompletionCallback callback;
    EXPECT_EQ(element->GetValue(&callback), S_OK);
    EXPECT_EQ(callback.count(), 1u) << id;
    EXPECT_EQ(callback.last(), element.get());
  }
}

// The value of every getter that differs between the kinds of element.
TEST_F(SchemaTest, RefreshTimesAndCollectionIds) {
  auto schema = Schema();
  auto top = Top(schema);
  struct Case {
    INT id;
    INT refresh;
    INT collection;
    HRESULT collectionResult;
  } scalars[] = {
      {kName, 1, -1, E_FAIL},           {kCount, 0, -1, E_FAIL},           {kDate, 2, -1, E_FAIL},
      {kTrayName, 1, kTrayTable, S_OK}, {kPairLevel, 0, kPairTable, S_OK},
  };
  for (const Case& c : scalars) {
    auto scalar = Find(schema.get(), c.id);
    INT value = -7;
    EXPECT_EQ(scalar->get_RefreshTime(&value), S_OK);
    EXPECT_EQ(value, c.refresh) << c.id;
    EXPECT_EQ(scalar->get_ElementCollectionID(&value), c.collectionResult) << c.id;
    EXPECT_EQ(value, c.collection) << c.id;
  }
  INT value = -7;
  EXPECT_EQ(top->get_RefreshTime(&value), S_OK);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(top->get_ElementCollectionID(&value), S_OK);
  EXPECT_EQ(value, -1);

  // Down to the groups: empty group 100000, bare table 0, tray table its row's.
  std::map<INT, INT> refresh;
  schema->Reset();
  for (Variant v; schema->Next(1, v.put(), nullptr) == S_OK && !v.empty();) {
    ElementIn(v)->get_RefreshTime(&refresh[IdOf(ElementIn(v))]);
  }
  EXPECT_EQ(refresh[kEmptyGroup], kNoChildrenRefreshTime);
  EXPECT_EQ(refresh[kBareTable], 0);
  EXPECT_EQ(refresh[kTrayTable], 0);
  EXPECT_EQ(refresh[kGroup], 0);

  INT timeout = -1;
  EXPECT_EQ(top->get_ElementTimeout(&timeout), S_OK);
  EXPECT_EQ(timeout, 0);
  EXPECT_EQ(top->put_ElementTimeout(500), S_OK);
  EXPECT_EQ(top->Abort(), S_OK);
  EXPECT_EQ(top->get_RefreshTime(nullptr), E_POINTER);
}

TEST_F(SchemaTest, PutElementIdChangesTheReportedIdOnly) {
  SKIP_WITHOUT_AGENT();
  auto schema = Schema();
  auto count = Find(schema.get(), kCount);
  auto parent = Parent();
  ASSERT_EQ(count->SetParent(parent->element()), S_OK);
  ASSERT_EQ(count->put_ElementId(4242), S_OK);
  EXPECT_EQ(IdOf(count.get()), 4242);
  host::CompletionCallback callback;
  count->GetValue(&callback);
  EXPECT_EQ(ValueOf(count.get()).AsInt(), 42);
}

TEST_F(SchemaTest, QueryInterfaceTables) {
  auto schema = Schema();
  auto top = Top(schema);
  ASSERT_TRUE(top);
  // Through the iterator, IUnknown is the composite's primary pointer.
  EXPECT_EQ(ExpectInterface(schema.get(), IID_IUnknown), static_cast<void*>(top.get()));
  auto name = Find(schema.get(), kName);
  EXPECT_EQ(ExpectInterface(name.get(), IID_IDSE_SCALAR), static_cast<void*>(name.get()));
  EXPECT_EQ(ExpectInterface(name.get(), IID_IUnknown), static_cast<void*>(name.get()));

  ComPtr<IDSE_COLLECTION> tray;
  schema->Reset();
  schema->Skip(4);
  Variant v;
  schema->Next(1, v.put(), nullptr);
  ASSERT_EQ(IdOf(ElementIn(v)), kTrayTable);
  tray = ComPtr<IDSE_COLLECTION>::Retain(static_cast<IDSE_COLLECTION*>(ElementIn(v)));
  EXPECT_EQ(ExpectInterface(tray.get(), IID_IDSE_COLLECTION), static_cast<void*>(tray.get()));

  const IID* never[] = {&IID_IDSE_ELEMENT, &IID_IDSE_EP_ITERATOR, &IID_IEnumVARIANT,
                        &IID_IDSECallback, &IID_IDSE_EP,          &IID_IClassFactory};
  for (const IID* iid : never) {
    ExpectNoInterface(top.get(), *iid);
    ExpectNoInterface(name.get(), *iid);
    ExpectNoInterface(tray.get(), *iid);
    ExpectNoInterface(schema.get(), *iid);
  }
  ExpectNoInterface(top.get(), IID_IDSE_SCALAR);
  ExpectNoInterface(top.get(), IID_IDSE_COLLECTION);
  ExpectNoInterface(name.get(), IID_IDSE_COMPOSITE);
  ExpectNoInterface(tray.get(), IID_IDSE_COMPOSITE);
  EXPECT_EQ(top->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(SchemaTest, ReferencesFollowTheTreeAndElementsOutliveTheSchema) {
  auto schema = Schema();
  ExpectRefCount(schema.get(), 1);
  Variant first;
  schema->Next(1, first.put(), nullptr);
  IDSE_ELEMENT* name = ElementIn(first);
  // One reference held through the top composite, one by the VARIANT.
  ExpectRefCount(name, 2);
  ExpectRefCount(schema.get(), 1);

  IDSE_ELEMENT* parent = static_cast<IDSE_ELEMENT*>(kJunkPointer);
  ASSERT_EQ(name->get_ElementParent(&parent), S_OK);
  EXPECT_EQ(parent, static_cast<IDSE_ELEMENT*>(Top(schema).get()));
  ExpectRefCount(name, 3);  // the reference on the parent reaches it too
  parent->Release();

  // A second schema is a separate tree.
  auto other = Schema();
  EXPECT_NE(Find(other.get(), kName).get(), Find(schema.get(), kName).get());
  other.reset();

  schema.reset();
  ExpectRefCount(name, 1);
  EXPECT_EQ(IdOf(name), kName);
  EXPECT_EQ(module_->CanUnloadNow(), S_FALSE);
  first.Clear();
  EXPECT_EQ(module_->CanUnloadNow(), S_OK);
}

TEST_F(SchemaTest, AddElementRefusesALoop) {
  auto schema = Schema();
  auto top = Top(schema);
  schema->Reset();
  schema->Skip(3);
  Variant v;
  schema->Next(1, v.put(), nullptr);
  ASSERT_EQ(IdOf(ElementIn(v)), kGroup);
  auto* group = static_cast<IDSE_COMPOSITE*>(ElementIn(v));
  EXPECT_EQ(top->AddElement(top.get()), E_INVALIDARG);
  EXPECT_EQ(group->AddElement(top.get()), E_INVALIDARG);
  EXPECT_EQ(top->AddElement(nullptr), E_POINTER);
  // A scalar of the tree may be added elsewhere in it.
  auto name = Find(schema.get(), kName);
  EXPECT_EQ(group->AddElement(name.get()), S_OK);
  EXPECT_EQ(IdOf(Find(Iterator(group).get(), kName).get()), kName);
}

TEST_F(SchemaTest, SetValueOnACompositeLetsEachScalarReport) {
  agents::FaultAgent echo(
      [](const agents::FaultAgent::Request& request, agents::FaultAgent::Replier& reply) {
        if (request.decoded) reply.Send(agents::FaultAgent::Echo(request));
      });
  ASSERT_TRUE(echo.running());
  auto schema = Schema();
  auto top = Top(schema);
  host::DeviceSettings settings;
  settings.address = echo.address();
  settings.timeout = kTimeout;
  settings.retries = 0;
  auto parent = host::SettingsParent::Create(settings);
  ASSERT_EQ(top->SetParent(parent->element()), S_OK);

  host::CompletionCallback callback;
  ASSERT_EQ(top->SetValue(&callback), S_OK);
  // One for each scalar: name, count, date, five in the group, and the
  // column scalars of the tables (three tray, one pair, one late).
  EXPECT_EQ(callback.count(), 13u);
  for (IDSE_ELEMENT* element : callback.completed()) {
    DSE_ELEMENT_TYPE type = DSE_COMPOSITE;
    element->get_ElementType(&type);
    EXPECT_EQ(type, DSE_SCALAR);
  }
  EXPECT_EQ(echo.requests_received(), 0);  // nothing was marked
}

}  // namespace
}  // namespace elements_test
