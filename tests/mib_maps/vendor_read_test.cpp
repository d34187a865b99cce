// Vendor map files from MIB modules, read from real printers: the lines
// `orvalink maps from-mib` writes for a label printer's (ESI-MIB and
// ZEBRA-QL-MIB) and a laser printer's (BROTHER-MIB) private MIBs, installed
// as VessMap.txt beside a copy of the built module with the default maps,
// and read from the printers' recordings served by snmpsimd. Every
// enterprise value the modules define arrives as recorded. The MIB modules
// and the recordings live outside the project; the tests skip, saying so,
// where they are absent.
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

#include "agents/recordings.h"
#include "agents/snmpsim_agent.h"
#include "agents/temp_dir.h"
#include "contract/dse_interfaces.h"
#include "host/completion_callback.h"
#include "host/settings_parent.h"
#include "host/variant.h"
#include "mib/maps_from_mib.h"
#include "module/module_fixture.h"
#include "platform/codepage.h"
#include "platform/com_ptr.h"
#include "schema/map_file_parser.h"
#include "schema/oid_array.h"

namespace {

using host::Variant;
using platform::ComPtr;

const std::string kSource = ORVALINK_SOURCE_DIR;

std::string MibFolder() {
  if (const char* folder = std::getenv("ORVALINK_MIBS"); folder != nullptr && *folder != '\0')
    return folder;
  return kSource + "/../shared/mibs";
}
using agents::ReadRecording;
using agents::Recorded;
using agents::RecordingFolder;

std::string Unhex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// What the provider hands a host for a recorded value, as text: numbers in
// decimal (Counter32 and the like as the signed 32-bit pattern), octets up
// to their first zero byte in the ANSI code page (the hex of every byte for
// an element of syntax octets), OIDs and addresses dotted.
std::string Expected(const Recorded& recorded, int32_t syntax) {
  const std::string& tag = recorded.tag;
  if (syntax == orvalink::kMapSyntaxOctets && (tag == "4" || tag == "4x")) {
    // Binary strings: the hex of every byte.
    std::string bytes = tag == "4x" ? Unhex(recorded.value) : recorded.value;
    std::string text;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (unsigned char b : bytes) {
      if (!text.empty()) text += ' ';
      text += kDigits[b >> 4];
      text += kDigits[b & 0x0F];
    }
    return text;
  }
  if (tag == "2" || tag == "65" || tag == "66" || tag == "67") {
    return std::to_string(static_cast<int32_t>(static_cast<uint32_t>(std::stoll(recorded.value))));
  }
  if (tag == "64x") {
    std::string bytes = Unhex(recorded.value);
    std::string text;
    for (unsigned char b : bytes) text += (text.empty() ? "" : ".") + std::to_string(b);
    return text;
  }
  std::string bytes = tag == "4x" ? Unhex(recorded.value) : recorded.value;
  return bytes.substr(0, bytes.find('\0'));
}

std::string Got(const Variant& value) {
  if (value.vt() == VT_I4) return std::to_string(*value.AsInt());
  if (value.vt() != VT_BSTR) return "(VARIANT type " + std::to_string(value.vt()) + ")";
  const VARIANT* v = value.get();
  int units = static_cast<int>(SysStringLen(V_BSTR(v)));
  if (units == 0) return "";
  int bytes = WideCharToMultiByte(CP_ACP, 0, V_BSTR(v), units, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, V_BSTR(v), units, text.data(), bytes, nullptr, nullptr);
  return text;
}

// A line of the map file written.
struct MapLine {
  std::string name;
  int32_t id = 0;
  std::string oid;
  int32_t kind = 0;
  bool readable = false;
  int32_t syntax = 0;
};

std::vector<MapLine> MapLines(const std::string& path) {
  std::vector<MapLine> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (orvalink::IsCommentLine(line)) continue;
    auto d = orvalink::ParseLine(line);
    if (d)
      lines.push_back(
          {d->name, d->id, orvalink::OidText(d->oid), d->kind, d->IsAccessible(), d->syntax});
  }
  return lines;
}

bool Below(const std::string& oid, const std::string& prefix) {
  return oid.size() > prefix.size() && oid.compare(0, prefix.size(), prefix) == 0 &&
         oid[prefix.size()] == '.';
}

// Instances compared as OIDs, sub-identifier by sub-identifier.
bool InstanceLess(const std::string& a, const std::string& b) {
  orvalink::OidArray x, y;
  orvalink::ParseOid(a, &x);
  orvalink::ParseOid(b, &y);
  return orvalink::OidText(x) != orvalink::OidText(y) &&
         std::lexicographical_compare(x.components(), x.components() + x.count(), y.components(),
                                      y.components() + y.count());
}

