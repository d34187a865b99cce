// One whole read of the job fixture (tests/data/robustness/maps: a root and
// one table of one column) through a loaded module, for the robustness
// tests that drive the module against a device: the schema is given the
// device settings and read with one GetValue on its top, and the table, the
// top's first child, is kept with the top's state. Used on the test's
// thread.
#pragma once

#include <gtest/gtest.h>

#include "contract/dse_interfaces.h"
#include "host/completion_callback.h"
#include "host/settings_parent.h"
#include "module/module_fixture.h"
#include "platform/com_ptr.h"

namespace robustness {

inline constexpr char kJobMaps[] = ORVALINK_SOURCE_DIR "/tests/data/robustness/maps";
inline constexpr INT kJobTableId = 10;
inline constexpr INT kJobStateId = 12;  // the table's one column

struct JobTableRead {
  platform::ComPtr<host::SettingsParent> parent;
  platform::ComPtr<IDSE_EP_ITERATOR> schema;
  DSE_ELEMENT_STATE topState = DSE_ELEMENT_OP_IN_PROGRESS;
  platform::ComPtr<IDSE_COLLECTION> table;  // empty, with a failure reported, when not found
  INT rows = -1;
};

// Reads a new schema of module whole with settings. Failures are reported
// where they happen; the fields then stay as they are.
inline void ReadJobTable(const module_test::LoadedModule& module,
                         const host::DeviceSettings& settings, JobTableRead* read) {
  read->parent = host::SettingsParent::Create(settings);
  ASSERT_TRUE(read->parent);
  read->schema = module.Schema();
  ASSERT_TRUE(read->schema);
  platform::ComPtr<IDSE_COMPOSITE> top = read->schema.As<IDSE_COMPOSITE>(IID_IDSE_COMPOSITE);
  ASSERT_TRUE(top);
  ASSERT_EQ(top->SetParent(read->parent->element()), S_OK);
  host::CompletionCallback callback;
  ASSERT_EQ(top->GetValue(&callback), S_OK);
  EXPECT_EQ(callback.count(), 1u);
  EXPECT_EQ(top->get_ElementState(&read->topState), S_OK);

  ASSERT_EQ(read->schema->Reset(), S_OK);
  VARIANT item;
  VariantInit(&item);
  ASSERT_EQ(read->schema->Next(1, &item, nullptr), S_OK);
  ASSERT_EQ(V_VT(&item), VT_UNKNOWN);
  platform::ComPtr<IUnknown> child = platform::ComPtr<IUnknown>::Adopt(V_UNKNOWN(&item));
  read->table = child.As<IDSE_COLLECTION>(IID_IDSE_COLLECTION);
  ASSERT_TRUE(read->table);
  INT id = 0;
  EXPECT_EQ(read->table->get_ElementId(&id), S_OK);
  EXPECT_EQ(id, kJobTableId);
  EXPECT_EQ(read->table->get_ElementRowCount(&read->rows), S_OK);
}

}  // namespace robustness
