// Unloading the module, however the host lets it go: right after loading,
// after a read of the whole printer (snmpsimd serving the demo printer),
// after DllCanUnloadNow said yes, and by the process's end. Each time the
// module is unmapped by the host's last FreeLibrary, nothing of it runs any
// more (no thread of its own is left), and nothing is left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "agents/snmpsim_agent.h"
#include "host/completion_callback.h"
#include "host/settings_parent.h"
#include "module/module_fixture.h"
#include "platform/com_ptr.h"

namespace module_test {
namespace {

using platform::ComPtr;

class UnloadTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    agent_ = agents::SnmpsimAgent::FromFile("harbor",
                                            ORVALINK_SOURCE_DIR "/tests/data/demo/harbor.snmprec");
  }
  static void TearDownTestSuite() { agent_.reset(); }

  // One GetValue on the top composite of a new tree, for the demo printer;
  // everything obtained is released again.
  static void ReadTheWholePrinter(LoadedModule& module) {
    ComPtr<host::SettingsParent> parent =
        host::SettingsParent::Create({.address = agent_->address()});
    ASSERT_TRUE(parent);
    ComPtr<IDSE_EP_ITERATOR> schema = module.Schema();
    ASSERT_TRUE(schema);
    ComPtr<IDSE_COMPOSITE> top = schema.As<IDSE_COMPOSITE>(IID_IDSE_COMPOSITE);
    ASSERT_TRUE(top);
    ASSERT_EQ(top->SetParent(parent->element()), S_OK);
    host::CompletionCallback callback;
    ASSERT_EQ(top->GetValue(&callback), S_OK);
    EXPECT_EQ(callback.count(), 1u);
    DSE_ELEMENT_STATE state = DSE_ELEMENT_OP_IN_PROGRESS;
    EXPECT_EQ(top->get_ElementState(&state), S_OK);
    EXPECT_EQ(state, DSE_ELEMENT_NO_ERROR);
  }

  void RequireAgent() {
    if (!agent_->running()) GTEST_SKIP() << "snmpsimd: " << agent_->error();
  }

  static inline std::unique_ptr<agents::SnmpsimAgent> agent_;
};

TEST_F(UnloadTest, RightAfterLoadAndAfterTheEnginesStart) {
  const int before = ThreadCount();
  for (bool started : {false, true}) {
    SCOPED_TRACE(started ? "engine started" : "only loaded");
    LoadedModule module(DefaultMapFolder());
    ASSERT_TRUE(module.loaded()) << module.error();
    if (started) module.ClassObject(CLSID_DSE_Provider).reset();
    module.Unload();
    EXPECT_FALSE(module.StillMapped());
    ExpectThreadsBackTo(before);
  }
}

TEST_F(UnloadTest, AfterAReadWithAndWithoutAskingFirst) {
  RequireAgent();
  const int before = ThreadCount();
  for (bool askFirst : {false, true}) {
    SCOPED_TRACE(askFirst ? "after DllCanUnloadNow" : "a bare FreeLibrary");
    LoadedModule module(DefaultMapFolder());
    ASSERT_TRUE(module.loaded()) << module.error();
    ReadTheWholePrinter(module);
    if (askFirst) {
      EXPECT_EQ(module->CanUnloadNow(), S_OK);
    }
    module.Unload();
    EXPECT_FALSE(module.StillMapped());
    ExpectThreadsBackTo(before);
  }
}

#ifdef _WIN32
// Repeated loads, reads and unloads leave no handle behind (a thread, an
// event or a socket of the module's would each hold one).
TEST_F(UnloadTest, RepeatedReadsAndUnloadsLeaveNoHandle) {
  RequireAgent();
  auto cycle = [] {
    LoadedModule module(DefaultMapFolder());
    ASSERT_TRUE(module.loaded()) << module.error();
    ReadTheWholePrinter(module);
    module.Unload();
    EXPECT_FALSE(module.StillMapped());
  };
  cycle();  // what the first load starts for the process stays
  DWORD before = 0, after = 0;
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &before));
  for (int i = 0; i < 5; ++i) cycle();
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &after));
  EXPECT_EQ(after, before);
}
#endif

TEST_F(UnloadTest, AProcessEndingAfterAReadEnds) {
  RequireAgent();
  LoadedModule module(DefaultMapFolder());
  ASSERT_TRUE(module.loaded()) << module.error();
  // The module is never unloaded: its detach runs at process exit.
  EXPECT_EXIT(
      {
        ReadTheWholePrinter(module);
        std::exit(testing::Test::HasFailure() ? 4 : 3);
      },
      testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace module_test
