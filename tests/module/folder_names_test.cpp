// A module in a folder whose name is not ASCII, as users' folders are: it
// loads the map files beside it, reads the printer, and registers its real
// path. On Windows paths go through the wide-character functions, so a
// name outside the ANSI code page (Cyrillic, where the code page is 1252)
// works as well as one inside it (ü); on Linux the bytes of the name are
// kept as they are, whatever they are.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "agents/shared_agent.h"
#include "agents/snmpsim_agent.h"
#include "contract/dse_interfaces.h"
#include "host/completion_callback.h"
#include "host/settings_parent.h"
#include "host/variant.h"
#include "module/module_fixture.h"
#include "module/test_registry.h"
#include "platform/com_ptr.h"

namespace module_test {
namespace {

using platform::ComPtr;

// sysName in the default map files.
constexpr INT kSysNameId = 705;

struct Folder {
  const char* label;
  const char* name;  // path text
};

const Folder kFolders[] = {
    {"Latin-1", "\xC3\xBCn\xC3\xAF"},          // ünï
    {"Cyrillic", "\xD0\x9A\xD0\xB8\xD1\x80"},  // Кир
#ifndef _WIN32
    {"bytes that are not UTF-8", "caf\xE9-\xFF\xFE"},  // kept as they are
#endif
};

class FolderNamesTest : public testing::TestWithParam<Folder> {
 protected:
  static void TearDownTestSuite() { agent_.Stop(); }

  static inline agents::SharedAgent<agents::SnmpsimAgent> agent_{[] {
    return agents::SnmpsimAgent::FromFile("harbor",
                                          ORVALINK_SOURCE_DIR "/tests/data/demo/harbor.snmprec");
  }};
};

TEST_P(FolderNamesTest, TheModuleLoadsItsMapsReadsAndRegistersItsRealPath) {
  LoadedModule module(DefaultMapFolder(), GetParam().name);
  ASSERT_TRUE(module.loaded()) << module.error();
  EXPECT_NE(module.path().find(GetParam().name), std::string::npos) << module.path();

  {
    TestRegistry registry;
    ASSERT_EQ(module->RegisterServer(), S_OK);
    ExpectRegisteredServer(CLSID_DSE_Provider, module.path());
    EXPECT_EQ(module->UnregisterServer(), S_OK);
  }

  // The schema comes from the map files beside the module.
  ComPtr<IDSE_EP_ITERATOR> schema = module.Schema();
  ASSERT_TRUE(schema);
  ComPtr<IDSE_ELEMENT> name;
  ASSERT_EQ(schema->FindElement(kSysNameId, name.put()), S_OK);

  if (!agent_->running()) GTEST_SKIP() << "snmpsimd: " << agent_->error();
  ComPtr<host::SettingsParent> parent =
      host::SettingsParent::Create({.address = agent_->address()});
  ASSERT_TRUE(parent);
  ComPtr<IDSE_COMPOSITE> top = schema.As<IDSE_COMPOSITE>(IID_IDSE_COMPOSITE);
  ASSERT_TRUE(top);
  ASSERT_EQ(top->SetParent(parent->element()), S_OK);
  host::CompletionCallback callback;
  ASSERT_EQ(name->GetValue(&callback), S_OK);
  host::Variant value;
  ASSERT_EQ(static_cast<IDSE_SCALAR*>(name.get())->get_ElementValue(value.get()), S_OK);
  EXPECT_EQ(value.AsText(), "demo-printer");
}

INSTANTIATE_TEST_SUITE_P(Folders, FolderNamesTest, testing::ValuesIn(kFolders),
                         [](const testing::TestParamInfo<Folder>& info) {
                           std::string label;
                           for (const char* c = info.param.label; *c != '\0'; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) label += *c;
                           }
                           return label;
                         });

}  // namespace
}  // namespace module_test
