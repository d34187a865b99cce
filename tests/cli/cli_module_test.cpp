// Which provider module `orvalink` uses and says it uses: the one beside the
// program by default, the registered one with --registered (created through
// the registry, as a COM host does), or --module; and registering and
// unregistering, also of a module that is gone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cli_fixture.h"

namespace {

using cli_test::CliRun;
using cli_test::Describe;
using cli_test::FindElement;
using cli_test::Json;
using cli_test::Member;
using cli_test::ParseOrFail;
using cli_test::RunCli;
using testing::HasSubstr;
using testing::Not;

const std::string kBuiltModule = ORVALINK_BINARY_DIR "/bin/orvalink_provider.so";
const std::string kBuiltMaps = ORVALINK_BINARY_DIR "/bin";

// The module and map folder a --json document says were used.
std::string ModuleOf(const Json& document) {
  const Json* module = Member(document, "module");
  return module == nullptr ? "(none)"
                           : module->value("source", "") + " " + module->value("path", "");
}

TEST(CliModuleTest, RegisterThenCreateThroughTheRegistry) {
  agents::TempDir dir("cli");
  const std::string registry = dir.path() + "/registry.reg";
  CliRun run = RunCli(dir, {"register"});
  ASSERT_EQ(run.exit, 0) << Describe(run);
  EXPECT_EQ(run.out, "registered " + kBuiltModule + " in " + registry + "\n");
  EXPECT_THAT(agents::ReadTextFile(registry), HasSubstr("orvalink_provider.so"));

  run = RunCli(dir, {"schema", "--json", "--registered"});
  ASSERT_EQ(run.exit, 0) << Describe(run);
  Json json = ParseOrFail(run.out);
  EXPECT_EQ(ModuleOf(json), "registry " + kBuiltModule);
  EXPECT_EQ(json.value("maps", ""), kBuiltMaps);
  const Json* supplies = FindElement(json, 2800);
  ASSERT_NE(supplies, nullptr);
  EXPECT_EQ(supplies->at("type"), "collection");
  EXPECT_EQ(supplies->at("kind"), "table");
  EXPECT_EQ(Member(*supplies, "rows"), nullptr) << "the schema reads nothing";
  EXPECT_EQ(FindElement(json, 705)->at("access"), "read-write");
  EXPECT_EQ(FindElement(json, 705)->at("oid"), "1.3.6.1.2.1.1.5");

  run = RunCli(dir, {"schema"});
  ASSERT_EQ(run.exit, 0) << Describe(run);
  EXPECT_THAT(run.out,
              HasSubstr("\n  hrStorageTable (900)  table  1.3.6.1.2.1.25.2.3\n"
                        "    hrStorageIndex (951)               integer    read-only       "
                        "1.3.6.1.2.1.25.2.3.1.1\n"));

  run = RunCli(dir, {"unregister"});
  ASSERT_EQ(run.exit, 0) << Describe(run);
  EXPECT_EQ(run.out, "unregistered " + kBuiltModule + " from " + registry + "\n");
  EXPECT_THAT(agents::ReadTextFile(registry), Not(HasSubstr("orvalink_provider.so")));
  run = RunCli(dir, {"unregister"});
  ASSERT_EQ(run.exit, 0) << Describe(run);
  EXPECT_EQ(run.out, "nothing was registered in " + registry + "\n");
  run = RunCli(dir, {"schema", "--registered"});
  EXPECT_EQ(run.exit, 3) << Describe(run);
  EXPECT_THAT(run.err, HasSubstr("no provider is registered in " + registry));
}

// A registration whose module is gone (the folder of a demo build, deleted)
// no longer decides what `orvalink` reads, says what is wrong when asked
// for, and can be removed.
TEST(CliModuleTest, ARegistrationWhoseModuleIsGone) {
  agents::TempDir dir("cli");
  const std::string registry = dir.path() + "/registry.reg";
  ASSERT_EQ(RunCli(dir, {"register"}).exit, 0);
  std::string text = agents::ReadTextFile(registry);
  size_t at = text.find(kBuiltModule);
  ASSERT_NE(at, std::string::npos);
  const std::string gone = dir.path() + "/gone/orvalink_provider.so";
  text.replace(at, kBuiltModule.size(), gone);
  ASSERT_TRUE(dir.WriteFile("registry.reg", text));

  CliRun run = RunCli(dir, {"schema", "--json"});
  ASSERT_EQ(run.exit, 0) << Describe(run);
  EXPECT_EQ(ModuleOf(ParseOrFail(run.out)), "beside " + kBuiltModule);
  run = RunCli(dir, {"schema", "--registered"});
  EXPECT_EQ(run.exit, 3) << Describe(run);
  EXPECT_THAT(run.err, HasSubstr("the registered provider (" + gone + ") could not be created"));
  EXPECT_THAT(run.err,
              HasSubstr("the file is gone; `orvalink unregister` removes the registration"));

  run = RunCli(dir, {"unregister"});
  ASSERT_EQ(run.exit, 0) << Describe(run);
  EXPECT_EQ(run.out,
            "removed the registration of " + gone + ", which is gone, from " + registry + "\n");
  EXPECT_THAT(agents::ReadTextFile(registry), Not(HasSubstr("orvalink_provider.so")));
  EXPECT_THAT(agents::ReadTextFile(registry), Not(HasSubstr("Orvalink.DSE_Provider")));
}

// --verbose and --json say which module and map folder were used, for each
// way of choosing the module.
TEST(CliModuleTest, SaysWhichModuleAndMapsItUses) {
  agents::TempDir dir("cli");
  const std::string copy = dir.path() + "/copy";
  ASSERT_EQ(std::system(("mkdir -p " + copy + " && cp " + kBuiltMaps + "/orvalink_provider.so " +
                         kBuiltMaps + "/*Map.txt " + copy)
                            .c_str()),
            0);
  ASSERT_EQ(RunCli(dir, {"register", "--module", copy + "/orvalink_provider.so"}).exit, 0);
  struct Case {
    std::vector<std::string> args;
    std::string said;  // on stderr with --verbose
    std::string module;
  };
  const Case cases[] = {
      {{},
       kBuiltModule + " (beside the program), map files in " + kBuiltMaps,
       "beside " + kBuiltModule},
      {{"--module", copy + "/orvalink_provider.so"},
       copy + "/orvalink_provider.so (named by --module), map files in " + copy,
       "option " + copy + "/orvalink_provider.so"},
      {{"--registered"},
       copy + "/orvalink_provider.so (registered in " + dir.path() +
           "/registry.reg), map files in " + copy,
       "registry " + copy + "/orvalink_provider.so"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"schema", "--verbose"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CliRun run = RunCli(dir, args);
    ASSERT_EQ(run.exit, 0) << Describe(run);
    EXPECT_EQ(run.err, "orvalink: module " + c.said + "\n");
    args.push_back("--json");
    run = RunCli(dir, args);
    ASSERT_EQ(run.exit, 0) << Describe(run);
    EXPECT_EQ(ModuleOf(ParseOrFail(run.out)), c.module);
  }
}

}  // namespace
