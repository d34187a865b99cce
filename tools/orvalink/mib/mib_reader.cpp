#include "mib/mib_reader.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <set>

// libsmi's header names a parameter `class`, which C++ reserves.
#define class smi_class_
#include <smi.h>
#undef class

namespace orvalink::cli::mib {
namespace {

// libsmi is one parser per process; this lock makes a read its only user.
std::mutex smiLock;
// Where the parser's messages go during a read; set under smiLock.
std::vector<MibDiagnostic>* collected = nullptr;

// Messages of severity 0 and 1 mean the parser gave up on a module; 2 and 3
// are faults it went on past; higher ones are style notes, not reported.
constexpr int kReportedSeverity = 3;
constexpr int kFatalSeverity = 1;

void CollectMessage(char* path, int line, int severity, char* message, char*) {
  if (collected == nullptr) return;
  collected->push_back(
      {path ? path : "", line, message ? message : "", severity <= kFatalSeverity});
}

std::vector<uint32_t> OidOf(const SmiNode* node) {
  return std::vector<uint32_t>(node->oid, node->oid + node->oidlen);
}

bool StartsWith(const std::vector<uint32_t>& oid, const std::vector<uint32_t>& prefix) {
  return oid.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), oid.begin());
}

// The map-file keyword for a type: a textual convention or application
// type named on the way to the base type decides first (DateAndTime is an
// OCTET STRING, Counter32 an Unsigned32), then the base type.
std::string SyntaxKeyword(SmiType* type) {
  static const std::map<std::string, std::string, std::less<>> kNamed = {
      {"DateAndTime", "DateAndTime"}, {"IpAddress", "IpAddress"}, {"NetworkAddress", "IpAddress"},
      {"Counter32", "counter32"},     {"Counter", "counter32"},   {"Gauge32", "gauge32"},
      {"Gauge", "gauge32"},           {"Unsigned32", "gauge32"},  {"TimeTicks", "timeticks"},
      {"Counter64", "counter64"},     {"Opaque", "opaque"},
  };
  for (SmiType* t = type; t != nullptr; t = smiGetParentType(t)) {
    if (t->name == nullptr) continue;
    if (auto found = kNamed.find(t->name); found != kNamed.end()) return found->second;
  }
  if (type == nullptr) return "";
  switch (type->basetype) {
    case SMI_BASETYPE_INTEGER32:
    case SMI_BASETYPE_ENUM: return "integer";
    case SMI_BASETYPE_OCTETSTRING: return "string";
    case SMI_BASETYPE_OBJECTIDENTIFIER: return "oid";
    case SMI_BASETYPE_BITS: return "bits";
    // SMIv2 Unsigned32 travels as Gauge32 (RFC 2578 7.1.11).
    case SMI_BASETYPE_UNSIGNED32: return "gauge32";
    case SMI_BASETYPE_UNSIGNED64: return "counter64";
    default: return "";
  }
}

std::string AccessKeyword(SmiAccess access) {
  switch (access) {
    case SMI_ACCESS_READ_ONLY: return "read-only";
    // libsmi reports read-create as read-write.
    case SMI_ACCESS_READ_WRITE: return "read-write";
    default: return "not-accessible";
  }
}

// The named numbers of the nearest type on the way to the base type that
// has any.
std::vector<NamedNumber> NamedNumbers(SmiType* type, bool bits) {
  std::vector<NamedNumber> numbers;
  for (SmiType* t = type; t != nullptr && numbers.empty(); t = smiGetParentType(t)) {
    for (SmiNamedNumber* n = smiGetFirstNamedNumber(t); n != nullptr;
         n = smiGetNextNamedNumber(n)) {
      int64_t value =
          bits ? static_cast<int64_t>(n->value.value.unsigned32) : n->value.value.integer32;
      numbers.push_back({value, n->name ? n->name : ""});
    }
  }
  return numbers;
}

