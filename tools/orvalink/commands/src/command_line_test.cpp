/*
 * Checks ParseCommandLine and HelpText without running a command. The first test feeds in accepted
 * command lines and reads the resulting Options; the table-driven tests pair a command line or an
 * address with a fragment of the expected message. Two properties get tests of their own: a
 * community never shows up in an error, and each help text lists a fixed set of exit codes. The
 * fragments tie the tests to the wording of the messages, so rewording one can mean editing its
 * row here.
 */
#include "commands/command_line.h"

#include <gtest/gtest.h>

namespace orvalink::cli {
namespace {

TEST(CommandLineTest, ParsesEachCommandsOptions) {
  // One Options object passes through every parse in this test, so each later block checks only
  // fields that its own command line sets.
  Options options;
  std::string error;
  ASSERT_TRUE(ParseCommandLine(
      {"read", "--device", "10.0.0.5", "--community=public", "--timeout", "0.5", "--retries=0",
       "--json", "705", "prtMarkerSuppliesTable", "--device=[::1]:1161", "--columns",
       "2859,prtMarkerSuppliesDescription", "--wide", "--raw", "--registered"},
      &options, &error))
      << error;
  EXPECT_EQ(options.command, Command::kRead);
  // The two devices are typed far apart, one as a separate argument and one after an equals sign.
  // Both forms add to the same list, in the order typed, and the elements between them do not end
  // the options.
  EXPECT_EQ(options.devices, (std::vector<std::string>{"10.0.0.5", "[::1]:1161"}));
  // One --columns argument is split at its commas, and ids and names may be mixed.
  EXPECT_EQ(options.columns, (std::vector<std::string>{"2859", "prtMarkerSuppliesDescription"}));
  EXPECT_TRUE(options.wide && options.raw && options.registered);
  EXPECT_EQ(options.community, "public");
  EXPECT_FALSE(options.writeCommunity);
  // The timeout is stored in hundredths of what is typed: 0.5 becomes 50.
  EXPECT_EQ(options.timeout, 50);
  // Zero retries is a valid choice, unlike a zero timeout, which the next test expects to be
  // refused.
  EXPECT_EQ(options.retries, 0);
  EXPECT_TRUE(options.json);
  EXPECT_EQ(options.elements, (std::vector<std::string>{"705", "prtMarkerSuppliesTable"}));
  // An unset version tests false, so it can be told from one chosen on the command line.
  EXPECT_FALSE(options.snmpVersion);
  // The text is not simply a number: 2c is stored as 2, while a bare 2 is refused in the next
  // test.
  for (auto [text, version] : {std::pair{"1", 1}, std::pair{"2c", 2}}) {
    ASSERT_TRUE(
        ParseCommandLine({"read", "--device", "a", "--snmp-version", text}, &options, &error))
        << error;
    EXPECT_EQ(options.snmpVersion, version) << text;
  }

  ASSERT_TRUE(ParseCommandLine(
      {"set", "--device=printer:1161", "705=a=b", "2562@1.5=Cardstock", "sysLocation=", "--force",
       "2859@4=7", "prtMarkerSuppliesLevel@01.4294967295=8"},
      &options, &error))
      << error;
  ASSERT_EQ(options.assignments.size(), 5u);
  EXPECT_TRUE(options.force);
  EXPECT_EQ(options.assignments[0].element, "705");
  // Without an @ the instance stays unset, which differs from an empty one: 2562@=x is refused as
  // a bad instance.
  EXPECT_FALSE(options.assignments[0].instance);
  // Only the first equals sign separates, so a value may contain more of them: 705=a=b gives the
  // element 705 and the value a=b.
  EXPECT_EQ(options.assignments[0].value, "a=b");
  EXPECT_EQ(options.assignments[1].element, "2562");
  EXPECT_EQ(options.assignments[1].instance, "1.5");
  // The target keeps element and instance together, as typed before the equals sign.
  EXPECT_EQ(options.assignments[1].target, "2562@1.5");
  EXPECT_EQ(options.assignments[2].element, "sysLocation");
  // An equals sign with nothing after it assigns the empty text. Leaving the sign out is an error
  // instead, as the row for 705 alone shows below.
  EXPECT_EQ(options.assignments[2].value, "");
  EXPECT_EQ(options.assignments[3].instance,
            "4");  // an instance of one sub-identifier, not a row count
  EXPECT_EQ(options.assignments[4].element, "prtMarkerSuppliesLevel");
  // The instance is normalized: the leading zero of 01 is dropped. 4294967295 is the largest
  // 32-bit number and passes; one more is refused in the next test.
  EXPECT_EQ(options.assignments[4].instance, "1.4294967295");

  ASSERT_TRUE(ParseCommandLine({"check-maps", "some/folder"}, &options, &error)) << error;
  EXPECT_EQ(options.mapDirectory, "some/folder");
  ASSERT_TRUE(ParseCommandLine({"check-maps", "--strict", "some/folder"}, &options, &error))
      << error;
  EXPECT_TRUE(options.strict);
  EXPECT_EQ(options.mapDirectory, "some/folder");
  ASSERT_TRUE(ParseCommandLine({"register", "--module", "x.so"}, &options, &error)) << error;
  EXPECT_EQ(options.modulePath, "x.so");
  // --help wins over what is missing.
  ASSERT_TRUE(ParseCommandLine({"set", "--help"}, &options, &error)) << error;
  EXPECT_TRUE(options.help);
  // The command is recorded even though its arguments are incomplete, so the matching HelpText can
  // be chosen.
  EXPECT_EQ(options.command, Command::kSet);
  ASSERT_TRUE(ParseCommandLine({"--version"}, &options, &error));
  // --version stands without a command, where an empty command line is refused with "no command".
  EXPECT_TRUE(options.version);
}

// Each row should have a single fault, with the rest of its command line valid. Otherwise another
// check could answer first and the expected fragment would not be found.
TEST(CommandLineTest, RefusesWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    const char* reason;  // a part of the message
  };
  // Several rows sit just past a limit or beside an accepted form: a host name of 64 letters where
  // 63 are allowed, the instance number 4294967296, and version 2 instead of 2c. The SNMPv3 rows
  // cover combinations: SHA is a known protocol but lacks its passphrase, SHA1X is unknown, and
  // privacy without authentication is refused.
  const Case cases[] = {
      {{}, "no command"},
      {{"fetch"}, "unknown command"},
      {{"read"}, "needs --device"},
      {{"read", "--device"}, "needs a value"},
      {{"read", "--device", "a", "--timeout", "0"}, "--timeout"},
      {{"read", "--device", "a", "--timeout", "1s"}, "--timeout"},
      {{"read", "--device", "a", "--retries", "-1"}, "--retries"},
      {{"read", "--device", "a", "7x"}, "not an element id or name"},
      {{"read", "--device", "a", "0"}, "not an element id or name"},
      {{"read", "--device", "a", "sys name"}, "not an element id or name"},
      {{"read", "--device", "a", "--columns", "2859,,2860"}, "--columns"},
      {{"read", "--device", "a", "--registered", "--module", "x.so"}, "give one"},
      {{"set", "--device", "a", "--device", "b", "705=x"}, "takes one --device"},
      {{"set", "--device", "a", "--raw", "705=x"}, "does not apply"},
      {{"read", "--device", "a", "--snmp-version", "2"}, "1, 2c or 3"},
      {{"read", "--device", "a", "--snmp-version=3"}, "needs --user"},
      {{"read", "--device", "a", "--user", "u"}, "--snmp-version 3 only"},
      {{"read", "--device", "a", "--snmp-version", "3", "--user", "u", "--auth-protocol", "SHA"},
       "an authentication protocol without its passphrase"},
      {{"read", "--device", "a", "--snmp-version", "3", "--user", "u", "--auth-protocol", "SHA1X"},
       "--auth-protocol needs"},
      {{"read", "--device", "a", "--snmp-version", "3", "--user", "u", "--priv-protocol", "AES"},
       "privacy needs authentication"},
      {{"read", "--device", "a", "--snmp-version", "3", "--user", "u",
        "--auth-passphrase-file=/nonexistent/phrase"},
       "cannot read a passphrase from /nonexistent/phrase"},
      {{"schema", "--snmp-version", "2c"}, "does not apply"},
      {{"read", "--device", std::string(64, 'a')}, "1 to 63"},
      {{"read", "--device", "a", "--json=yes"}, "takes no value"},
      {{"set", "--device", "a"}, "at least one"},
      {{"set", "--device", "a", "705"}, "ID=VALUE"},
      {{"set", "--device", "a", "2562@=x"}, "bad instance"},
      {{"set", "--device", "a", "2562@1..5=x"}, "bad instance"},
      {{"set", "--device", "a", "2562@1.5.=x"}, "bad instance"},
      {{"set", "--device", "a", "2562@-1=x"}, "bad instance"},
      {{"set", "--device", "a", "2562@1.4294967296=x"}, "bad instance"},
      {{"set", "--device", "a", "2562@1.x=x"}, "bad instance"},
      {{"set", "--device", "a", "x y=1"}, "bad element id or name"},
      {{"schema", "--device", "a"}, "does not apply"},
      {{"schema", "extra"}, "takes no arguments"},
      {{"check-maps", "a", "b"}, "one folder"},
      {{"read", "--device", "a", "--strict"}, "does not apply"},
      {{"register", "--json"}, "does not apply"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so a message left by the previous row cannot satisfy this one.
    Options options;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(c.args, &options, &error)) << c.reason;
    EXPECT_NE(error.find(c.reason), std::string::npos) << "message: " << error;
  }
}

// Messages about a community, or about an option mistyped with one, say
// what is wrong without the secret.
TEST(CommandLineTest, NeverRepeatsACommunity) {
  // Two rows pad the word to 71 characters; length is the only thing wrong with them. The others
  // put the community behind a misspelled option, on a command that does not take it, before the
  // command, or where another option's value is due.
  const std::vector<std::vector<std::string>> cases = {
      {"read", "--device", "a", "--communty=s3cret-word"},
      {"read", "--device", "a", "--community", "s3cret-word" + std::string(60, 'x')},
      {"set", "--device", "a", "--write-community=s3cret-word" + std::string(60, 'x'), "705=v"},
      {"status", "--device", "a", "--write-community=s3cret-word"},
      {"--community=s3cret-word", "read"},
      // An option left without its value does not take the next option's.
      {"read", "--device", "a", "--timeout", "--community=s3cret-word"},
      {"read", "--device", "--community=s3cret-word"},
  };
  for (const auto& args : cases) {
    Options options;
    std::string error;
    EXPECT_FALSE(ParseCommandLine(args, &options, &error));
    // An empty message would pass the search below without proving anything, so some text is
    // required first.
    EXPECT_FALSE(error.empty());
    // Searching for the start of the word also catches a message that quotes a shortened value.
    EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
  }
}

// A mistyped address is a usage error that quotes its bad part; every form
// the SNMP client takes passes.
TEST(CommandLineTest, ChecksTheDeviceAddress) {
  struct Case {
    const char* address;
    const char* reason;  // a part of the message; null when the address is good
  };
  const Case cases[] = {
      {"192.0.2.10", nullptr},
      {"printer.example.net:1161", nullptr},
      {"printer/1161", nullptr},
      {"[::1]:1161", nullptr},
      {"[fe80::1%eth0]", nullptr},
      {"::1", nullptr},
      {"2001:db8::7/161", nullptr},
      {"127.0.0.1:abc", "the port \"abc\""},
      {":99999", "no host"},
      {"127.0.0.1:0", "the port \"0\""},
      {"127.0.0.1:65536", "the port \"65536\""},
      {"300.1.1.1", "\"300.1.1.1\" is not an IPv4 address"},
      {"10.1.1", "\"10.1.1\" is not an IPv4 address"},
      {"[::1", "no ]"},
      {"[::1]x", "\"x\" after ]"},
      {"[printer]:161", "not an IPv6 address"},
      {"1:2:3:4:5:6:7:8:9", "not an IPv6 address"},
      {"pr inter", "\"pr inter\" is not a host name"},
      {"a..b", "is not a host name"},
  };
  for (const Case& c : cases) {
    Options options;
    std::string error;
    bool parsed = ParseCommandLine({"read", "--device", c.address}, &options, &error);
    if (c.reason == nullptr) {
      EXPECT_TRUE(parsed) << c.address << ": " << error;
      // The search below must not run for a good address, since std::string::find cannot take a
      // null pointer.
      continue;
    }
    EXPECT_FALSE(parsed) << c.address;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.address << ": " << error;
  }
}

// Each help lists the exit codes that its command can end with, and only those.
TEST(CommandLineTest, EachHelpListsItsExitCodes) {
  struct Case {
    Command command;
    std::vector<int> codes;
  };
  // The codes must be in the order the help prints them. kNone stands for the general help, shown
  // when no command is given.
  const Case cases[] = {
      {Command::kNone, {0, 1, 2, 3, 4}},    {Command::kRead, {0, 1, 2, 3, 4}},
      {Command::kStatus, {0, 1, 2, 3, 4}},  {Command::kSet, {0, 1, 2, 3, 4}},
      {Command::kSchema, {0, 2, 3, 4}},     {Command::kRegister, {0, 1, 2, 3}},
      {Command::kUnregister, {0, 1, 2, 3}}, {Command::kCheckMaps, {0, 2, 4}},
  };
  for (const Case& c : cases) {
    std::string help = HelpText(c.command);
    EXPECT_NE(help.find("Usage: orvalink"), std::string::npos);
    // If the heading is missing, find returns npos and substr throws, which fails the test.
    std::string table = help.substr(help.find("Exit status:\n"));
    std::vector<int> listed;
    // A row starts with a line feed and two spaces, so its code is at offset 3. The match
    // guarantees three characters, and reading one past them at the end of the string yields a
    // null character, not a digit.
    for (size_t at = table.find("\n  "); at != std::string::npos; at = table.find("\n  ", at + 1)) {
      // Wrapped description lines are indented further and have no digit here. Just one digit is
      // read, so a code of 10 would be listed as 1.
      if (table[at + 3] >= '0' && table[at + 3] <= '9') listed.push_back(table[at + 3] - '0');
    }
    EXPECT_EQ(listed, c.codes) << CommandName(c.command) << "\n" << table;
  }
  // The read community's default is named, never the one in effect.
  EXPECT_NE(HelpText(Command::kRead)
                .find("`harbor`, which\n                        $ORVALINK_DEFAULT_COMMUNITY"),
            std::string::npos);
  // status never writes: it offers no write community, and takes none.
  EXPECT_EQ(HelpText(Command::kStatus).find("--write-community"), std::string::npos);
  // Finding the option here shows that the search text is spelled as the help spells it, which
  // gives its absence from the status help a meaning.
  EXPECT_NE(HelpText(Command::kSet).find("--write-community"), std::string::npos);
}

}  // namespace
}  // namespace orvalink::cli