// Every composite and collection of the tree below composite, by id
// (FindElement finds scalars only).
void Containers(IDSE_COMPOSITE* composite, std::map<INT, ComPtr<IDSE_ELEMENT>>* found) {
  ComPtr<IDSE_EP_ITERATOR> children;
  if (composite->get_ElementIterator(children.put()) != S_OK) return;
  children->Reset();
  for (Variant v; children->Next(1, v.put(), nullptr) == S_OK && v.vt() == VT_UNKNOWN;) {
    auto* element = static_cast<IDSE_ELEMENT*>(v.AsUnknown());
    DSE_ELEMENT_TYPE type = DSE_SCALAR;
    INT id = 0;
    element->get_ElementType(&type);
    element->get_ElementId(&id);
    if (type == DSE_SCALAR) continue;
    element->AddRef();
    (*found)[id] = ComPtr<IDSE_ELEMENT>::Adopt(element);
    if (type == DSE_COMPOSITE) Containers(static_cast<IDSE_COMPOSITE*>(element), found);
  }
}

class VendorReadTest : public ::testing::Test {
 protected:
  // Writes VessMap.txt from modules beside the default maps in a folder of
  // its own; false (the test skips) without the MIBs or the recording.
  bool Prepare(const std::string& recording, const std::vector<std::string>& args) {
    recordingPath_ = RecordingFolder() + "/" + recording;
    if (!std::filesystem::exists(MibFolder() + "/SNMPv2-SMI")) {
      skip_ = "no MIB modules at " + MibFolder() + " (set ORVALINK_MIBS)";
      return false;
    }
    if (!std::filesystem::exists(recordingPath_)) {
      skip_ = "no recording at " + recordingPath_ + " (set ORVALINK_RECORDINGS)";
      return false;
    }
    for (const auto& entry : std::filesystem::directory_iterator(kSource + "/maps")) {
      if (entry.path().extension() == ".txt")
        std::filesystem::copy_file(entry.path(),
                                   maps_.path() + "/" + entry.path().filename().string());
    }
    std::vector<std::string> all = {"--mib-path", MibFolder(),
                                    "--mib-path", MibFolder() + "/vendor",
                                    "--ids",      "5000-5999",
                                    "--maps-dir", maps_.path(),
                                    "--out",      maps_.path() + "/VessMap.txt"};
    all.insert(all.end(), args.begin(), args.end());
    std::string out, err;
    EXPECT_EQ(orvalink::cli::mib::RunMapsFromMib(all, "", &out, &err),
              orvalink::cli::mib::FromMibResult::kOk)
        << err;
    return true;
  }

  // Reads every vendor element through the module and compares each value
  // with the recording; the number of recorded values below each prefix
  // that arrived as recorded.
  std::map<std::string, int> ReadAndCompare(const std::vector<std::string>& prefixes) {
    std::map<std::string, int> matched;
    std::set<std::string> arrived;  // OIDs whose value arrived as recorded
    auto recorded = ReadRecording(recordingPath_);
    auto agent = agents::SnmpsimAgent::FromFile("harbor", recordingPath_);
    if (!agent->running()) {
      ADD_FAILURE() << "snmpsimd: " << agent->error();
      return matched;
    }
    module_test::LoadedModule module(maps_.path());
    EXPECT_TRUE(module.loaded()) << module.error();
    if (!module.loaded()) return matched;
    std::vector<MapLine> lines = MapLines(maps_.path() + "/VessMap.txt");
    auto parent =
        host::SettingsParent::Create({.address = agent->address(), .timeout = 100, .retries = 1});
    {
      auto schema = module.Schema();
      ComPtr<IDSE_COMPOSITE> top = schema.As<IDSE_COMPOSITE>(IID_IDSE_COMPOSITE);
      EXPECT_EQ(top->SetParent(parent->element()), S_OK);
      auto count = [&](const std::string& oid, const std::string& got, int32_t syntax) {
        auto found = recorded.find(oid);
        if (found == recorded.end()) return;
        EXPECT_EQ(got, Expected(found->second, syntax)) << oid;
        if (got != Expected(found->second, syntax)) return;
        arrived.insert(oid);
      };
      std::map<INT, ComPtr<IDSE_ELEMENT>> containers;
      Containers(top.get(), &containers);
      for (size_t i = 0; i < lines.size(); ++i) {
        const MapLine& line = lines[i];
        if (line.kind == orvalink::kKindRow &&
            (i == 0 || lines[i - 1].kind != orvalink::kKindTable)) {
          // A group: its scalars in one read.
          if (containers.count(line.id) == 0) {
            ADD_FAILURE() << line.name << " is not in the tree";
            continue;
          }
          IDSE_ELEMENT* group = containers[line.id].get();
          host::CompletionCallback callback;
          EXPECT_EQ(group->GetValue(&callback), S_OK);
          for (size_t k = i + 1; k < lines.size() && Below(lines[k].oid, line.oid); ++k) {
            if (lines[k].kind > orvalink::kKindFixed || !lines[k].readable ||
                (k > i + 1 && lines[k - 1].kind == orvalink::kKindTable))
              continue;
            ComPtr<IDSE_ELEMENT> scalar;
            if (schema->FindElement(lines[k].id, scalar.put()) != S_OK) {
              ADD_FAILURE() << lines[k].name;
              continue;
            }
            Variant value;
            static_cast<IDSE_SCALAR*>(scalar.get())->get_ElementValue(value.put());
            count(lines[k].oid + ".0", Got(value), lines[k].syntax);
          }
        }
        if (line.kind == orvalink::kKindTable)
          ReadTable(containers[line.id].get(), lines, i, recorded, count);
      }
    }
    parent.reset();
    for (const std::string& oid : arrived) {
      for (const std::string& prefix : prefixes) matched[prefix] += Below(oid, prefix);
    }
    return matched;
  }

