/*
 * Tests ParseConfiguration on YAML texts written out or built here, and LoadConfiguration on a
 * path that cannot be opened. Accepted texts are checked field by field, defaults included.
 * Refused texts mostly sit in tables that pair each with a fragment its error must hold, often
 * with the line number. The word `topsecret` stands in for secrets, and the table loops check that
 * no error repeats it, so a new case should use the same word.
 */
#include "device/configuration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvalink::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// `office` sets all four settings and `lab` only its community, so lab shows the defaults: version
// 1, a timeout of 100 hundredths of a second and 2 retries.
TEST(ConfigurationTest, ReadsAuthsWithTheirDefaults) {
  std::string error;
  std::optional<Configuration> config = ParseConfiguration(
      "# site A\n"
      "auths:\n"
      "  office:\n"
      "    community: s3cret\n"
      "    version: 2\n"
      "    timeout: 1.5\n"
      "    retries: 0\n"
      "  lab:\n"
      "    community: \"with space\"\n"
      "default_auth: lab\n",
      "exporter.yml", &error);
  // Has to be an ASSERT, since the lines below dereference config.
  ASSERT_TRUE(config) << error;
  ASSERT_EQ(config->auths.size(), 2u);
  const Auth& office = config->auths.at("office");
  EXPECT_EQ(office.community, "s3cret");
  EXPECT_EQ(office.version, 2);
  // 1.5 seconds, kept in hundredths.
  EXPECT_EQ(office.timeout, 150);
  EXPECT_EQ(office.retries, 0);
  const Auth& lab = config->auths.at("lab");
  EXPECT_EQ(lab.community, "with space");
  EXPECT_EQ(lab.version, 1);
  EXPECT_EQ(lab.timeout, 100);
  EXPECT_EQ(lab.retries, 2);
  // Compares addresses: Find points into config itself. An empty name leads to default_auth, here
  // lab, while an unknown name gives null and not the default.
  EXPECT_EQ(config->Find(""), &lab) << "no auth= takes the default";
  EXPECT_EQ(config->Find("office"), &office);
  EXPECT_EQ(config->Find("nobody"), nullptr);
}

// Gives each version 3 setting once, with protocols, passphrases and level that agree with one
// another.
TEST(ConfigurationTest, ReadsAnSnmpV3Auth) {
  std::string error;
  auto config = ParseConfiguration(
      "auths:\n  secure:\n    version: 3\n    username: monitor\n"
      "    security_level: authPriv\n    auth_protocol: SHA256\n    password: auth-phrase\n"
      "    priv_protocol: AES256\n    priv_password: priv-phrase\n    context_name: ctx\n",
      "exporter.yml", &error);
  ASSERT_TRUE(config) << error;
  const Auth& secure = config->auths.at("secure");
  EXPECT_EQ(secure.version, 3);
  EXPECT_EQ(secure.username, "monitor");
  // Protocols are stored as the integer values of the snmp_client enumerators, so renumbering
  // those breaks this check and the one for privProtocol.
  EXPECT_EQ(secure.authProtocol, 4);
  EXPECT_EQ(secure.authPassphrase, "auth-phrase");
  EXPECT_EQ(secure.privProtocol, 4);
  EXPECT_EQ(secure.privPassphrase, "priv-phrase");
  EXPECT_EQ(secure.contextName, "ctx");
  EXPECT_TRUE(secure.community.empty());
}

