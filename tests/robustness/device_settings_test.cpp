// Device settings at the ends of their range, as a host may give them,
// through the loaded module (tests/data/robustness/maps) against snmpsimd
// serving tests/data/robustness/jobs.snmprec: every value of the settings'
// type is a read that works or fails cleanly.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "agents/snmpsim_agent.h"
#include "com/dse_interfaces.h"
#include "host/com_ptr.h"
#include "host/completion_callback.h"
#include "host/settings_parent.h"
#include "module/module_fixture.h"

namespace {

using host::ComPtr;

// The table of the fixture maps and the rows the recording holds.
constexpr INT kJobTableId = 10;
constexpr INT kJobRows = 2;

TEST(DeviceSettings, TheLargestRetryCountReadsAnAnsweringDevice) {
  auto agent = agents::SnmpsimAgent::FromFile(
      "jobs", ORVALINK_SOURCE_DIR "/tests/data/robustness/jobs.snmprec");
  if (!agent->running()) GTEST_SKIP() << "snmpsimd: " << agent->error();
  module_test::LoadedModule module(ORVALINK_SOURCE_DIR "/tests/data/robustness/maps");
  ASSERT_TRUE(module.loaded()) << module.error();
  ComPtr<host::SettingsParent> parent = host::SettingsParent::Create(
      {.address = agent->address(), .readCommunity = "jobs", .timeout = 200, .retries = INT32_MAX});
  ASSERT_TRUE(parent);
  ComPtr<IDSE_EP_ITERATOR> schema = module.Schema();
  ASSERT_TRUE(schema);
  ComPtr<IDSE_COMPOSITE> top = schema.As<IDSE_COMPOSITE>(IID_IDSE_COMPOSITE);
  ASSERT_TRUE(top);
  ASSERT_EQ(top->SetParent(parent->element()), S_OK);
  host::CompletionCallback callback;
  ASSERT_EQ(top->GetValue(&callback), S_OK);
  DSE_ELEMENT_STATE state = DSE_ELEMENT_OP_IN_PROGRESS;
  EXPECT_EQ(top->get_ElementState(&state), S_OK);
  EXPECT_EQ(state, DSE_ELEMENT_NO_ERROR);

  ASSERT_EQ(schema->Reset(), S_OK);
  VARIANT item;
  VariantInit(&item);
  ASSERT_EQ(schema->Next(1, &item, nullptr), S_OK);
  ASSERT_EQ(V_VT(&item), VT_UNKNOWN);
  ComPtr<IUnknown> child = ComPtr<IUnknown>::Adopt(V_UNKNOWN(&item));
  ComPtr<IDSE_COLLECTION> table = child.As<IDSE_COLLECTION>(IID_IDSE_COLLECTION);
  ASSERT_TRUE(table);
  INT id = 0, rows = 0;
  EXPECT_EQ(table->get_ElementId(&id), S_OK);
  EXPECT_EQ(id, kJobTableId);
  EXPECT_EQ(table->get_ElementRowCount(&rows), S_OK);
  EXPECT_EQ(rows, kJobRows);
}

}  // namespace
