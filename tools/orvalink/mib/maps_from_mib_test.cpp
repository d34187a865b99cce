// The map-file generator on real MIB modules (../shared/mibs, or where
// ORVALINK_MIBS points; skipped, saying so, without them): the lines it
// writes for HOST-RESOURCES-MIB and Printer-MIB against the default maps,
// ids and index entries, labels, and the faults of real and broken modules.
#include "mib/maps_from_mib.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "agents/temp_dir.h"
#include "commands/map_check.h"
#include "labels/labels_file.h"
#include "schema/map_file_parser.h"

namespace orvalink::cli::mib {
namespace {

using ::testing::HasSubstr;

std::string MibFolder() {
  if (const char* folder = std::getenv("ORVALINK_MIBS"); folder != nullptr && *folder != '\0')
    return folder;
  return ORVALINK_SOURCE_DIR "/../shared/mibs";
}

#define SKIP_WITHOUT_MIBS()                                            \
  do {                                                                 \
    if (!std::filesystem::exists(MibFolder() + "/SNMPv2-SMI")) {       \
      GTEST_SKIP() << "no MIB modules at " << MibFolder()              \
                   << " (set ORVALINK_MIBS to a folder holding them)"; \
    }                                                                  \
  } while (false)

struct Generated {
  FromMibResult result = FromMibResult::kFailed;
  std::string out;
  std::string err;
};

// The command with the MIB folders on its path and, unless args name one,
// an empty maps folder (no ids in use).
Generated Generate(std::vector<std::string> args, const std::string& mapsDir = "") {
  static agents::TempDir empty("from-mib-maps");
  std::vector<std::string> all = {"--mib-path", MibFolder(), "--mib-path", MibFolder() + "/vendor"};
  all.insert(all.end(), args.begin(), args.end());
  Generated run;
  run.result = RunMapsFromMib(all, mapsDir.empty() ? empty.path() : mapsDir, &run.out, &run.err);
  return run;
}

struct Line {
  std::unique_ptr<ElementDefinition> definition;
  std::string tableOid;  // the table the line belongs to, as the provider decides
};

// The definition lines of map text, in order, each with its table.
std::vector<Line> Lines(const std::string& text) {
  std::vector<Line> lines;
  std::string table;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (IsCommentLine(line) || line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::unique_ptr<ElementDefinition> definition = ParseLine(line);
    EXPECT_NE(definition, nullptr) << line;
    if (!definition) continue;
    std::string oid = OidText(definition->oid);
    if (definition->IsRootOid()) table.clear();
    if (definition->IsTable()) table = oid;
    bool inTable = !table.empty() && oid.compare(0, table.size() + 1, table + ".") == 0;
    lines.push_back({std::move(definition), inTable || oid == table ? table : ""});
  }
  return lines;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The default map files but VessMap.txt, for check-maps to load what the
// generator writes there beside them.
bool CopyDefaultMaps(agents::TempDir& dir) {
  for (const char* name : {"HRMap.txt", "PrintMap.txt", "VessJMap.txt", "VessNMap.txt",
                           "HRLabels.txt", "PrintLabels.txt"}) {
    std::filesystem::path source = std::filesystem::path(ORVALINK_SOURCE_DIR "/maps") / name;
    if (std::filesystem::exists(source) && !dir.WriteFile(name, FileText(source.string())))
      return false;
  }
  return true;
}

const char* KindClass(const ElementDefinition& d) {
  if (d.IsTable()) return "table";
  if (d.kind == kKindRow) return "row";
  if (d.IsRootOid()) return "root";
  return "value";
}

// Every element of the default maps (but the root) against the line the
// generator writes for its object: OID, syntax, access, table or row or
// value, the table it belongs to, and its index entries by the objects
// they name. hrPrinterDetectedErrorState is the one the defaults read as
// bits where the MIB says OCTET STRING.
TEST(MapsFromMibTest, DefaultMapsAgreeWithTheirModules) {
  SKIP_WITHOUT_MIBS();
  Generated run = Generate({"--ids", "10000-19999", "--root", "system", "--root", "host", "--root",
                            "printmib", "SNMPv2-MIB", "HOST-RESOURCES-MIB", "Printer-MIB"});
  ASSERT_EQ(run.result, FromMibResult::kOk) << run.err;
  std::vector<Line> generated = Lines(run.out);
  std::vector<Line> defaults = Lines(FileText(ORVALINK_SOURCE_DIR "/maps/HRMap.txt") +
                                     FileText(ORVALINK_SOURCE_DIR "/maps/PrintMap.txt"));
  std::map<std::string, const Line*> byOid;
  std::map<int32_t, std::string> generatedOid, defaultOid;
  for (const Line& line : generated) {
    byOid[OidText(line.definition->oid)] = &line;
    generatedOid[line.definition->id] = OidText(line.definition->oid);
  }
  for (const Line& line : defaults) defaultOid[line.definition->id] = OidText(line.definition->oid);
  auto indexOids = [](const ElementDefinition& d, const std::map<int32_t, std::string>& oidOf) {
    std::vector<std::string> oids;
    for (int i = 0; i < d.IndexCount(); ++i) {
      auto found = oidOf.find(d.IndexEntry(i));
      oids.push_back(found == oidOf.end() ? "id " + std::to_string(d.IndexEntry(i))
                                          : found->second);
    }
    return oids;
  };

  std::vector<std::string> differences;
  size_t compared = 0;
  for (const Line& line : defaults) {
    const ElementDefinition& want = *line.definition;
    if (want.IsRootOid()) continue;
    std::string oid = OidText(want.oid);
    auto found = byOid.find(oid);
    if (found == byOid.end()) {
      differences.push_back(want.name + " " + oid + ": not generated");
      continue;
    }
    const ElementDefinition& got = *found->second->definition;
    ++compared;
    auto differ = [&](const char* what, const std::string& a, const std::string& b) {
      if (a != b) differences.push_back(want.name + " " + what + ": default " + a + ", MIB " + b);
    };
    differ("name", want.name, got.name);
    if (want.name != "hrPrinterDetectedErrorState") {
      differ("syntax", std::string(KeywordText(SyntaxKeywords(), want.syntax)),
             std::string(KeywordText(SyntaxKeywords(), got.syntax)));
    }
    differ("access", std::string(KeywordText(AccessKeywords(), want.access)),
           std::string(KeywordText(AccessKeywords(), got.access)));
    differ("kind", KindClass(want), KindClass(got));
    differ("table", line.tableOid, found->second->tableOid);
    differ("index", ::testing::PrintToString(indexOids(want, defaultOid)),
           ::testing::PrintToString(indexOids(got, generatedOid)));
  }
  EXPECT_THAT(differences, ::testing::IsEmpty());
  EXPECT_GT(compared, 230u);
}

// Ids in OID order from the range, clear of the settings' 994-999 and of
// the ids other map files use, the same on every run; an index of another
// module's table named by the id the other map files give it.
TEST(MapsFromMibTest, IdsKeepClearAndIndexesNameOtherFiles) {
  SKIP_WITHOUT_MIBS();
  agents::TempDir maps("from-mib-ids");
  ASSERT_TRUE(maps.WriteFile("HRMap.txt", FileText(ORVALINK_SOURCE_DIR "/maps/HRMap.txt")));
  Generated first = Generate({"--ids", "990-3000", "Printer-MIB"}, maps.path());
  ASSERT_EQ(first.result, FromMibResult::kOk) << first.err;
  EXPECT_EQ(Generate({"--ids", "990-3000", "Printer-MIB"}, maps.path()).out, first.out);
  std::vector<Line> lines = Lines(first.out);
  ASSERT_GT(lines.size(), 150u);
  std::vector<Line> hr = Lines(FileText(ORVALINK_SOURCE_DIR "/maps/HRMap.txt"));
  std::set<int32_t> used;
  for (const Line& line : hr) used.insert(line.definition->id);
  int32_t previous = 0;
  std::string previousOid;
  for (const Line& line : lines) {
    int32_t id = line.definition->id;
    EXPECT_TRUE(id >= 990 && id <= 3000 && (id < 994 || id > 999)) << id;
    EXPECT_EQ(used.count(id), 0u) << line.definition->name << " takes id " << id << " of HRMap.txt";
    EXPECT_GT(id, previous);
    EXPECT_LT(previousOid, OidText(line.definition->oid) + "~") << "not in OID order";
    previous = id;
    if (line.definition->name == "prtMarkerSuppliesTable") {
      EXPECT_EQ(line.definition->IndexCount(), 2);
      EXPECT_EQ(line.definition->IndexEntry(0), 1051) << "hrDeviceIndex, as HRMap.txt has it";
    }
  }
}

// Labels from enumerations, textual conventions of another module and
// BITS; each line parses back.
TEST(MapsFromMibTest, LabelsNameEnumerationsAndBits) {
  SKIP_WITHOUT_MIBS();
  agents::TempDir dir("from-mib-labels");
  std::string labels = dir.path() + "/VessLabels.txt";
  Generated run =
      Generate({"--ids", "10000-19999", "--labels", labels, "--out", dir.path() + "/VessMap.txt",
                "HOST-RESOURCES-MIB", "Printer-MIB", "SNMPv2-MIB"});
  ASSERT_EQ(run.result, FromMibResult::kOk) << run.err;
  std::set<std::string> lines;
  std::istringstream in(FileText(labels));
  for (std::string line; std::getline(in, line);) {
    if (IsSkippedLabelLine(line)) continue;
    Label label;
    std::string error;
    EXPECT_TRUE(ParseLabelLine(line, &label, &error)) << line << ": " << error;
    lines.insert(line);
  }
  EXPECT_THAT(lines, ::testing::Contains("1.3.6.1.2.1.25.3.5.1.1\tenum\t3\tidle"));
  EXPECT_THAT(lines, ::testing::Contains("1.3.6.1.2.1.25.3.2.1.5\tenum\t5\tdown"));
  EXPECT_THAT(lines, ::testing::Contains("1.3.6.1.2.1.43.11.1.1.5\tenum\t3\ttoner"));
  EXPECT_THAT(lines, ::testing::Contains("1.3.6.1.2.1.43.18.1.1.2\tenum\t3\tcritical"));
}

}  // namespace
}  // namespace orvalink::cli::mib

namespace orvalink::cli::mib {
namespace {

// What cannot be written: each case exits as the table says and names the
// fault. Broken modules are written into a folder of the test's own.
TEST(MapsFromMibTest, RefusesWhatItCannotWrite) {
  SKIP_WITHOUT_MIBS();
  agents::TempDir dir("from-mib-faults");
  ASSERT_TRUE(dir.WriteFile(
      "LOST-IMPORT-MIB",
      "LOST-IMPORT-MIB DEFINITIONS ::= BEGIN\n"
      "IMPORTS OBJECT-TYPE, enterprises FROM SNMPv2-SMI\n"
      "        KestrelName FROM KESTREL-TC-MIB;\n"
      "kestrel OBJECT IDENTIFIER ::= { enterprises 32473 }\n"
      "kestrelName OBJECT-TYPE SYNTAX KestrelName MAX-ACCESS read-only STATUS current\n"
      "  DESCRIPTION \"A name.\" ::= { kestrel 1 }\n"
      "END\n"));
  ASSERT_TRUE(
      dir.WriteFile("BROKEN-MIB", "BROKEN-MIB DEFINITIONS ::= BEGIN\nthis is { not a MIB\n"));
  struct Case {
    std::vector<std::string> args;
    FromMibResult result;
    const char* message;
  } cases[] = {
      {{"--ids", "5000-5999", dir.path() + "/LOST-IMPORT-MIB"},
       FromMibResult::kUnreadable,
       "LOST-IMPORT-MIB:3: error: failed to locate MIB module `KESTREL-TC-MIB'"},
      {{"--ids", "5000-5999", dir.path() + "/BROKEN-MIB"},
       FromMibResult::kUnreadable,
       "BROKEN-MIB"},
      {{"--ids", "5000-5999", "NO-SUCH-MIB"},
       FromMibResult::kUnreadable,
       "error: failed to locate MIB module `NO-SUCH-MIB'"},
      // 1,077 objects and their groups do not fit one file's 1,000 ids.
      {{"--ids", "5000-5999", "BROTHER-MIB"}, FromMibResult::kUsage, "has 1000 free ids; "},
      {{"--ids", "5000-5999", "--root", "noSuchObject", "ESI-MIB"},
       FromMibResult::kUsage,
       "the root noSuchObject names no object of the modules read"},
      {{"--ids", "5999-5000", "ESI-MIB"}, FromMibResult::kUsage, "--ids takes FIRST-LAST"},
      {{"ESI-MIB"}, FromMibResult::kUsage, "--ids FIRST-LAST is needed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Generated run = Generate(c.args);
    EXPECT_EQ(run.result, c.result);
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_EQ(run.out, "");
  }
  Generated brother = Generate({"--ids", "5000-5999", "BROTHER-MIB"});
  EXPECT_THAT(brother.err, ::testing::ContainsRegex("; [0-9]+ are needed: name the subtrees to "
                                                    "write with --root"));
}

// Modules with SMI errors the parser goes on past: each fault is a warning
// at its file and line, and what is written passes check-maps beside the
// default maps, labels included, without a warning.
TEST(MapsFromMibTest, FlawedVendorModulesWriteCleanMaps) {
  SKIP_WITHOUT_MIBS();
  agents::TempDir dir("from-mib-vendor");
  ASSERT_TRUE(CopyDefaultMaps(dir));
  std::vector<std::string> args = {"--ids",    "5000-5999",
                                   "--out",    dir.path() + "/VessMap.txt",
                                   "--labels", dir.path() + "/VessLabels.txt",
                                   "ESI-MIB",  "ZEBRA-QL-MIB"};
  Generated run = Generate(args, dir.path());
  ASSERT_EQ(run.result, FromMibResult::kOk) << run.err;
  // The parser's warnings only when asked for.
  EXPECT_EQ(run.err,
            "wrote 618 definitions and 229 labels to VessMap.txt, VessLabels.txt; 0 warnings\n");
  args.push_back("--mib-warnings");
  run = Generate(args, dir.path());
  ASSERT_EQ(run.result, FromMibResult::kOk) << run.err;
  EXPECT_THAT(run.err,
              HasSubstr("vendor/ZEBRA-QL-MIB:16: warning: invalid status `current' in SMIv1 MIB"));
  EXPECT_THAT(run.err, ::testing::Not(HasSubstr("error")));
  MapCheckResult check = CheckMaps(dir.path());
  EXPECT_EQ(check.errors, 0u) << FormatMapCheck(check);
  EXPECT_EQ(check.warnings, 0u) << FormatMapCheck(check);
  EXPECT_GT(check.definitions, 800u);
  std::string map = FileText(dir.path() + "/VessMap.txt");
  EXPECT_THAT(map, HasSubstr("-- VessMap.txt: written by `orvalink maps from-mib` from ESI-MIB"));
  for (const Line& line : Lines(map)) EXPECT_LE(line.definition->id, 5999);
}

}  // namespace
}  // namespace orvalink::cli::mib

namespace orvalink::cli::mib {
namespace {

const std::string kFixtures = ORVALINK_SOURCE_DIR "/tests/data/mib_maps";

// The names of the definition lines of map text, in order.
std::vector<std::string> Names(const std::string& text) {
  std::vector<std::string> names;
  for (const Line& line : Lines(text)) names.push_back(line.definition->name);
  return names;
}

const ElementDefinition* Find(const std::vector<Line>& lines, const std::string& name) {
  for (const Line& line : lines) {
    if (line.definition->name == name) return line.definition.get();
  }
  return nullptr;
}

// Roots of every form that names nothing, or has no form at all, are
// refused before anything is written, each with its reason.
TEST(MapsFromMibTest, BadRootsAreUsageErrors) {
  SKIP_WITHOUT_MIBS();
  struct Case {
    const char* root;
    const char* message;
  } cases[] = {
      {"", "is neither an OID"},
      {" ", "is neither an OID"},
      {".", "is not an OID"},
      {"..", "is not an OID"},
      {"1..3", "is not an OID"},
      {"kestrel.3", "names no object: the modules define nothing at 1.3.6.1.4.1.32473.3"},
      {"kStatus.9", "names no object: the modules define nothing at 1.3.6.1.4.1.32473.2.9"},
      {"kStatus.x", "sub-identifiers after its name"},
      {"NOPE::kStatus", "names the module NOPE, which is not among the modules read"},
      {"KESTREL-MIB::sysName", "names no object of KESTREL-MIB"},
      {"1.3.6.1.4.1.32473.77", "the modules define nothing at 1.3.6.1.4.1.32473.77"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("root \"") + c.root + "\"");
    Generated run = Generate({"--ids", "5000-5999", "--root", c.root, kFixtures + "/KESTREL-MIB"});
    EXPECT_EQ(run.result, FromMibResult::kUsage);
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_EQ(run.out, "");
  }
}

// A root brings exactly what it names: an OID with a leading dot, a name
// with sub-identifiers below it, and a column or row of a table, which
// brings the table's line, its row's and its index column, so that the
// lines pass check-maps.
TEST(MapsFromMibTest, RootsWriteExactlyWhatTheyName) {
  SKIP_WITHOUT_MIBS();
  struct Case {
    const char* root;
    std::vector<std::string> names;
  } cases[] = {
      {".1.3.6.1.4.1.32473.2", {"kStatus", "kStatusPages", "kStatusState", "kStatusOptions"}},
      {"kStatus.1", {"kStatus", "kStatusPages"}},
      {"KESTREL-MIB::kStatusState", {"kStatus", "kStatusState"}},
      {"kJobName", {"kJobTable", "kJobEntry", "kJobIndex", "kJobName"}},
      {"kJobEntry", {"kJobTable", "kJobEntry", "kJobIndex", "kJobName", "kJobPages", "kJobStatus"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("root ") + c.root);
    agents::TempDir dir("from-mib-root");
    ASSERT_TRUE(CopyDefaultMaps(dir));
    Generated run = Generate({"--ids", "5000-5999", "--root", c.root, "--out",
                              dir.path() + "/VessMap.txt", kFixtures + "/KESTREL-MIB"},
                             dir.path());
    ASSERT_EQ(run.result, FromMibResult::kOk) << run.err;
    EXPECT_EQ(Names(FileText(dir.path() + "/VessMap.txt")), c.names);
    MapCheckResult check = CheckMaps(dir.path());
    EXPECT_EQ(check.errors + check.warnings, 0u) << FormatMapCheck(check);
  }
}

// What the MIB says, line by line: binary strings as octets, text as
// string, read-create kept, a table of index objects alone left out, BITS
// positions a labels file cannot hold dropped and named; the summary
// counts what was written, and check-maps takes it all.
TEST(MapsFromMibTest, WritesWhatTheModuleSays) {
  SKIP_WITHOUT_MIBS();
  agents::TempDir dir("from-mib-kestrel");
  ASSERT_TRUE(CopyDefaultMaps(dir));
  Generated run = Generate({"--ids", "5000-5999", "--out", dir.path() + "/VessMap.txt", "--labels",
                            dir.path() + "/VessLabels.txt", kFixtures + "/KESTREL-MIB"},
                           dir.path());
  ASSERT_EQ(run.result, FromMibResult::kOk) << run.err;
  EXPECT_EQ(run.err,
            kFixtures +
                "/KESTREL-MIB:35: warning: kStatusOptions: BITS positions beyond 65535 left out: "
                "far(65536), farther(70000)\n"
                "wrote 16 definitions and 11 labels to VessMap.txt, VessLabels.txt; 1 warning\n");
  std::vector<Line> lines = Lines(FileText(dir.path() + "/VessMap.txt"));
  struct Want {
    const char* name;
    const char* syntax;
    const char* access;
  } wants[] = {
      {"kStatusPages", "counter32", "read-only"}, {"kStatusOptions", "bits", "read-only"},
      {"kHardwareMac", "octets", "read-only"},    {"kHardwarePhys", "octets", "read-only"},
      {"kHardwareId", "octets", "read-only"},     {"kHardwareName", "string", "read-write"},
      {"kHardwareNote", "string", "read-only"},   {"kJobName", "string", "read-create"},
      {"kJobStatus", "integer", "read-create"},   {"kJobPages", "counter32", "read-only"},
  };
  for (const Want& want : wants) {
    const ElementDefinition* d = Find(lines, want.name);
    ASSERT_NE(d, nullptr) << want.name;
    EXPECT_EQ(KeywordText(SyntaxKeywords(), d->syntax), want.syntax) << want.name;
    EXPECT_EQ(KeywordText(AccessKeywords(), d->access), want.access) << want.name;
  }
  for (const char* name : {"kPairTable", "kPairEntry", "kPairFrom", "kPairTo", "kJammed"})
    EXPECT_EQ(Find(lines, name), nullptr) << name;
  EXPECT_THAT(FileText(dir.path() + "/VessLabels.txt"),
              HasSubstr("1.3.6.1.4.1.32473.2.3\tbit\t1\tstapler\n"));
  EXPECT_THAT(FileText(dir.path() + "/VessLabels.txt"), ::testing::Not(HasSubstr("far")));
  MapCheckResult check = CheckMaps(dir.path());
  EXPECT_EQ(check.errors + check.warnings, 0u) << FormatMapCheck(check);
}

// A fault only in a notification (SMIv1 TRAP-TYPE ::= 0) leaves the
// objects: written, with a warning; --strict refuses. A crash of the
// parser itself is a refusal naming the module, and the caller goes on.
TEST(MapsFromMibTest, NotificationFaultsWarnAndParserCrashesRefuse) {
  SKIP_WITHOUT_MIBS();
  const std::string field = MibFolder() + "/field";
  struct Case {
    std::vector<std::string> args;
    FromMibResult result;
    std::string message;
  } cases[] = {
      {{kFixtures + "/KESTREL-V1-MIB"},
       FromMibResult::kOk,
       "KESTREL-V1-MIB:25: warning: last subidentifier assigned to `kV1Started' may not be zero "
       "(in a notification, which map files do not hold: left out)"},
      {{"--strict", kFixtures + "/KESTREL-V1-MIB"},
       FromMibResult::kUnreadable,
       "KESTREL-V1-MIB:25: error: last subidentifier"},
      {{field + "/janitza/JANITZA-MIB-UMG96"}, FromMibResult::kOk, "wrote 75 definitions"},
      {{"--mib-path", field + "/fortinet", field + "/fortinet/MERU-WLAN-MIB"},
       FromMibResult::kUnreadable,
       "error: the MIB reader failed on " + field + "/fortinet/MERU-WLAN-MIB ("},
      {{"--mib-path", field + "/junose", "Juniper-DHCP-MIB"},
       FromMibResult::kUnreadable,
       "error: the MIB reader failed on Juniper-DHCP-MIB ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> args = {"--ids", "5000-5999"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Generated run = Generate(args);
    EXPECT_EQ(run.result, c.result);
    EXPECT_THAT(run.err, HasSubstr(c.message));
    if (c.result != FromMibResult::kOk) {
      EXPECT_EQ(run.out, "");
    }
  }
  Generated v1 = Generate({"--ids", "5000-5999", kFixtures + "/KESTREL-V1-MIB"});
  EXPECT_EQ(Names(v1.out), (std::vector<std::string>{"kestrelV1", "kV1Name", "kV1Pages"}));
}

// The options around the modules: each fault a usage error with its
// reason; --ids=A-B; a labels file no one reads warned of; --quiet.
TEST(MapsFromMibTest, OptionsAreCheckedAndQuietKeepsErrors) {
  SKIP_WITHOUT_MIBS();
  agents::TempDir dir("from-mib-options");
  const std::string module = kFixtures + "/KESTREL-MIB";
  struct Case {
    std::vector<std::string> args;
    FromMibResult result;
    std::string message;
  } cases[] = {
      {{"--ids", "5000-5999", "--maps-dir", "/nonexistent", module},
       FromMibResult::kUsage,
       "--maps-dir /nonexistent is not a folder"},
      {{"--ids", "5000-5999", "--out", dir.path() + "/X", "--labels", dir.path() + "/./X", module},
       FromMibResult::kUsage,
       "--out and --labels name the same file"},
      {{"--ids", "5000-9999999999", module}, FromMibResult::kUsage, "an id is at most 2147483647"},
      {{"--ids=5000-5999", module}, FromMibResult::kOk, "wrote 16 definitions to standard output"},
      {{"--ids", "5000-5999", "--out", dir.path() + "/VessMap.txt", "--labels",
        dir.path() + "/Labels.txt", module},
       FromMibResult::kOk,
       "Labels.txt will not be read: the labels of VessMap.txt are read from " + dir.path() +
           "/VessLabels.txt"},
      {{"--ids", "5000-5010", module}, FromMibResult::kUsage, "16 are needed"},
      // Id 1 is the root's, even where no map file says so.
      {{"--ids", "1-16", module}, FromMibResult::kUsage, "has 15 free ids; 16 are needed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Generated run = Generate(c.args);
    EXPECT_EQ(run.result, c.result);
    EXPECT_THAT(run.err, HasSubstr(c.message));
  }
  Generated quiet = Generate({"--ids", "5000-5999", "--quiet", module});
  EXPECT_EQ(quiet.result, FromMibResult::kOk);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(Lines(quiet.out).size(), 16u);
  quiet = Generate({"--ids", "5000-5010", "--quiet", module});
  EXPECT_THAT(quiet.err, HasSubstr("16 are needed"));
}

// Overrides from the command line and from a file: a syntax, a kind, an
// object left out with what lies below it; one that names nothing or asks
// what the object cannot take is refused.
TEST(MapsFromMibTest, OverridesChangeSyntaxKindAndLeaveOut) {
  SKIP_WITHOUT_MIBS();
  agents::TempDir dir("from-mib-overrides");
  const std::string module = kFixtures + "/KESTREL-MIB";
  ASSERT_TRUE(dir.WriteFile("overrides.txt",
                            "# the pages count is a counter in all but name\n"
                            "kStatusState:kind=dynamic\n"
                            "\n"
                            "  kHardwareNote:syntax=octets\n"
                            "kJobTable:ignore\n"));
  Generated run = Generate({"--ids", "5000-5999", "--override", "kHardwareId:syntax=string",
                            "--override=kHardwareMac:ignore", "--overrides",
                            dir.path() + "/overrides.txt", module});
  ASSERT_EQ(run.result, FromMibResult::kOk) << run.err;
  std::vector<Line> lines = Lines(run.out);
  EXPECT_EQ(Names(run.out),
            (std::vector<std::string>{"kStatus", "kStatusPages", "kStatusState", "kStatusOptions",
                                      "kHardware", "kHardwarePhys", "kHardwareId", "kHardwareName",
                                      "kHardwareNote"}));
  EXPECT_EQ(Find(lines, "kStatusState")->kind, kKindDynamic);
  EXPECT_EQ(Find(lines, "kHardwareId")->syntax, kMapSyntaxOctetString);
  EXPECT_EQ(Find(lines, "kHardwareNote")->syntax, kMapSyntaxOctets);

  ASSERT_TRUE(dir.WriteFile("bad.txt", "# fine\nkStatusState:colour=red\n"));
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--override", "kNothing:ignore"}, "--override: the modules define no object kNothing"},
      {{"--override", "kStatusState:syntax=text"}, "unknown syntax keyword \"text\""},
      {{"--override", "kStatusState:kind=table"}, "a value's kind is static, dynamic or fixed"},
      {{"--override", "kStatus:kind=static"}, "kStatus is a group, table or row"},
      {{"--override", "kStatusState"}, "an override is NAME:syntax=KEYWORD"},
      {{"--overrides", dir.path() + "/bad.txt"}, "bad.txt:2: an override is NAME:syntax=KEYWORD"},
      {{"--overrides", dir.path() + "/none.txt"}, "--overrides: cannot read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> args = {"--ids", "5000-5999", module};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Generated bad = Generate(args);
    EXPECT_EQ(bad.result, FromMibResult::kUsage);
    EXPECT_THAT(bad.err, HasSubstr(c.message));
    EXPECT_EQ(bad.out, "");
  }
}

}  // namespace
}  // namespace orvalink::cli::mib

namespace orvalink::cli::mib {
namespace {

// Every module of the MIB folder, vendor and field modules included (a
// crash of the parser, faults in a trap, BITS beyond 65535, very large
// modules): each is written or refused with an error that says why, the
// caller lives on, and what is written passes check-maps beside the
// default maps.
TEST(MapsFromMibTest, EveryModuleOfTheFolderWritesOrSaysWhy) {
  SKIP_WITHOUT_MIBS();
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(MibFolder())) {
    if (entry.is_regular_file() && entry.path().extension() != ".md") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 40u);
  size_t written = 0;
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.string());
    agents::TempDir dir("from-mib-every");
    ASSERT_TRUE(CopyDefaultMaps(dir));
    Generated run = Generate({"--mib-path", file.parent_path().string(), "--ids", "100000-199999",
                              "--out", dir.path() + "/VessMap.txt", file.string()},
                             dir.path());
    if (run.result != FromMibResult::kOk) {
      EXPECT_TRUE(run.result == FromMibResult::kUnreadable || run.result == FromMibResult::kUsage);
      EXPECT_THAT(run.err, ::testing::ContainsRegex("error: |orvalink: the modules define no"));
      continue;
    }
    ++written;
    EXPECT_THAT(run.err, HasSubstr("wrote "));
    MapCheckResult check = CheckMaps(dir.path());
    EXPECT_EQ(check.errors, 0u) << FormatMapCheck(check);
  }
  EXPECT_GT(written, 30u);
}

}  // namespace
}  // namespace orvalink::cli::mib