TEST(ConfigurationTest, NamesEachFaultWithItsLineAndNeverACommunity) {
  struct Case {
    const char* text;
    const char* fault;  // what the message must hold
  } cases[] = {
      {"auths:\n  a:\n    community: topsecret\n    version: 4\n",
       "exporter.yml:4: auths.a.version: must be 1, 2 (SNMPv2c) or 3"},
      // SNMPv3: the user is required, no community, each protocol with its
      // passphrase, the level the protocols make.
      {"auths:\n  a:\n    community: topsecret\n    version: 3\n",
       "exporter.yml:3: auths.a.username: is missing"},
      {"auths:\n  a:\n    community: topsecret\n    version: 3\n    username: u\n",
       "auths.a.community: is not used with version 3"},
      {"auths:\n  a:\n    version: 3\n    username: u\n    auth_protocol: SHA\n",
       "auths.a.password: is missing"},
      {"auths:\n  a:\n    version: 3\n    username: u\n    password: topsecret\n",
       "auths.a.auth_protocol: is missing"},
      {"auths:\n  a:\n    version: 3\n    username: u\n    priv_protocol: AES\n"
       "    priv_password: topsecret\n",
       "privacy needs authentication"},
      {"auths:\n  a:\n    version: 3\n    username: u\n    auth_protocol: SHA1024\n",
       "exporter.yml:5: auths.a.auth_protocol: must be MD5, SHA"},
      {"auths:\n  a:\n    version: 3\n    username: u\n    security_level: authPriv\n"
       "    auth_protocol: SHA\n    password: topsecret\n",
       "auths.a.security_level: is authPriv, but the protocols given make authNoPriv"},
      {"auths:\n  a:\n    version: 3\n    username: u\n    auth_protocol: MD5\n"
       "    password: short\n",
       "auths.a.password: must have at least 8 characters"},
      {"auths:\n  a:\n    community: topsecret\n    username: u\n",
       "auths.a.username: applies to version 3 only"},
      {"auths:\n  a:\n    community: topsecret\n    comunity: x\n",
       "exporter.yml:4: auths.a.comunity: is not a setting"},
      {"auths:\n  a:\n    version: 1\n", "auths.a.community: is missing"},
      {"auths:\n  a:\n    community: \"\"\n", "auths.a.community: must be a non-empty text"},
      {"auths:\n  a:\n    community: topsecret\n    timeout: 0\n",
       "exporter.yml:4: auths.a.timeout: must be a number"},
      {"auths:\n  a:\n    community: topsecret\n    timeout: soon\n", "auths.a.timeout"},
      {"auths:\n  a:\n    community: topsecret\n    retries: 1.5\n",
       "auths.a.retries: must be a whole number"},
      {"auths:\n  a:\n    community: topsecret\n    retries: 11\n", "auths.a.retries"},
      {"auths:\n  a b:\n    community: topsecret\n", "exporter.yml:2: auths: an auth name is"},
      {"auths:\n  a: topsecret\n", "auths.a: must be a mapping"},
      {"auths:\n  a:\n    community: topsecret\ndefault_auth: b\n", "default_auth: names b, which"},
      {"auths:\n  a:\n    community: topsecret\ntargets: {}\n",
       "exporter.yml:4: targets: is not a section (auths, default_auth, modules)"},
      {"auths: {}\n", "auths: must map at least one"},
      {"default_auth: a\n", "has no `auths` section"},
      {"- topsecret\n", "must be a mapping with an `auths` section"},
      {"auths:\n  a:\n    community: [topsecret\n", "not valid YAML"},
      {"auths:\n  a:\n    community: topsecret\n  a:\n    community: topsecret\n",
       "auths.a: is given twice"},
      {"auths:\n  a:\n    community: "
       "0123456789012345678901234567890123456789012345678901234567890123\n",
       "auths.a.community: is longer than 63 characters"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseConfiguration(c.text, "exporter.yml", &error)) << c.text;
    EXPECT_THAT(error, HasSubstr(c.fault)) << c.text;
    // This covers secrets in the wrong place too, as in `a: topsecret`, where the whole auth is a
    // plain text.
    EXPECT_THAT(error, Not(HasSubstr("topsecret"))) << c.text;
    // The community that is too long has 64 digits, one past the limit of 63, and begins with this
    // run.
    EXPECT_THAT(error, Not(HasSubstr("0123456789"))) << c.text;
  }
}

TEST(ConfigurationTest, RefusesASecondDocumentAndDeepNesting) {
  const std::string good = "auths:\n  a:\n    community: topsecret\n";
  // Puts the given number of collections inside one another: 2 levels of brackets give `auths:
  // [[]]`. The root mapping comes on top as one more level.
  auto nested = [](int levels, const char* open, const char* close) {
    std::string text = "auths: ";
    for (int i = 0; i < levels; ++i) text += open;
    for (int i = 0; i < levels; ++i) text += close;
    return text + "\n";
  };
  std::string block = "auths:\n";
  // Each key is indented two spaces more than the one before, k0 by 2 and k69 by 140. With the
  // root that nests 71 mappings without a bracket, so block style is covered as well.
  for (int i = 0; i < 70; ++i)
    block += std::string(2 * i + 2, ' ') + "k" + std::to_string(i) + ":\n";
  struct Case {
    std::string text;
    std::string fault;
  } cases[] = {
      {good + "---\nauths:\n  b:\n    community: other\n",
       "exporter.yml:5: holds a second YAML document"},
      {good + "...\n---\n- x\n", "holds a second YAML document"},
      {nested(100000, "[", "]"), "exporter.yml:1: nested deeper than 64 levels"},
      {nested(100000, "{a: ", "}"), "nested deeper than 64 levels"},
      {nested(64, "[", "]"), "nested deeper than 64 levels"},
      {block, "nested deeper than 64 levels"},
  };
  for (const Case& c : cases) {
    std::string error;
    // Shows only the first 80 characters on failure, as some of the texts run to 100000 levels.
    EXPECT_FALSE(ParseConfiguration(c.text, "exporter.yml", &error)) << c.text.substr(0, 80);
    EXPECT_THAT(error, HasSubstr(c.fault)) << c.text.substr(0, 80);
    EXPECT_THAT(error, Not(HasSubstr("topsecret")));
  }
  std::string error;
  // `...` ends a document without starting another, so this is still a single one.
  EXPECT_TRUE(ParseConfiguration(good + "...\n", "exporter.yml", &error)) << error;
  // 62 lists and the root make 63 levels, within the limit. The text is refused all the same,
  // because `auths` must be a mapping, so the message has to be checked and not just the result.
  EXPECT_FALSE(ParseConfiguration(nested(62, "[", "]"), "exporter.yml", &error));
  EXPECT_THAT(error, Not(HasSubstr("nested"))) << "62 levels under the root are allowed";
}

