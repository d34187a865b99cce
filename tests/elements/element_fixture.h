// What the element tests share: a copy of the built module loaded with the
// fixture map files of tests/data/elements/maps beside it (one module
// instance per test), one snmpsimd serving tests/data/elements/printer.snmprec
// for the whole suite, a settings parent naming that agent, and the check
// that every object of the module is gone after each test (the module may
// then be unloaded).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "agents/shared_agent.h"
#include "agents/snmpsim_agent.h"
#include "contract/dse_interfaces.h"
#include "host/com_expect.h"
#include "host/completion_callback.h"
#include "host/settings_parent.h"
#include "host/variant.h"
#include "module/module_fixture.h"
#include "platform/com_ptr.h"

// Skips the test when snmpsimd could not be started (a machine without it,
// the Windows build under Wine).
#define SKIP_WITHOUT_AGENT()                           \
  do {                                                 \
    if (!agent_->running()) {                          \
      GTEST_SKIP() << "snmpsimd: " << agent_->error(); \
    }                                                  \
  } while (false)

namespace elements_test {

using host::Variant;
using platform::ComPtr;

inline std::string DataPath(const std::string& name) {
  return std::string(ORVALINK_SOURCE_DIR) + "/tests/data/elements/" + name;
}

// The recording's name, which is also the community snmpsimd answers.
inline constexpr char kCommunity[] = "printer";
// A composite without children reports this refresh time.
inline constexpr INT kNoChildrenRefreshTime = 100000;
// Short waits: the agent is on loopback.
inline constexpr int32_t kTimeout = 30;  // hundredths of a second

// Element ids of the fixture maps.
enum FixtureId : INT {
  kRoot = 1,
  kName = 2,
  kCount = 3,
  kDate = 4,
  kGroup = 5,
  kTicks = 6,
  kObject = 7,
  kAddress = 8,
  kCounter = 9,
  kGauge = 10,
  kTrayTable = 20,
  kTrayEntry = 21,
  kTrayName = 22,
  kTrayLevel = 23,
  kTrayNote = 24,  // a column the recording does not hold
  kPairTable = 30,
  kPairEntry = 31,
  kPairLevel = 32,
  kLateTable = 40,
  kLateEntry = 41,
  kLateLevel = 42,
  kBareTable = 50,
  kEmptyGroup = 60,
};

class ElementTest : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { agent_.Stop(); }

  void SetUp() override { ASSERT_TRUE(module_.loaded()) << module_.error(); }
  void TearDown() override {
    // Every object the test made went with its last reference.
    if (module_.loaded()) {
      EXPECT_EQ(module_->CanUnloadNow(), S_OK);
    }
  }

  // The iterator of a new element tree from a new provider object.
  ComPtr<IDSE_EP_ITERATOR> Schema() { return module_.Schema(); }

  // A new object of the element class (served once a provider class object
  // was handed out).
  ComPtr<IDSE_ELEMENT> NewStandalone() {
    ComPtr<IDSE_EP> provider;
    EXPECT_EQ(module_->CreateProvider(provider.put()), S_OK);
    ComPtr<IDSE_ELEMENT> element;
    EXPECT_EQ(module_->CreateElement(element.put()), S_OK);
    return element;
  }

  // The top composite of a schema iterator.
  static ComPtr<IDSE_COMPOSITE> Top(const ComPtr<IDSE_EP_ITERATOR>& schema) {
    return schema.As<IDSE_COMPOSITE>(IID_IUnknown);
  }

  // A settings parent naming the fixture's agent, with the fixture's
  // community and short timeouts unless told otherwise.
  static ComPtr<host::SettingsParent> Parent(bool withCommunity = true) {
    host::DeviceSettings settings;
    settings.address = agent_->address();
    if (withCommunity) {
      settings.readCommunity = kCommunity;
      settings.writeCommunity = kCommunity;
    }
    settings.timeout = kTimeout;
    settings.retries = 0;
    return host::SettingsParent::Create(settings);
  }

  // The scalar FindElement(id) finds below an iterator.
  static ComPtr<IDSE_SCALAR> Find(IDSE_EP_ITERATOR* iterator, INT id) {
    ComPtr<IDSE_ELEMENT> element;
    EXPECT_EQ(iterator->FindElement(id, element.put()), S_OK) << "id " << id;
    return ComPtr<IDSE_SCALAR>::Adopt(static_cast<IDSE_SCALAR*>(element.detach()));
  }

  static Variant ValueOf(IDSE_SCALAR* scalar) {
    Variant value;
    EXPECT_EQ(scalar->get_ElementValue(value.get()), S_OK);
    return value;
  }

  static inline agents::SharedAgent<agents::SnmpsimAgent> agent_{
      [] { return agents::SnmpsimAgent::FromFile(kCommunity, DataPath("printer.snmprec")); }};
  module_test::LoadedModule module_{DataPath("maps")};
};

// The element a VT_UNKNOWN from Next holds (the VARIANT keeps its reference).
inline IDSE_ELEMENT* ElementIn(const Variant& value) {
  return value.vt() == VT_UNKNOWN ? static_cast<IDSE_ELEMENT*>(value.AsUnknown()) : nullptr;
}

inline INT IdOf(IDSE_ELEMENT* element) {
  INT id = -1;
  if (element != nullptr) {
    EXPECT_EQ(element->get_ElementId(&id), S_OK);
  }
  return id;
}

// The collection with the given id among the children of the schema's top
// element, with one reference; empty, with a failure, when there is none.
// The iterator is left past that child.
inline ComPtr<IDSE_COLLECTION> TopCollection(IDSE_EP_ITERATOR* schema, INT id) {
  schema->Reset();
  for (Variant v; schema->Next(1, v.put(), nullptr) == S_OK && !v.empty();) {
    if (IdOf(ElementIn(v)) == id) {
      return ComPtr<IDSE_COLLECTION>::Retain(static_cast<IDSE_COLLECTION*>(ElementIn(v)));
    }
  }
  ADD_FAILURE() << "no collection " << id;
  return ComPtr<IDSE_COLLECTION>();
}

// A composite's own iterator.
inline ComPtr<IDSE_EP_ITERATOR> Iterator(IDSE_COMPOSITE* composite) {
  ComPtr<IDSE_EP_ITERATOR> iterator;
  EXPECT_EQ(composite->get_ElementIterator(iterator.put()), S_OK);
  return iterator;
}

// The ids of the elements Next hands out until the first VT_EMPTY.
inline std::vector<INT> NextIds(IEnumVARIANT* iterator, size_t limit = 64) {
  std::vector<INT> ids;
  for (size_t i = 0; i < limit; ++i) {
    Variant value;
    EXPECT_EQ(iterator->Next(1, value.put(), nullptr), S_OK);
    if (value.empty()) break;
    ids.push_back(IdOf(ElementIn(value)));
  }
  return ids;
}

}  // namespace elements_test
