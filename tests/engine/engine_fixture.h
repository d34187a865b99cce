// What the engine's black-box tests share: the fixture folders, an engine
// started on the fixture map files, reading value lists, and a completion
// target that counts its calls.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "agents/fault_agent.h"
#include "agents/shared_agent.h"
#include "agents/snmpsim_agent.h"
#include "contract/dse_interfaces.h"
#include "engine/provider_engine.h"
#include "platform/com_object.h"
#include "snmp/ansi_text.h"
#include "snmp/value_list.h"

namespace engine_test {

using orvalink::ProviderEngine;

inline std::string DataPath(const std::string& name) {
  return std::string(ORVALINK_SOURCE_DIR) + "/tests/data/engine/" + name;
}

// Waits for agents on loopback, with room for a loaded machine running the
// tests in parallel (snmpsimd is slow to answer under load).
constexpr int32_t kTimeout = 200;  // hundredths of a second
constexpr int32_t kRetries = 1;

// An engine started on tests/data/engine/maps, stopped and destroyed at the
// end of the test.
class StartedEngine {
 public:
  StartedEngine() { result_ = engine_.Initialise(DataPath("maps").c_str()); }
  ~StartedEngine() { engine_.Shutdown(); }
  HRESULT result() const { return result_; }
  ProviderEngine* operator->() { return &engine_; }
  ProviderEngine& get() { return engine_; }

 private:
  ProviderEngine engine_;
  HRESULT result_ = E_FAIL;
};

// A test with an engine started on the fixture maps and one snmpsimd serving
// tests/data/engine/<kRecording>.snmprec, shared by the tests of the suite.
template <const char* kRecording>
class RecordingTest : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { agent_.Stop(); }
  void SetUp() override {
    if (!agent_->running()) GTEST_SKIP() << agent_->error();
    ASSERT_EQ(engine_.result(), S_OK);
  }

  static inline agents::SharedAgent<agents::SnmpsimAgent> agent_{[] {
    return agents::SnmpsimAgent::FromFile(kRecording,
                                          DataPath(std::string(kRecording) + ".snmprec"));
  }};
  StartedEngine engine_;
};

// The VT_I4 values of a list; a record of any other type shows as INT32_MIN.
inline std::vector<int32_t> IntegersOf(const orvalink::ValueList& list) {
  std::vector<int32_t> out;
  for (const orvalink::ValueRecord& record : list) {
    out.push_back(V_VT(&record.value) == VT_I4 ? V_I4(&record.value) : INT32_MIN);
  }
  return out;
}

inline std::vector<std::vector<int32_t>> IntegersOf(const orvalink::ValueLists& lists) {
  std::vector<std::vector<int32_t>> out;
  for (const orvalink::ValueList& list : lists) out.push_back(IntegersOf(list));
  return out;
}

// The UTF-16 text of a VT_BSTR record; "<not text>" otherwise.
inline orvalink::OleString TextOf(const orvalink::ValueRecord& record) {
  if (V_VT(&record.value) != VT_BSTR) return OLESTR("<not text>");
  BSTR text = V_BSTR(&record.value);
  return text ? orvalink::OleString(text, SysStringLen(text)) : orvalink::OleString();
}

inline orvalink::ValueRecord IntegerRecord(int32_t value, bool marked) {
  orvalink::ValueRecord record;
  V_VT(&record.value) = VT_I4;
  V_I4(&record.value) = value;
  record.modified = marked ? 1 : 0;
  return record;
}

inline orvalink::ValueRecord TextRecord(const OLECHAR* text, bool marked) {
  orvalink::ValueRecord record;
  V_VT(&record.value) = VT_BSTR;
  V_BSTR(&record.value) = SysAllocString(text);
  record.modified = marked ? 1 : 0;
  return record;
}

// A completion target for queued requests: counts Complete calls and notes
// its tag in a shared order list.
class CountingCallback
    : public platform::ComObject<platform::DeclaredObject,
                                 platform::Exposes<IDSECallback, IID_IDSECallback>> {
 public:
  explicit CountingCallback(int tag = 0, std::vector<int>* order = nullptr,
                            std::mutex* orderLock = nullptr)
      : tag_(tag), order_(order), orderLock_(orderLock) {}

  HRESULT STDMETHODCALLTYPE Complete(IDSE_ELEMENT* completing) override {
    if (completing != nullptr) ++nonNullArguments;
    if (order_ != nullptr) {
      std::lock_guard<std::mutex> hold(*orderLock_);
      order_->push_back(tag_);
    }
    ++calls;
    return S_OK;
  }

  std::atomic<int> calls{0};
  std::atomic<int> nonNullArguments{0};

 private:
  int tag_;
  std::vector<int>* order_;
  std::mutex* orderLock_;
};

// A fault agent that never answers.
inline agents::FaultAgent::Script Silent() {
  return [](const agents::FaultAgent::Request&, agents::FaultAgent::Replier&) {};
}

}  // namespace engine_test
