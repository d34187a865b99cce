// The map-file generator on real MIB modules (../shared/mibs, or where
// ORVALINK_MIBS points; skipped, saying so, without them): the lines it
// writes for HOST-RESOURCES-MIB and Printer-MIB against the default maps,
// ids and index entries, labels, and the faults of real and broken modules.
#include "mib/maps_from_mib.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
       FromMibResult::kUnreadable,
       "the root noSuchObject is neither an OID nor an object"},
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
  EXPECT_THAT(brother.err, ::testing::ContainsRegex("; [0-9]+ are needed"));
}

// Modules with SMI errors the parser goes on past: each fault is a warning
// at its file and line, and what is written passes check-maps beside the
// default maps, labels included, without a warning.
TEST(MapsFromMibTest, FlawedVendorModulesWriteCleanMaps) {
  SKIP_WITHOUT_MIBS();
  agents::TempDir dir("from-mib-vendor");
  for (const char* name : {"HRMap.txt", "PrintMap.txt", "VessJMap.txt", "VessNMap.txt",
                           "HRLabels.txt", "PrintLabels.txt"}) {
    std::filesystem::path source = std::filesystem::path(ORVALINK_SOURCE_DIR "/maps") / name;
    if (std::filesystem::exists(source)) {
      ASSERT_TRUE(dir.WriteFile(name, FileText(source.string())));
    }
  }
  Generated run = Generate({"--ids", "5000-5999", "--out", dir.path() + "/VessMap.txt", "--labels",
                            dir.path() + "/VessLabels.txt", "ESI-MIB", "ZEBRA-QL-MIB"},
                           dir.path());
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
