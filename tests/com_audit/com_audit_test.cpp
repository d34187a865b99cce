// The COM surface as a careless host uses it, through the loaded module (its
// copy with tests/data/elements/maps beside it): values put that carry no
// number, and elements handed to the module whose reported type names an
// interface they do not have. Neither may reach the device as a value or
// crash the host.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "agents/fault_agent.h"
#include "elements/element_fixture.h"
#include "snmp_client/pdu.h"

namespace com_audit_test {
namespace {

using elements_test::ElementTest;
using elements_test::kTimeout;
using host::ComPtr;
using host::Variant;
namespace id = elements_test;

// A fault agent that answers every request with its own bindings and keeps
// the integer value of each SetRequest it received.
class EchoAgent {
 public:
  EchoAgent()
      : agent_([this](const agents::FaultAgent::Request& request,
                      agents::FaultAgent::Replier& reply) {
          if (!request.decoded) return;
          if (request.message.pdu.get_type() == snmp_client::kPduSetRequest) Keep(request);
          reply.Send(agents::FaultAgent::Echo(request));
        }) {}
  agents::FaultAgent& agent() { return agent_; }

  std::vector<long> Sets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sets_;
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
  }

  mutable std::mutex mutex_;
  std::vector<long> sets_;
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
    auto schema = Schema();
    auto parent = EchoParent(echo);
    auto count = Find(schema.get(), id::kCount);
    ASSERT_EQ(count->SetParent(parent->element()), S_OK);

    VARIANT value;
    V_VT(&value) = c.vt;
    V_I4(&value) = kStale;
    if (c.vt == VT_UNKNOWN) V_UNKNOWN(&value) = &held;
    if (c.vt == (VT_BYREF | VT_I4)) V_I4REF(&value) = &local;
    ASSERT_EQ(count->put_ElementValue(&value), S_OK);

    const size_t before = echo.Sets().size();
    host::CompletionCallback callback;
    EXPECT_EQ(count->SetValue(&callback), S_OK);
    EXPECT_EQ(callback.count(), 1u);
    EXPECT_EQ(echo.Sets().size(), before + (c.sent ? 1 : 0));
    DSE_ELEMENT_STATE state = DSE_ELEMENT_NO_ERROR;
    EXPECT_EQ(count->get_ElementState(&state), S_OK);
    EXPECT_EQ(state, c.sent ? DSE_ELEMENT_NO_ERROR : DSE_ELEMENT_OP_TRANSPORT_ERROR);
  }
  EXPECT_EQ(echo.Sets(), std::vector<long>{kStale});
  EXPECT_EQ(held.references(), 0);  // the copy put was released with its tree
}

// A host element that reports DSE_SCALAR and is IDSE_ELEMENT only, as the
// standalone element is; it holds the settings id of the device address.
class ElementOnly final : public IDSE_ELEMENT {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDSE_ELEMENT)) {
      return E_NOINTERFACE;
    }
    *ppv = static_cast<IDSE_ELEMENT*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }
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

  LONG references() const { return references_; }

 private:
  LONG references_ = 0;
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
}

}  // namespace
}  // namespace com_audit_test
