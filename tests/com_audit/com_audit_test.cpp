// The COM surface as a careless host uses it, through the loaded module (its
// copy with tests/data/elements/maps beside it): values put that carry no
// number, numbers put in every VARIANT type, and elements handed to the
// module whose reported type names an interface they do not have. None may
// reach the device as another value or crash the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "agents/fault_agent.h"
#include "elements/element_fixture.h"
#include "platform/com_object.h"
#include "snmp_client/pdu.h"
#include "snmp_client/syntax.h"

namespace com_audit_test {
namespace {

using elements_test::ElementTest;
using elements_test::kTimeout;
using host::Variant;
using platform::ComPtr;
namespace id = elements_test;

// A fault agent that answers every request with its own bindings and keeps
// the integer value and the tag of each SetRequest it received.
class EchoAgent {
 public:
  EchoAgent()
      : agent_(
            [this](const agents::FaultAgent::Request& request, agents::FaultAgent::Replier& reply) {
              if (!request.decoded) return;
              if (request.message.pdu.get_type() == snmp_client::kPduSetRequest) Keep(request);
              reply.Send(agents::FaultAgent::Echo(request));
            }) {}
  agents::FaultAgent& agent() { return agent_; }

  std::vector<long> Sets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sets_;
  }
  std::vector<uint32_t> Tags() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tags_;
  }

 private:
  // On the agent's thread.
  void Keep(const agents::FaultAgent::Request& request) {
    snmp_client::Vb vb;
    request.message.pdu.get_vb(vb, 0);
    long value = 0;
    vb.get_value(value);
    std::lock_guard<std::mutex> lock(mutex_);
    sets_.push_back(value);
    tags_.push_back(vb.get_syntax());
  }

  mutable std::mutex mutex_;
  std::vector<long> sets_;
  std::vector<uint32_t> tags_;
  agents::FaultAgent agent_;  // last: its thread stops before the rest goes
};

class ComAuditTest : public ElementTest {
 protected:
  ComPtr<host::SettingsParent> EchoParent(EchoAgent& echo) {
    host::DeviceSettings settings;
    settings.address = echo.agent().address();
    settings.timeout = kTimeout;
    settings.retries = 0;
    return host::SettingsParent::Create(settings);
  }

  // Puts *value into the count element of a new tree on echo's device and
  // writes it: one Complete, and one set sent with the state it leaves when
  // sent says so, none and the state of a refused value otherwise.
  void PutAndSet(VARIANT* value, EchoAgent& echo, bool sent) {
    auto schema = Schema();
    auto parent = EchoParent(echo);
    auto count = Find(schema.get(), id::kCount);
    ASSERT_EQ(count->SetParent(parent->element()), S_OK);
    ASSERT_EQ(count->put_ElementValue(value), S_OK);
    Variant stored;
    ASSERT_EQ(count->get_ElementValue(stored.get()), S_OK);
    EXPECT_EQ(stored.vt(), V_VT(value)) << "the put is stored either way";

    const size_t before = echo.Sets().size();
    host::CompletionCallback callback;
    EXPECT_EQ(count->SetValue(&callback), S_OK);
    EXPECT_EQ(callback.count(), 1u);
    EXPECT_EQ(echo.Sets().size(), before + (sent ? 1 : 0));
    DSE_ELEMENT_STATE state = DSE_ELEMENT_NO_ERROR;
    EXPECT_EQ(count->get_ElementState(&state), S_OK);
    EXPECT_EQ(state, sent ? DSE_ELEMENT_NO_ERROR : DSE_ELEMENT_OP_TRANSPORT_ERROR);
  }
};

