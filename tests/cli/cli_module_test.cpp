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

using cli_test::BuiltFolder;
using cli_test::BuiltModule;
using cli_test::CliRun;
using cli_test::CopyOfTheModule;
using cli_test::Describe;
using cli_test::FindElement;
using cli_test::Json;
using cli_test::kModuleFile;
using cli_test::Member;
using cli_test::ParseOrFail;
using cli_test::PathIn;
using cli_test::RegisteredModule;
using cli_test::RegistryHolds;
using cli_test::RegistryOf;
using cli_test::RunCli;
using testing::HasSubstr;
using testing::Not;

// The module and map folder a --json document says were used.
std::string ModuleOf(const Json& document) {
  const Json* module = Member(document, "module");
  return module == nullptr ? "(none)"
                           : module->value("source", "") + " " + module->value("path", "");
}

TEST(CliModuleTest, RegisterThenCreateThroughTheRegistry) {
  agents::TempDir dir("cli");
  const std::string registry = RegistryOf(dir);
  const std::string kBuiltModule = BuiltModule();
  CliRun run = RunCli(dir, {"register"});
  ASSERT_EQ(run.exit, 0) << Describe(run);
  EXPECT_EQ(run.out, "registered " + kBuiltModule + " in " + registry + "\n");
  EXPECT_EQ(RegisteredModule(dir), kBuiltModule);

  run = RunCli(dir, {"schema", "--json", "--registered"});
  ASSERT_EQ(run.exit, 0) << Describe(run);
  Json json = ParseOrFail(run.out);
  EXPECT_EQ(ModuleOf(json), "registry " + kBuiltModule);
  EXPECT_EQ(json.value("maps", ""), BuiltFolder());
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
  EXPECT_EQ(RegisteredModule(dir), "");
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
  const std::string registry = RegistryOf(dir);
  ASSERT_EQ(RunCli(dir, {"register"}).exit, 0);
  const std::string gone = PathIn(PathIn(dir.path(), "gone"), kModuleFile);
  ASSERT_TRUE(cli_test::MoveRegisteredModule(dir, gone));

  CliRun run = RunCli(dir, {"schema", "--json"});
  ASSERT_EQ(run.exit, 0) << Describe(run);
  EXPECT_EQ(ModuleOf(ParseOrFail(run.out)), "beside " + BuiltModule());
  run = RunCli(dir, {"schema", "--registered"});
  EXPECT_EQ(run.exit, 3) << Describe(run);
  EXPECT_THAT(run.err, HasSubstr("the registered provider (" + gone + ") could not be created"));
  EXPECT_THAT(run.err,
              HasSubstr("the file is gone; `orvalink unregister` removes the registration"));

  run = RunCli(dir, {"unregister"});
  ASSERT_EQ(run.exit, 0) << Describe(run);
  EXPECT_EQ(run.out,
            "removed the registration of " + gone + ", which is gone, from " + registry + "\n");
  EXPECT_EQ(RegisteredModule(dir), "");
  EXPECT_FALSE(RegistryHolds(dir, "Orvalink.DSE_Provider"));
}

// --verbose and --json say which module and map folder were used, for each
// way of choosing the module.
TEST(CliModuleTest, SaysWhichModuleAndMapsItUses) {
  agents::TempDir dir("cli");
  const std::string copy = CopyOfTheModule(dir, "copy");
  ASSERT_NE(copy, "");
  const std::string copied = PathIn(copy, kModuleFile);
  const std::string kBuiltModule = BuiltModule();
  ASSERT_EQ(RunCli(dir, {"register", "--module", copied}).exit, 0);
  struct Case {
    std::vector<std::string> args;
    std::string said;  // on stderr with --verbose
    std::string module;
  };
  const Case cases[] = {
      {{},
       kBuiltModule + " (beside the program), map files in " + BuiltFolder(),
       "beside " + kBuiltModule},
      {{"--module", copied},
       copied + " (named by --module), map files in " + copy,
       "option " + copied},
      {{"--registered"},
       copied + " (registered in " + RegistryOf(dir) + "), map files in " + copy,
       "registry " + copied},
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