  // A table: its rows one by one, each column at the row's instance, the
  // instances being those the recording holds below the table's columns.
  template <typename Count>
  void ReadTable(IDSE_ELEMENT* element, const std::vector<MapLine>& lines, size_t at,
                 const std::map<std::string, Recorded>& recorded, Count count) {
    ASSERT_NE(element, nullptr) << lines[at].name << " is not in the tree";
    auto* table = static_cast<IDSE_COLLECTION*>(element);
    host::CompletionCallback callback;
    EXPECT_EQ(table->GetValue(&callback), S_OK);
    std::vector<const MapLine*> columns;
    for (size_t k = at + 2; k < lines.size() && Below(lines[k].oid, lines[at].oid); ++k) {
      if (lines[k].readable) columns.push_back(&lines[k]);
    }
    std::vector<std::string> instances;
    for (const MapLine* column : columns) {
      for (auto it = recorded.lower_bound(column->oid + ".");
           it != recorded.end() && Below(it->first, column->oid); ++it) {
        instances.push_back(it->first.substr(column->oid.size() + 1));
      }
    }
    std::sort(instances.begin(), instances.end(), InstanceLess);
    instances.erase(std::unique(instances.begin(), instances.end()), instances.end());
    ComPtr<IDSE_EP_ITERATOR> rows;
    ASSERT_EQ(table->get_ElementIterator(rows.put()), S_OK);
    std::vector<ComPtr<IDSE_ELEMENT>> cells;
    for (const MapLine* column : columns) {
      cells.emplace_back();
      ASSERT_EQ(rows->FindElement(column->id, cells.back().put()), S_OK) << column->name;
    }
    rows->Reset();
    size_t row = 0;
    for (Variant v; rows->Next(1, v.put(), nullptr) == S_OK && !v.empty(); ++row) {
      ASSERT_LT(row, instances.size()) << lines[at].name << " has more rows than the recording";
      for (size_t c = 0; c < columns.size(); ++c) {
        Variant value;
        static_cast<IDSE_SCALAR*>(cells[c].get())->get_ElementValue(value.put());
        count(columns[c]->oid + "." + instances[row], Got(value), columns[c]->syntax);
      }
    }
    EXPECT_EQ(row, instances.size()) << lines[at].name;
  }

  agents::TempDir maps_{"vendor-maps"};
  std::string recordingPath_;
  std::string skip_;
};

// ESI-MIB and ZEBRA-QL-MIB, both SMIv1 modules with SMI errors, on the
// label printer: 246 of its enterprise values are ESI-MIB's, 73
// ZEBRA-QL-MIB's. The patched recording answers every OID (the original
// falls silent in hrDeviceTable, which these reads do not touch, but the
// whole-tree read of the module would).
TEST_F(VendorReadTest, LabelPrinterEnterpriseValuesArrive) {
  if (!Prepare("patched/librenms-zebra.snmprec", {"ESI-MIB", "ZEBRA-QL-MIB"}))
    GTEST_SKIP() << skip_;
  std::map<std::string, int> matched = ReadAndCompare({"1.3.6.1.4.1.683", "1.3.6.1.4.1.10642"});
  EXPECT_EQ(matched["1.3.6.1.4.1.683"], 246);
  EXPECT_EQ(matched["1.3.6.1.4.1.10642"], 73);
}

// BROTHER-MIB holds more objects than one file's 1,000 ids: the roots of the
// subtrees the laser printer answers keep it within VessMap.txt's range, and
// its four enterprise values (device ID text, serial number, firmware,
// device name) arrive.
TEST_F(VendorReadTest, LaserPrinterValuesUnderChosenRootsArrive) {
  if (!Prepare("librenms-brother_hl5370dw.snmprec",
               {"--root", "1.3.6.1.4.1.2435.2.3.9.1.1", "--root",
                "1.3.6.1.4.1.2435.2.3.9.4.2.1.5.5", "--root", "1.3.6.1.4.1.2435.2.4.3.1240.6",
                "--root", "1.3.6.1.4.1.2435.2.4.3.2435.5.13", "BROTHER-MIB"})) {
    GTEST_SKIP() << skip_;
  }
  std::map<std::string, int> matched = ReadAndCompare({"1.3.6.1.4.1.2435"});
  EXPECT_EQ(matched["1.3.6.1.4.1.2435"], 4);
}

}  // namespace