std::string RevisionOf(SmiModule* module) {
  time_t newest = 0;
  for (SmiRevision* r = smiGetFirstRevision(module); r != nullptr; r = smiGetNextRevision(r)) {
    newest = std::max(newest, r->date);
  }
  if (newest == 0) return "";
  std::tm utc{};
  gmtime_r(&newest, &utc);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
  return text;
}

bool ParseOidText(const std::string& text, std::vector<uint32_t>* oid) {
  oid->clear();
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t dot = text.find('.', start);
    std::string part =
        text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (part.empty() || part.size() > 10) return false;
    unsigned long long value = std::stoull(part);
    if (value > UINT32_MAX) return false;
    oid->push_back(static_cast<uint32_t>(value));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return oid->size() >= 2;
}

std::string JoinPath(const std::vector<std::string>& folders) {
  std::string path;
  for (const std::string& folder : folders) {
    if (!path.empty()) path += ':';
    path += folder;
  }
  return path;
}

class Reader {
 public:
  explicit Reader(MibReadResult* result) : result_(result) {}

  void Error(const std::string& file, int line, const std::string& message) {
    result_->diagnostics.push_back({file, line, message, true});
  }

  // Loads one module; false, with an error, when it cannot be used.
  bool Load(const std::string& wanted) {
    size_t before = result_->diagnostics.size();
    char* name = smiLoadModule(wanted.c_str());
    SmiModule* module = name ? smiGetModule(name) : nullptr;
    bool fatal =
        std::any_of(result_->diagnostics.begin() + static_cast<ptrdiff_t>(before),
                    result_->diagnostics.end(), [](const MibDiagnostic& d) { return d.error; });
    if (module == nullptr) {
      if (!fatal)
        Error(wanted, 0,
              "cannot read MIB module " + wanted + ": not on the MIB path, or it does not parse");
      return false;
    }
    std::string path = module->path ? module->path : wanted;
    bool importsFound = true;
    std::set<std::string> reported;
    for (SmiImport* i = smiGetFirstImport(module); i != nullptr; i = smiGetNextImport(i)) {
      if (i->module == nullptr || smiGetModule(i->module) != nullptr ||
          !reported.insert(i->module).second)
        continue;
      Error(path, 0,
            std::string(name) + " imports from " + i->module + ", which is not on the MIB path");
      importsFound = false;
    }
    if (!importsFound) return false;
    if (fatal) {
      Error(path, 0,
            "MIB module " + std::string(name) + " cannot be read: the parser gave up on it");
      return false;
    }
    modules_.push_back(module);
    result_->modules.push_back({name, module->path ? module->path : "", RevisionOf(module)});
    return true;
  }

  bool AddRoot(const std::string& text) {
    std::vector<uint32_t> oid;
    if (!ParseOidText(text, &oid)) {
      SmiNode* node = smiGetNode(nullptr, text.c_str());
      if (node == nullptr) {
        Error("", 0, "the root " + text + " is neither an OID nor an object the modules name");
        return false;
      }
      oid = OidOf(node);
    }
    roots_.push_back(oid);
    return true;
  }

  void Collect() {
    constexpr SmiNodekind kWanted =
        SMI_NODEKIND_SCALAR | SMI_NODEKIND_TABLE | SMI_NODEKIND_ROW | SMI_NODEKIND_COLUMN;
    for (SmiModule* module : modules_) {
      for (SmiNode* node = smiGetFirstNode(module, kWanted); node != nullptr;
           node = smiGetNextNode(node, kWanted)) {
        if (!UnderRoots(OidOf(node))) continue;
        Add(node, module);
        if (node->nodekind == SMI_NODEKIND_SCALAR) {
          if (SmiNode* parent = smiGetParentNode(node); parent != nullptr)
            Add(parent, smiGetNodeModule(parent));
        }
      }
    }
    for (auto& [oid, object] : byOid_) result_->objects.push_back(std::move(object));
  }

 private:
  bool UnderRoots(const std::vector<uint32_t>& oid) const {
    if (roots_.empty()) return true;
    return std::any_of(roots_.begin(), roots_.end(),
                       [&](const auto& root) { return StartsWith(oid, root); });
  }

