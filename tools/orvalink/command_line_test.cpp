/*
 * Exercises ParseCommandLine and HelpText as plain function calls: a test builds an argument
 * vector, then looks at the filled options, the error or the returned text. Accepted lines are
 * checked field by field. Refused lines are checked by a fragment of the message, so the wording
 * around it may change. The community cases turn this round and require that a fragment is absent.
 */
#include "command_line.h"

#include <gtest/gtest.h>

namespace orvalink::cli {
namespace {

TEST(CommandLineTest, ParsesEachCommandsOptions) {
  Options options;
  std::string error;
  // Uses both ways to give a value, as the next argument and after '='. ASSERT stops the test
  // here, because a failed parse leaves the options only partly filled and the checks below would
  // mislead.
  ASSERT_TRUE(ParseCommandLine({"read", "--device", "10.0.0.5", "--community=public", "--timeout", "0.5",
                                "--retries=0", "--json", "705", "2500"},
                               &options, &error))
      << error;
  EXPECT_EQ(options.command, Command::kRead);
  EXPECT_EQ(options.device, "10.0.0.5");
  EXPECT_EQ(options.community, "public");
  EXPECT_FALSE(options.writeCommunity);
  // The option is typed in seconds and kept in hundredths: 0.5 * 100 = 50.
  EXPECT_EQ(options.timeout, 50);
  EXPECT_EQ(options.retries, 0);
  EXPECT_TRUE(options.json);
  EXPECT_EQ(options.ids, (std::vector<INT>{705, 2500}));

  // Only the first '=' separates the target from the value, so 705=a=b carries the value "a=b",
  // and 706= carries an empty value rather than being an error.
  ASSERT_TRUE(ParseCommandLine({"set", "--device=printer:1161", "705=a=b", "2562@4=Cardstock", "706="}, &options,
                               &error))
      << error;
  ASSERT_EQ(options.assignments.size(), 3u);
  EXPECT_EQ(options.assignments[0].id, 705);
  EXPECT_FALSE(options.assignments[0].row);
  EXPECT_EQ(options.assignments[0].value, "a=b");
  EXPECT_EQ(options.assignments[1].id, 2562);
  EXPECT_EQ(options.assignments[1].row, 4);
  EXPECT_EQ(options.assignments[1].target, "2562@4");
  EXPECT_EQ(options.assignments[2].value, "");

  ASSERT_TRUE(ParseCommandLine({"check-maps", "some/folder"}, &options, &error)) << error;
  EXPECT_EQ(options.mapDirectory, "some/folder");
  ASSERT_TRUE(ParseCommandLine({"register", "--module", "x.so"}, &options, &error)) << error;
  EXPECT_EQ(options.modulePath, "x.so");
  // --help wins over what is missing.
  ASSERT_TRUE(ParseCommandLine({"set", "--help"}, &options, &error)) << error;
  EXPECT_TRUE(options.help);
  EXPECT_EQ(options.command, Command::kSet);
  // No command follows: options before the command are read first, and --version alone is a
  // complete line.
  ASSERT_TRUE(ParseCommandLine({"--version"}, &options, &error));
  EXPECT_TRUE(options.version);
}

TEST(CommandLineTest, RefusesWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    const char* reason;  // a part of the message
  };
  // The address of 64 letters is one longer than the 63 its message names, so it tests the edge of
  // the limit.
  const Case cases[] = {
      {{}, "no command"},
      {{"fetch"}, "unknown command"},
      {{"read"}, "needs --device"},
      {{"read", "--device"}, "needs a value"},
      {{"read", "--device", "a", "--timeout", "0"}, "--timeout"},
      {{"read", "--device", "a", "--timeout", "1s"}, "--timeout"},
      {{"read", "--device", "a", "--retries", "-1"}, "--retries"},
      {{"read", "--device", "a", "7x"}, "not an element id"},
      {{"read", "--device", "a", "0"}, "not an element id"},
      {{"read", "--device", std::string(64, 'a')}, "1 to 63"},
      {{"read", "--device", "a", "--json=yes"}, "takes no value"},
      {{"set", "--device", "a"}, "at least one"},
      {{"set", "--device", "a", "705"}, "ID=VALUE"},
      {{"set", "--device", "a", "705@0=x"}, "rows count from 1"},
      {{"set", "--device", "a", "x=1"}, "bad element id"},
      {{"schema", "--device", "a"}, "does not apply"},
      {{"schema", "extra"}, "takes no arguments"},
      {{"check-maps", "a", "b"}, "one folder"},
      {{"register", "--json"}, "does not apply"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so a message left by the case before cannot satisfy the search below.
    Options options;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(c.args, &options, &error)) << c.reason;
    EXPECT_NE(error.find(c.reason), std::string::npos) << "message: " << error;
  }
}

// Messages about a community, or about an option mistyped with one, say
// what is wrong without the secret.
TEST(CommandLineTest, NeverRepeatsACommunity) {
  // The cases reach different messages: a mistyped option name, two values of 11 + 60 = 71
  // characters that are too long, and an option placed before the command.
  const std::vector<std::vector<std::string>> cases = {
      {"read", "--device", "a", "--communty=s3cret-word"},
      {"read", "--device", "a", "--community", "s3cret-word" + std::string(60, 'x')},
      {"set", "--device", "a", "--write-community=s3cret-word" + std::string(60, 'x'), "705=v"},
      {"--community=s3cret-word", "read"},
  };
  for (const auto& args : cases) {
    Options options;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(args, &options, &error));
    EXPECT_FALSE(error.empty());
    // Searches for the first letters only, so a message that cuts the value short is caught as
    // well.
    EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
  }
}

TEST(CommandLineTest, EveryHelpListsTheExitCodes) {
  for (Command command : {Command::kNone, Command::kRead, Command::kSet, Command::kSchema, Command::kRegister,
                          Command::kUnregister, Command::kCheckMaps}) {
    std::string help = HelpText(command);
    EXPECT_NE(help.find("Usage: orvalink"), std::string::npos);
    EXPECT_NE(help.find("4  a map file"), std::string::npos) << CommandName(command);
  }
}

}  // namespace
}  // namespace orvalink::cli