// A VARIANT's value bytes hold a number only for the numeric types: the
// module writes no address and no stale memory to the device as an INTEGER.
TEST_F(ComAuditTest, APutValueThatHoldsNoNumberIsRefusedNotSent) {
  EchoAgent echo;
  ASSERT_TRUE(echo.agent().running());
  host::CompletionCallback held;  // an interface a host might put by mistake
  LONG local = 7;
  constexpr LONG kStale = 0x5EC2E7;  // what a VARIANT's value bytes held before

  struct Case {
    const char* what;
    VARTYPE vt;
    bool sent;
  } const cases[] = {
      {"an integer", VT_I4, true},
      {"an interface", VT_UNKNOWN, false},
      {"a reference to an integer", VT_BYREF | VT_I4, false},
      {"VT_EMPTY over stale bytes", VT_EMPTY, false},
      {"VT_NULL over stale bytes", VT_NULL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VARIANT value;
    V_VT(&value) = c.vt;
    V_I4(&value) = kStale;
    if (c.vt == VT_UNKNOWN) V_UNKNOWN(&value) = &held;
    if (c.vt == (VT_BYREF | VT_I4)) V_I4REF(&value) = &local;
    PutAndSet(&value, echo, c.sent);
  }
  EXPECT_EQ(echo.Sets(), std::vector<long>{kStale});
  EXPECT_EQ(held.references(), 0);  // the copy put was released with its tree
}

// A VARIANT of the given type whose value bytes are filled by fill.
template <class Fill>
VARIANT Make(VARTYPE vt, Fill fill) {
  VARIANT v;
  std::memset(&v, 0, sizeof v);
  fill(&v);
  V_VT(&v) = vt;
  return v;
}

// A VT_DECIMAL of magnitude/10^scale: the DECIMAL fills the VARIANT from
// byte 2 on, as on Windows.
VARIANT Decimal(uint64_t magnitude, uint8_t scale, bool negative) {
  return Make(VT_DECIMAL, [&](VARIANT* v) {
    auto* bytes = reinterpret_cast<unsigned char*>(v);
    bytes[2] = scale;
    bytes[3] = negative ? 0x80 : 0;
    std::memcpy(bytes + 8, &magnitude, sizeof magnitude);
  });
}

// Numbers go out as the INTEGER they hold by value, whatever the type they
// come in; a fraction, a value beyond 32 signed bits and a type that holds no
// number to send are refused at SetValue: nothing sent, one Complete, the
// state a refused value gives. The put itself is stored either way.
TEST_F(ComAuditTest, NumbersAreSetByValueOrNotAtAll) {
  EchoAgent echo;
  ASSERT_TRUE(echo.agent().running());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double referenced = 5.0;
  struct Case {
    const char* what;
    VARIANT value;
    std::optional<long> sent;  // the INTEGER on the wire; nothing: not sent
  } const cases[] = {
      {"VT_I4 -2", Make(VT_I4, [](VARIANT* v) { V_I4(v) = -2; }), -2},
      {"VT_I2 -2 (once 65534)", Make(VT_I2, [](VARIANT* v) { V_I2(v) = -2; }), -2},
      {"VT_I1 -128", Make(VT_I1, [](VARIANT* v) { V_I1(v) = static_cast<CHAR>(-128); }), -128},
      {"VT_UI1 200", Make(VT_UI1, [](VARIANT* v) { V_UI1(v) = 200; }), 200},
      {"VT_UI2 65535", Make(VT_UI2, [](VARIANT* v) { V_UI2(v) = 65535; }), 65535},
      {"VT_UI4 7", Make(VT_UI4, [](VARIANT* v) { V_UI4(v) = 7; }), 7},
      {"VT_UI4 4000000000", Make(VT_UI4, [](VARIANT* v) { V_UI4(v) = 4000000000u; }), std::nullopt},
      {"VT_INT -5", Make(VT_INT, [](VARIANT* v) { V_INT(v) = -5; }), -5},
      {"VT_UINT 5", Make(VT_UINT, [](VARIANT* v) { V_UINT(v) = 5; }), 5},
      {"VT_I8 -2147483648", Make(VT_I8, [](VARIANT* v) { V_I8(v) = INT32_MIN; }), INT32_MIN},
      {"VT_I8 2147483648", Make(VT_I8, [](VARIANT* v) { V_I8(v) = 2147483648LL; }), std::nullopt},
      {"VT_UI8 9", Make(VT_UI8, [](VARIANT* v) { V_UI8(v) = 9; }), 9},
      {"VT_R8 5.0 (once 0)", Make(VT_R8, [](VARIANT* v) { V_R8(v) = 5.0; }), 5},
      {"VT_R8 -0.0", Make(VT_R8, [](VARIANT* v) { V_R8(v) = -0.0; }), 0},
      {"VT_R8 5.5", Make(VT_R8, [](VARIANT* v) { V_R8(v) = 5.5; }), std::nullopt},
      {"VT_R8 1e10", Make(VT_R8, [](VARIANT* v) { V_R8(v) = 1e10; }), std::nullopt},
      {"VT_R8 NaN", Make(VT_R8, [&](VARIANT* v) { V_R8(v) = nan; }), std::nullopt},
      {"VT_R4 -3.0", Make(VT_R4, [](VARIANT* v) { V_R4(v) = -3.0f; }), -3},
      {"VT_CY 12.0000", Make(VT_CY, [](VARIANT* v) { V_CY(v).int64 = 120000; }), 12},
      {"VT_CY 12.5000", Make(VT_CY, [](VARIANT* v) { V_CY(v).int64 = 125000; }), std::nullopt},
      {"VT_DECIMAL 42.00", Decimal(4200, 2, false), 42},
      {"VT_DECIMAL -7", Decimal(7, 0, true), -7},
      {"VT_DECIMAL 42.5", Decimal(425, 1, false), std::nullopt},
      {"VT_DECIMAL 3000000000", Decimal(3000000000u, 0, false), std::nullopt},
      {"VT_BOOL TRUE (once 65535)", Make(VT_BOOL, [](VARIANT* v) { V_BOOL(v) = VARIANT_TRUE; }),
       std::nullopt},
      {"VT_DATE", Make(VT_DATE, [](VARIANT* v) { V_DATE(v) = 38778.5; }), std::nullopt},
      {"VT_ERROR", Make(VT_ERROR, [](VARIANT* v) { V_ERROR(v) = 7; }), std::nullopt},
      {"VT_R8 by reference", Make(VT_R8 | VT_BYREF, [&](VARIANT* v) { V_BYREF(v) = &referenced; }),
       std::nullopt},
  };
  std::vector<long> sent;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VARIANT value = c.value;
    PutAndSet(&value, echo, c.sent.has_value());
    if (c.sent) sent.push_back(*c.sent);
  }
  EXPECT_EQ(echo.Sets(), sent);
  EXPECT_EQ(echo.Tags(), std::vector<uint32_t>(sent.size(), snmp_client::kSyntaxInteger));
}