  void Add(SmiNode* node, SmiModule* module) {
    std::vector<uint32_t> oid = OidOf(node);
    if (byOid_.count(oid) != 0) return;
    MibObject object;
    object.name = node->name ? node->name : "";
    object.module = module && module->name ? module->name : "";
    object.oid = oid;
    object.description = node->description ? node->description : "";
    object.file = module && module->path ? module->path : "";
    object.line = smiGetNodeLine(node);
    switch (node->nodekind) {
      case SMI_NODEKIND_SCALAR:
      case SMI_NODEKIND_COLUMN: {
        object.kind =
            node->nodekind == SMI_NODEKIND_SCALAR ? MibObjectKind::kScalar : MibObjectKind::kColumn;
        SmiType* type = smiGetNodeType(node);
        object.syntax = SyntaxKeyword(type);
        object.access = AccessKeyword(node->access);
        if (type != nullptr && type->basetype == SMI_BASETYPE_ENUM)
          object.enumeration = NamedNumbers(type, false);
        if (type != nullptr && type->basetype == SMI_BASETYPE_BITS)
          object.bits = NamedNumbers(type, true);
        break;
      }
      case SMI_NODEKIND_TABLE: object.kind = MibObjectKind::kTable; break;
      case SMI_NODEKIND_ROW: {
        object.kind = MibObjectKind::kRow;
        SmiNode* indexed = node;
        if (node->indexkind == SMI_INDEX_AUGMENT || node->indexkind == SMI_INDEX_SPARSE) {
          if (SmiNode* base = smiGetRelatedNode(node); base != nullptr) indexed = base;
        }
        for (SmiElement* e = smiGetFirstElement(indexed); e != nullptr; e = smiGetNextElement(e)) {
          SmiNode* index = smiGetElementNode(e);
          if (index == nullptr) continue;
          object.indexOids.push_back(OidOf(index));
          object.indexNames.push_back(index->name ? index->name : "");
        }
        break;
      }
      default: object.kind = MibObjectKind::kGroup; break;
    }
    byOid_.emplace(std::move(oid), std::move(object));
  }

  MibReadResult* result_;
  std::vector<SmiModule*> modules_;
  std::vector<std::vector<uint32_t>> roots_;
  std::map<std::vector<uint32_t>, MibObject> byOid_;
};

}  // namespace

std::string OidString(const std::vector<uint32_t>& oid) {
  std::string text;
  for (uint32_t component : oid) {
    if (!text.empty()) text += '.';
    text += std::to_string(component);
  }
  return text;
}

MibReadResult ReadMibModules(const MibReadRequest& request) {
  std::lock_guard<std::mutex> hold(smiLock);
  MibReadResult result;
  collected = &result.diagnostics;
  smiInit(nullptr);
  smiSetErrorLevel(kReportedSeverity);
  smiSetErrorHandler(CollectMessage);
  smiSetFlags(smiGetFlags() | SMI_FLAG_ERRORS);
  // Only the folders asked for, and those of modules named by their file:
  // what a read finds does not depend on what the machine has installed.
  std::vector<std::string> folders = request.searchPath;
  for (const std::string& module : request.modules) {
    if (size_t slash = module.rfind('/'); slash != std::string::npos)
      folders.push_back(module.substr(0, slash));
  }
  smiSetPath(JoinPath(folders).c_str());

  Reader reader(&result);
  result.ok = true;
  for (const std::string& module : request.modules) result.ok = reader.Load(module) && result.ok;
  for (const std::string& root : request.roots) result.ok = result.ok && reader.AddRoot(root);
  if (result.ok) reader.Collect();
  smiExit();
  collected = nullptr;
  // The parser may report a fault of an imported module more than once.
  std::vector<MibDiagnostic> unique;
  std::set<std::tuple<std::string, int, std::string>> seen;
  for (MibDiagnostic& d : result.diagnostics) {
    if (seen.insert({d.file, d.line, d.message}).second) unique.push_back(std::move(d));
  }
  result.diagnostics = std::move(unique);
  return result;
}

}  // namespace orvalink::cli::mib
