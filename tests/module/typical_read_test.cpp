// The host's typical read, end to end through the loaded module with the
// default map files, against snmpsimd serving the demo printer
// (tests/data/demo/harbor.snmprec, community "harbor"): schema, SetParent
// with a settings parent, one GetValue on the top composite, values found by
// id and tables walked by rows; afterwards nothing of the module is left.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "agents/shared_agent.h"
#include "agents/snmpsim_agent.h"
#include "host/com_expect.h"
#include "host/completion_callback.h"
#include "host/settings_parent.h"
#include "host/variant.h"
#include "module/module_fixture.h"
#include "platform/com_ptr.h"

namespace module_test {
namespace {

using host::Variant;
using platform::ComPtr;

// Ids of the default map files.
constexpr INT kSystemGroupId = 700;
constexpr INT kSysNameId = 705;
constexpr INT kSysServicesId = 707;
constexpr INT kHrSystemDateId = 802;
constexpr INT kHrStorageTableId = 900;
constexpr INT kHrDeviceTableId = 1000;

class TypicalRead : public testing::Test {
 protected:
  static void TearDownTestSuite() { agent_.Stop(); }

  void SetUp() override {
    if (!agent_->running()) GTEST_SKIP() << "snmpsimd: " << agent_->error();
    ASSERT_TRUE(module_.loaded()) << module_.error();
  }

  // The value of the scalar with id, read through the schema.
  Variant ValueOf(IDSE_EP_ITERATOR* schema, INT id) {
    ComPtr<IDSE_ELEMENT> element;
    EXPECT_EQ(schema->FindElement(id, element.put()), S_OK) << id;
    Variant value;
    if (element) {
      EXPECT_EQ(static_cast<IDSE_SCALAR*>(element.get())->get_ElementValue(value.get()), S_OK);
    }
    return value;
  }

  static inline agents::SharedAgent<agents::SnmpsimAgent> agent_{[] {
    return agents::SnmpsimAgent::FromFile("harbor",
                                          ORVALINK_SOURCE_DIR "/tests/data/demo/harbor.snmprec");
  }};
  LoadedModule module_{DefaultMapFolder()};
};

// The top-level child of schema with id, as the primary interface Next gave.
ComPtr<IUnknown> TopLevelChild(IDSE_EP_ITERATOR* schema, INT id) {
  EXPECT_EQ(schema->Reset(), S_OK);
  for (;;) {
    VARIANT item;
    VariantInit(&item);
    EXPECT_EQ(schema->Next(1, &item, nullptr), S_OK);
    if (V_VT(&item) != VT_UNKNOWN) return nullptr;
    ComPtr<IUnknown> child = ComPtr<IUnknown>::Adopt(V_UNKNOWN(&item));
    INT childId = 0;
    static_cast<IDSE_ELEMENT*>(static_cast<void*>(child.get()))->get_ElementId(&childId);
    if (childId == id) return child;
  }
}

// OLE Automation date of a calendar day: days since 1899-12-30.
double OleDay(int year, unsigned month, unsigned day) {
  using namespace std::chrono;
  return (sys_days(year_month_day(std::chrono::year(year), std::chrono::month(month),
                                  std::chrono::day(day))) -
          sys_days(1899y / December / 30))
      .count();
}

TEST_F(TypicalRead, OneGetValueOnTheTopReadsTheWholePrinter) {
  ComPtr<host::SettingsParent> parent =
      host::SettingsParent::Create({.address = agent_->address()});
  ASSERT_TRUE(parent);
  {
    ComPtr<IDSE_EP_ITERATOR> schema = module_.Schema();
    ASSERT_TRUE(schema);
    ComPtr<IDSE_COMPOSITE> top = schema.As<IDSE_COMPOSITE>(IID_IDSE_COMPOSITE);
    ASSERT_TRUE(top);

    // SetParent adds the four missing settings elements, once.
    ASSERT_EQ(top->SetParent(parent->element()), S_OK);
    EXPECT_EQ(parent->ChildCount(), 5u);
    ASSERT_EQ(top->SetParent(parent->element()), S_OK);
    EXPECT_EQ(parent->ChildCount(), 5u);
    // The host's settings are read at every GetValue.
    ASSERT_TRUE(parent->WriteSetting(kSettingTimeoutId, Variant(100)));
    ASSERT_TRUE(parent->WriteSetting(kSettingRetriesId, Variant(1)));

    // One completion, for the top itself, before GetValue returns.
    host::CompletionCallback callback;
    ASSERT_EQ(top->GetValue(&callback), S_OK);
    ASSERT_EQ(callback.count(), 1u);
    EXPECT_EQ(callback.last(), static_cast<IDSE_ELEMENT*>(top.get()));
    EXPECT_EQ(callback.references(), 0);
    DSE_ELEMENT_STATE state = DSE_ELEMENT_OP_IN_PROGRESS;
    EXPECT_EQ(top->get_ElementState(&state), S_OK);
    EXPECT_EQ(state, DSE_ELEMENT_NO_ERROR);

    EXPECT_EQ(ValueOf(schema.get(), kSysNameId).AsText(), "demo-printer");
    Variant services = ValueOf(schema.get(), kSysServicesId);
    ASSERT_EQ(services.vt(), VT_I4);
    EXPECT_EQ(V_I4(services.get()), 72);
    // hrSystemDate 2026-12-18 10:30:15.0 +01:00, a DateAndTime, reads as a date.
    Variant date = ValueOf(schema.get(), kHrSystemDateId);
    ASSERT_EQ(date.vt(), VT_DATE);
    EXPECT_EQ(std::floor(V_DATE(date.get())), OleDay(2026, 12, 18));
    IDSE_ELEMENT* group = reinterpret_cast<IDSE_ELEMENT*>(host::kJunkPointer);
    EXPECT_EQ(schema->FindElement(kSystemGroupId, &group), S_FALSE);  // scalars only
    EXPECT_EQ(group, nullptr);

    // Tables: their rows as of this read.
    struct Case {
      INT id;
      INT rows;
      INT hasIndex1051;
    } const tables[] = {
        {kHrStorageTableId, 3, 0},
        {kHrDeviceTableId, 4, 1},
    };
    for (const Case& c : tables) {
      SCOPED_TRACE(c.id);
      ComPtr<IUnknown> child = TopLevelChild(schema.get(), c.id);
      ASSERT_TRUE(child);
      ComPtr<IDSE_COLLECTION> table = child.As<IDSE_COLLECTION>(IID_IDSE_COLLECTION);
      ASSERT_TRUE(table);
      INT rows = 0, hasIndex = -1;
      EXPECT_EQ(table->get_ElementRowCount(&rows), S_OK);
      EXPECT_EQ(rows, c.rows);
      EXPECT_EQ(table->get_ElementHasIndex1051(&hasIndex), S_OK);
      EXPECT_EQ(hasIndex, c.hasIndex1051);
    }
  }
  // The tree is gone; the settings elements the module added to the host's
  // parent are the module's last objects.
  EXPECT_EQ(module_->CanUnloadNow(), S_FALSE);
  parent.reset();
  EXPECT_EQ(module_->CanUnloadNow(), S_OK);
}

}  // namespace
}  // namespace module_test