// A host element that reports DSE_SCALAR and is IDSE_ELEMENT only, as the
// standalone element is; it holds the settings id of the device address.
class ElementOnly final
    : public platform::ComObject<platform::DeclaredObject,
                                 platform::Exposes<IDSE_ELEMENT, IID_IDSE_ELEMENT>> {
 public:
  HRESULT STDMETHODCALLTYPE SetParent(IDSE_ELEMENT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetValue(IDSECallback*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetValue(IDSECallback*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Abort() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_ElementParent(IDSE_ELEMENT** p) override {
    *p = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ElementType(DSE_ELEMENT_TYPE* t) override {
    *t = DSE_SCALAR;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ElementId(INT* i) override {
    *i = kSettingDeviceAddressId;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ElementId(INT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_RefreshTime(INT* t) override { return *t = 0, S_OK; }
  HRESULT STDMETHODCALLTYPE get_ElementTimeout(INT* t) override { return *t = 0, S_OK; }
  HRESULT STDMETHODCALLTYPE put_ElementTimeout(INT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_ElementState(DSE_ELEMENT_STATE* s) override {
    *s = DSE_ELEMENT_NO_ERROR;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ElementCollectionID(INT* i) override { return *i = -1, E_FAIL; }

  // The identifiers asked for that name none of the contract's interfaces:
  // a host's object is never asked for what only the module knows.
  int strangeQueries = 0;

 private:
  HRESULT QueryUnlisted(REFIID riid, void**) noexcept override {
    const IID* known[] = {&IID_IDSECallback,     &IID_IDSE_EP_ITERATOR, &IID_IDSE_SCALAR,
                          &IID_IDSE_COLLECTION,  &IID_IDSE_COMPOSITE,   &IID_IDSE_EP,
                          &IID_IDSE_ELEMENT_INFO};
    if (std::none_of(std::begin(known), std::end(known),
                     [&](const IID* iid) { return IsEqualIID(riid, *iid); })) {
      ++strangeQueries;
    }
    return E_NOINTERFACE;
  }
};

// The type an element reports says what it stands for, not which interfaces
// it has: the module asks an element of other origin by QueryInterface
// before calling a method of IDSE_SCALAR, IDSE_COMPOSITE or IDSE_COLLECTION.
TEST_F(ComAuditTest, AnElementIsAskedForTheInterfaceItsTypeNames) {
  auto schema = Schema();
  auto name = Find(schema.get(), id::kName);
  ComPtr<IDSE_ELEMENT> group;  // the DSE_SNMPElement object of a group's id
  ASSERT_EQ(module_->CreateElement(group.put()), S_OK);
  ASSERT_EQ(group->put_ElementId(id::kGroup), S_OK);

  // As the settings parent: a group, but none that names a device.
  EXPECT_EQ(name->SetParent(group.get()), E_FAIL);
  host::CompletionCallback callback;
  EXPECT_EQ(name->GetValue(&callback), S_OK);
  EXPECT_EQ(callback.count(), 1u);
  EXPECT_EQ(name->SetParent(nullptr), E_FAIL);

  // As a child: searched through the group it hands out, which holds no
  // element of that id; the tree's own elements are still found.
  auto top = Top(schema);
  ASSERT_EQ(top->AddElement(group.get()), S_OK);
  IDSE_ELEMENT* found = static_cast<IDSE_ELEMENT*>(host::kJunkPointer);
  EXPECT_EQ(schema->FindElement(4242, &found), S_FALSE);
  EXPECT_EQ(found, nullptr);
  EXPECT_TRUE(Find(schema.get(), id::kTicks));

  // As the element a settings parent finds for the device address: no
  // scalar value to read, so the address stays as it was.
  ElementOnly address;
  auto parent = host::SettingsParent::Create();
  ASSERT_EQ(parent->AddElement(&address), S_OK);
  EXPECT_EQ(name->SetParent(parent->element()), S_OK);
  EXPECT_EQ(name->SetParent(nullptr), E_FAIL);
  parent.reset();
  EXPECT_EQ(address.references(), 0);
  EXPECT_EQ(address.strangeQueries, 0);
}

}  // namespace
}  // namespace com_audit_test