// Auth `a` has two faults and `b` one. Finding all three shows that a bad version stops neither
// the remaining checks of its own auth nor the reading of the next.
TEST(ConfigurationTest, ReportsEveryFaultAtOnce) {
  std::string error;
  EXPECT_FALSE(
      ParseConfiguration("auths:\n  a:\n    version: 9\n  b:\n    community: x\n    retries: -1\n",
                         "exporter.yml", &error));
  EXPECT_THAT(error, HasSubstr("auths.a.version"));
  EXPECT_THAT(error, HasSubstr("auths.a.community: is missing"));
  EXPECT_THAT(error, HasSubstr("auths.b.retries"));
}

TEST(ConfigurationTest, AFileThatCannotBeReadIsNamed) {
  std::string error;
  EXPECT_FALSE(LoadConfiguration("/nonexistent/exporter.yml", &error));
  // The whole message is compared: with nothing parsed, there is no line to give.
  EXPECT_EQ(error, "/nonexistent/exporter.yml: cannot be read");
}

}  // namespace
}  // namespace orvalink::cli

namespace orvalink::cli {
namespace {

// First reads two valid modules, one with lookups and one without, then runs a table of faulty
// `modules` sections.
TEST(ConfigurationTest, ReadsModulesAndNamesTheirFaults) {
  std::string error;
  std::optional<Configuration> config = ParseConfiguration(
      "auths:\n  a:\n    community: topsecret\n"
      "modules:\n"
      "  zebra:\n"
      "    elements: [genHWAddress, 5012, prtMarkerSuppliesTable]\n"
      "    lookups:\n"
      "      - table: prtMarkerSuppliesTable\n"
      "        column: prtMarkerSuppliesDescription\n"
      "        label: description\n"
      "  bare:\n"
      "    elements:\n      - sysName\n",
      "exporter.yml", &error);
  ASSERT_TRUE(config) << error;
  ASSERT_EQ(config->modules.size(), 2u);
  const ExporterModule& zebra = config->modules.at("zebra");
  // The order of the file is kept, and `5012` stays a text although YAML could take it for a
  // number.
  EXPECT_EQ(zebra.elements,
            (std::vector<std::string>{"genHWAddress", "5012", "prtMarkerSuppliesTable"}));
  ASSERT_EQ(zebra.lookups.size(), 1u);
  EXPECT_EQ(zebra.lookups[0].column, "prtMarkerSuppliesDescription");
  EXPECT_EQ(zebra.lookups[0].label, "description");
  EXPECT_TRUE(config->modules.at("bare").lookups.empty());

  const std::string auths = "auths:\n  a:\n    community: topsecret\n";
  // The lookup with only table and column fails for its size, before its names are looked at. The
  // label `index` is well formed and fails because it is reserved.
  struct Case {
    const char* text;
    const char* fault;
  } cases[] = {
      {"modules:\n  printer:\n    elements: [sysName]\n",
       "exporter.yml:5: modules.printer: is the built-in module"},
      {"modules:\n  m:\n    lookups: []\n", "modules.m.elements: is missing"},
      {"modules:\n  m:\n    elements: []\n", "modules.m.elements: must list at least one"},
      {"modules:\n  m:\n    elements: [\"a b\"]\n",
       "exporter.yml:6: modules.m.elements: an element"},
      {"modules:\n  m:\n    elements: [sysName]\n    colour: red\n",
       "exporter.yml:7: modules.m.colour: is not a setting"},
      {"modules:\n  m:\n    elements: [t]\n    lookups:\n      - table: t\n        column: c\n",
       "modules.m.lookups: a lookup is a mapping of table, column"},
      {"modules:\n  m:\n    elements: [t]\n    lookups:\n      - {table: t, column: c, label: "
       "index}\n",
       "modules.m.lookups.label: must be a label name"},
      {"modules:\n  m b:\n    elements: [t]\n", "modules: a module name is"},
      {"modules: [a]\n", "modules: must map module names"},
  };
  for (const Case& c : cases) {
    // Adds the text of the case to any check that fails in this round.
    SCOPED_TRACE(c.text);
    std::string fault;
    EXPECT_FALSE(ParseConfiguration(auths + c.text, "exporter.yml", &fault));
    EXPECT_THAT(fault, HasSubstr(c.fault));
    EXPECT_THAT(fault, Not(HasSubstr("topsecret")));
  }
}

}  // namespace
}  // namespace orvalink::cli
