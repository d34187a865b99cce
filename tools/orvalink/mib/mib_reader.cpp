#include "mib/mib_reader.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <tuple>

// libsmi's header names a parameter `class`, which C++ reserves.
#define class smi_class_
#include <smi.h>
#undef class

namespace orvalink::cli::mib {
namespace {

// Severities of the parser's messages: 0 and 1 mean it gave up on a module
// (or on one definition of it), 2 are errors it went on past, 3 warnings;
// higher ones are style notes, never reported. Reporting any of 2 and above
// turns on checks whose time grows with the square of the module's size, so
// a plain read asks for 0 and 1 alone.
constexpr int kFatalSeverity = 1;
constexpr int kErrorSeverity = 2;
constexpr int kWarningSeverity = 3;

// The largest BITS position a labels file (and an agent) can carry.
constexpr uint64_t kMaxBitPosition = 65535;

// Where the parser's messages go during a read (in the child; one read).
std::vector<MibDiagnostic>* collected = nullptr;
int fatalSeverity = kFatalSeverity;

void CollectMessage(char* path, int line, int severity, char* message, char*) {
  if (collected == nullptr) return;
  collected->push_back({path ? path : "", line, message ? message : "", severity <= fatalSeverity});
}

std::vector<uint32_t> OidOf(const SmiNode* node) {
  return std::vector<uint32_t>(node->oid, node->oid + node->oidlen);
}

bool StartsWith(const std::vector<uint32_t>& oid, const std::vector<uint32_t>& prefix) {
  return oid.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), oid.begin());
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Sub-identifiers in dotted decimal, each within 32 bits; false for an
// empty part or other text.
bool ParseSubIdentifiers(std::string_view text, std::vector<uint32_t>* oid) {
  oid->clear();
  if (text.empty()) return false;
  size_t start = 0;
  while (true) {
    size_t dot = text.find('.', start);
    std::string_view part =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty() || part.size() > 10 || !std::all_of(part.begin(), part.end(), IsDigit))
      return false;
    uint64_t value = std::stoull(std::string(part));
    if (value > UINT32_MAX) return false;
    oid->push_back(static_cast<uint32_t>(value));
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// A root as its text gives it: an OID, or a name (with its module, perhaps)
// and sub-identifiers to add below it.
struct RootText {
  std::vector<uint32_t> oid;  // without a name: the whole OID; with one: the suffix
  std::string module;
  std::string name;
};

bool IsIdentifier(std::string_view text) {
  if (text.empty() || !IsLetter(text[0])) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return IsLetter(c) || IsDigit(c) || c == '-' || c == '_'; });
}

bool SplitRoot(const std::string& text, RootText* root, std::string* error) {
  std::string_view rest = text;
  *root = RootText{};
  auto fail = [&](const std::string& why) {
    *error = "the root \"" + text + "\" " + why;
    return false;
  };
  if (!rest.empty() && (IsDigit(rest[0]) || rest[0] == '.')) {
    if (rest[0] == '.') rest.remove_prefix(1);
    if (!ParseSubIdentifiers(rest, &root->oid))
      return fail(
          "is not an OID: dotted decimal numbers of up to 32 bits, such as 1.3.6.1.4.1.32473");
    return true;
  }
  if (size_t colons = rest.find("::"); colons != std::string_view::npos) {
    root->module = std::string(rest.substr(0, colons));
    rest.remove_prefix(colons + 2);
    if (!IsIdentifier(root->module)) return fail("names no module before its ::");
  }
  size_t dot = rest.find('.');
  root->name = std::string(rest.substr(0, dot));
  if (!IsIdentifier(root->name))
    return fail(
        "is neither an OID (1.3.6.1.4.1.32473) nor an object name (kestrelStatus, "
        "KESTREL-MIB::kestrelStatus, kestrelStatus.1)");
  if (dot != std::string_view::npos && !ParseSubIdentifiers(rest.substr(dot + 1), &root->oid))
    return fail("has sub-identifiers after its name that are not dotted decimal numbers");
  return true;
}

// The texts of the modules read, by path, split in lines; what libsmi does
// not keep is read from them.
class SourceTexts {
 public:
  // Line number (1-based) of path, or an empty view past its end or when
  // the file cannot be read.
  std::string_view Line(const std::string& path, int number) {
    auto found = files_.find(path);
    if (found == files_.end()) found = files_.emplace(path, Load(path)).first;
    const File& file = *found->second;
    if (number < 1 || static_cast<size_t>(number) > file.lines.size()) return {};
    return file.lines[static_cast<size_t>(number) - 1];
  }

 private:
  struct File {
    std::string text;
    std::vector<std::string_view> lines;
  };

  static std::unique_ptr<File> Load(const std::string& path) {
    auto file = std::make_unique<File>();
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return file;
    file->text.resize(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(file->text.data(), static_cast<std::streamsize>(file->text.size()));
    file->text.resize(static_cast<size_t>(in.gcount()));
    std::string_view all = file->text;
    while (!all.empty()) {
      size_t end = all.find('\n');
      file->lines.push_back(all.substr(0, end));
      if (end == std::string_view::npos) break;
      all.remove_prefix(end + 1);
    }
    return file;
  }

  std::map<std::string, std::unique_ptr<File>> files_;
};

bool HasWord(std::string_view line, std::string_view word) {
  for (size_t at = line.find(word); at != std::string_view::npos; at = line.find(word, at + 1)) {
    auto boundary = [](char c) { return !(IsLetter(c) || IsDigit(c) || c == '-' || c == '_'); };
    bool before = at == 0 || boundary(line[at - 1]);
    bool after = at + word.size() == line.size() || boundary(line[at + word.size()]);
    if (before && after) return true;
  }
  return false;
}

// Whether the definition that starts at line of path says MAX-ACCESS
// read-create (libsmi reports it as read-write).
bool SaysReadCreate(SourceTexts* texts, const std::string& path, int line) {
  constexpr int kLongestDefinition = 400;
  for (int n = line; n > 0 && n < line + kLongestDefinition; ++n) {
    std::string_view text = texts->Line(path, n);
    if (HasWord(text, "read-create")) return true;
    if (text.find("::=") != std::string_view::npos ||
        (text.empty() && n > line + 1 && texts->Line(path, n + 1).empty()))
      break;
  }
  return false;
}

// Whether the fault at line of path lies in a notification (TRAP-TYPE or
// NOTIFICATION-TYPE), which a map file never holds: the nearest definition
// keyword at or above the line says.
bool InNotification(SourceTexts* texts, const std::string& path, int line) {
  static const char* const kMacros[] = {
      "OBJECT-TYPE",       "OBJECT-IDENTITY",    "MODULE-IDENTITY",    "OBJECT-GROUP",
      "MODULE-COMPLIANCE", "AGENT-CAPABILITIES", "TEXTUAL-CONVENTION", "NOTIFICATION-GROUP",
      "IDENTIFIER",        "DEFINITIONS"};
  constexpr int kLongestDefinition = 400;
  for (int n = line; n > 0 && n > line - kLongestDefinition; --n) {
    std::string_view text = texts->Line(path, n);
    if (HasWord(text, "TRAP-TYPE") || HasWord(text, "NOTIFICATION-TYPE")) return true;
    for (const char* macro : kMacros) {
      if (HasWord(text, macro)) return false;
    }
  }
  return false;
}

// The map-file keyword for a type: a textual convention or application
// type named on the way to the base type decides first (DateAndTime is an
// OCTET STRING, Counter32 an Unsigned32), then the base type. An OCTET
// STRING is text (`string`) when its DISPLAY-HINT shows characters, or it
// is a convention without a hint (DisplayString of SMIv1), or its size
// varies; binary (`octets`) when its hint shows numbers (PhysAddress,
// MacAddress) or it is a plain OCTET STRING of one fixed size from 4 to 8
// bytes (a hardware or network address). Vendors give text fields a fixed
// size too (SIZE (25) for a name, SIZE (2) for a language code): those stay
// `string`, and an override says otherwise where a module means bytes.
constexpr uint32_t kShortestBinary = 4;
constexpr uint32_t kLongestBinary = 8;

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
    case SMI_BASETYPE_OCTETSTRING: {
      bool convention = false;
      for (SmiType* t = type; t != nullptr; t = smiGetParentType(t)) {
        if (t->format != nullptr && *t->format != '\0') {
          std::string_view hint = t->format;
          return hint.find_first_of("at") != std::string_view::npos ? "string" : "octets";
        }
        if (t->name != nullptr && std::strcmp(t->name, "OctetString") != 0 &&
            t->decl != SMI_DECL_IMPLICIT_TYPE)
          convention = true;
      }
      if (convention) return "string";
      SmiValue min{}, max{};
      bool fixed =
          smiGetMinMaxRange(type, &min, &max) == 0 && min.value.unsigned32 >= kShortestBinary &&
          min.value.unsigned32 <= kLongestBinary && min.value.unsigned32 == max.value.unsigned32;
      if (fixed) {
        for (SmiType* t = type; t != nullptr && fixed; t = smiGetParentType(t)) {
          SmiRange* range = smiGetFirstRange(t);
          if (range == nullptr) continue;
          fixed = smiGetNextRange(range) == nullptr;
          break;
        }
      }
      return fixed ? "octets" : "string";
    }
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

std::string JoinPath(const std::vector<std::string>& folders) {
  std::string path;
  for (const std::string& folder : folders) {
    if (!path.empty()) path += ':';
    path += folder;
  }
  return path;
}

// What a map line can hold of a DESCRIPTION: its blanks and line ends
// folded to single spaces, up to its first sentence's end or one byte past
// the longest line. Folding again changes nothing, so the map writer's
// first sentence of it is that of the whole text.
std::string Opening(const char* description) {
  constexpr size_t kKept = 256;
  std::string folded;
  for (const char* c = description; *c != '\0' && folded.size() <= kKept; ++c) {
    if (static_cast<unsigned char>(*c) <= ' ') {
      if (!folded.empty() && folded.back() != ' ') folded += ' ';
      continue;
    }
    if (!folded.empty() && folded.back() == ' ' && folded.size() >= 2 &&
        folded[folded.size() - 2] == '.')
      break;  // ". " ends the first sentence
    folded += *c;
  }
  return folded;
}

// The child's side of a read: libsmi's calls, in the child process only.
class Reader {
 public:
  explicit Reader(MibReadResult* result, bool strict) : result_(result), strict_(strict) {}

  void Error(const std::string& file, int line, const std::string& message) {
    result_->diagnostics.push_back({file, line, message, true});
  }

  // Loads one module; false, with an error, when it cannot be used.
  bool Load(const std::string& wanted) {
    size_t before = result_->diagnostics.size();
    char* name = smiLoadModule(wanted.c_str());
    SmiModule* module = name ? smiGetModule(name) : nullptr;
    auto begin = result_->diagnostics.begin() + static_cast<ptrdiff_t>(before);
    if (module != nullptr && !strict_) {
      // Faults only in notifications leave every object readable.
      bool onlyNotifications =
          std::all_of(begin, result_->diagnostics.end(), [&](const MibDiagnostic& d) {
            return !d.error || InNotification(&texts_, d.file, d.line);
          });
      for (auto d = begin; onlyNotifications && d != result_->diagnostics.end(); ++d) {
        if (!d->error) continue;
        d->error = false;
        d->message += " (in a notification, which map files do not hold: left out)";
      }
      begin = result_->diagnostics.begin() + static_cast<ptrdiff_t>(before);
    }
    bool fatal = std::any_of(begin, result_->diagnostics.end(),
                             [](const MibDiagnostic& d) { return d.error; });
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
      Error(
          path, 0,
          strict_
              ? "MIB module " + std::string(name) + " has faults, and --strict makes each an error"
              : "MIB module " + std::string(name) + " cannot be read: the parser gave up on it");
      return false;
    }
    modules_.push_back(module);
    result_->modules.push_back({name, module->path ? module->path : "", RevisionOf(module)});
    return true;
  }

  // Resolves a root whose text passed CheckRootText; false, with an error,
  // when it names nothing the modules define.
  bool AddRoot(const std::string& text) {
    RootText root;
    std::string error;
    if (!SplitRoot(text, &root, &error)) {
      Error("", 0, error);
      return false;
    }
    std::vector<uint32_t> oid = root.oid;
    if (!root.name.empty()) {
      SmiModule* module = nullptr;
      if (!root.module.empty()) {
        // Among those read: smiGetModule would load any other.
        for (module = smiGetFirstModule(); module != nullptr; module = smiGetNextModule(module)) {
          if (module->name != nullptr && root.module == module->name) break;
        }
        if (module == nullptr) {
          Error("", 0,
                "the root " + text + " names the module " + root.module +
                    ", which is not among the modules read");
          return false;
        }
      }
      SmiNode* node = module != nullptr ? smiGetNode(module, root.name.c_str())
                                        : smiGetNode(nullptr, root.name.c_str());
      if (node == nullptr || node->name == nullptr || root.name != node->name) {
        Error("", 0,
              "the root " + text + " names no object of " +
                  (root.module.empty() ? "the modules read" : root.module));
        return false;
      }
      oid = OidOf(node);
      oid.insert(oid.end(), root.oid.begin(), root.oid.end());
    }
    SmiNode* node = smiGetNodeByOID(static_cast<unsigned int>(oid.size()), oid.data());
    if (node == nullptr || node->oidlen != oid.size()) {
      Error(
          "", 0,
          "the root " + text + " names no object: the modules define nothing at " + OidString(oid));
      return false;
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
        // A scalar's group, and a column's row and table, even when the
        // root lies below them: a map file needs them to hold it.
        for (SmiNode* above = node;
             above->nodekind != SMI_NODEKIND_TABLE &&
             (above->nodekind == SMI_NODEKIND_SCALAR || above->nodekind == SMI_NODEKIND_COLUMN ||
              above->nodekind == SMI_NODEKIND_ROW);) {
          SmiNode* parent = smiGetParentNode(above);
          if (parent == nullptr) break;
          Add(parent, smiGetNodeModule(parent));
          if (above->nodekind == SMI_NODEKIND_SCALAR) break;
          above = parent;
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
    object.description = node->description ? Opening(node->description) : "";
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
        // Only a column of a row that a manager may create can be read-create
        // (libsmi marks such rows).
        SmiNode* row = node->nodekind == SMI_NODEKIND_COLUMN ? smiGetParentNode(node) : nullptr;
        if (node->access == SMI_ACCESS_READ_WRITE && row != nullptr && row->create &&
            SaysReadCreate(&texts_, object.file, object.line))
          object.access = "read-create";
        if (type != nullptr && type->basetype == SMI_BASETYPE_ENUM)
          object.enumeration = NamedNumbers(type, false);
        if (type != nullptr && type->basetype == SMI_BASETYPE_BITS) KeepBits(type, &object);
        break;
      }
      case SMI_NODEKIND_TABLE: object.kind = MibObjectKind::kTable; break;
      case SMI_NODEKIND_ROW: {
        object.kind = MibObjectKind::kRow;
        SmiNode* indexed = node;
        if (node->indexkind == SMI_INDEX_AUGMENT || node->indexkind == SMI_INDEX_SPARSE) {
          if (SmiNode* base = smiGetRelatedNode(node); base != nullptr) indexed = base;
        }
        std::vector<SmiNode*> ownIndexes;
        for (SmiElement* e = smiGetFirstElement(indexed); e != nullptr; e = smiGetNextElement(e)) {
          SmiNode* index = smiGetElementNode(e);
          if (index == nullptr) continue;
          object.indexOids.push_back(OidOf(index));
          object.indexNames.push_back(index->name ? index->name : "");
          if (StartsWith(object.indexOids.back(), oid)) ownIndexes.push_back(index);
        }
        byOid_.emplace(oid, std::move(object));
        // The row's own index columns, which its table line names, even
        // when a root holds only some of its columns.
        for (SmiNode* index : ownIndexes) Add(index, smiGetNodeModule(index));
        return;
      }
      default: object.kind = MibObjectKind::kGroup; break;
    }
    byOid_.emplace(std::move(oid), std::move(object));
  }

  // The BITS positions a labels file can name; the others are warned of.
  void KeepBits(SmiType* type, MibObject* object) {
    std::string dropped;
    for (NamedNumber& n : NamedNumbers(type, true)) {
      if (static_cast<uint64_t>(n.value) <= kMaxBitPosition) {
        object->bits.push_back(std::move(n));
      } else {
        dropped += (dropped.empty() ? "" : ", ") + n.name + "(" + std::to_string(n.value) + ")";
      }
    }
    if (!dropped.empty()) {
      result_->diagnostics.push_back(
          {object->file, object->line,
           object->name + ": BITS positions beyond 65535 left out: " + dropped, false});
    }
  }

  MibReadResult* result_;
  bool strict_;
  SourceTexts texts_;
  std::vector<SmiModule*> modules_;
  std::vector<std::vector<uint32_t>> roots_;
  std::map<std::vector<uint32_t>, MibObject> byOid_;
};

// The result's trip from the child to the caller: records of a tag byte and
// a body, numbers as 8 bytes, texts with their length first.
constexpr char kRecordModule = 'M';  // body: the module about to be read
constexpr char kRecordResult = 'R';  // body: the whole result

class Encoder {
 public:
  void Number(uint64_t n) {
    for (int i = 0; i < 8; ++i) text_ += static_cast<char>((n >> (8 * i)) & 0xff);
  }
  void Text(const std::string& s) {
    Number(s.size());
    text_ += s;
  }
  void Oid(const std::vector<uint32_t>& oid) {
    Number(oid.size());
    for (uint32_t c : oid) Number(c);
  }
  void Numbers(const std::vector<NamedNumber>& numbers) {
    Number(numbers.size());
    for (const NamedNumber& n : numbers) {
      Number(static_cast<uint64_t>(n.value));
      Text(n.name);
    }
  }
  std::string& text() { return text_; }

 private:
  std::string text_;
};

class Decoder {
 public:
  explicit Decoder(std::string_view text) : text_(text) {}
  bool ok() const { return ok_; }
  bool AtEnd() const { return text_.empty(); }

  uint64_t Number() {
    if (text_.size() < 8) return Fail();
    uint64_t n = 0;
    for (int i = 0; i < 8; ++i)
      n |= static_cast<uint64_t>(static_cast<unsigned char>(text_[i])) << (8 * i);
    text_.remove_prefix(8);
    return n;
  }
  std::string Text() {
    uint64_t size = Number();
    if (!ok_ || size > text_.size()) return Fail(), std::string();
    std::string s(text_.substr(0, size));
    text_.remove_prefix(size);
    return s;
  }
  std::vector<uint32_t> Oid() {
    std::vector<uint32_t> oid(Count());
    for (uint32_t& c : oid) c = static_cast<uint32_t>(Number());
    return oid;
  }
  std::vector<NamedNumber> Numbers() {
    std::vector<NamedNumber> numbers(Count());
    for (NamedNumber& n : numbers) {
      n.value = static_cast<int64_t>(Number());
      n.name = Text();
    }
    return numbers;
  }
  // A count of what follows, each at least 8 bytes.
  size_t Count() {
    uint64_t n = Number();
    if (!ok_ || n > text_.size() / 8) return Fail(), 0;
    return static_cast<size_t>(n);
  }
  char Tag() {
    if (text_.empty()) return Fail(), '\0';
    char tag = text_[0];
    text_.remove_prefix(1);
    return tag;
  }

 private:
  uint64_t Fail() {
    ok_ = false;
    text_ = {};
    return 0;
  }

  std::string_view text_;
  bool ok_ = true;
};

std::string EncodeResult(const MibReadResult& result) {
  Encoder e;
  e.text().reserve(result.objects.size() * 512);
  e.Number(result.ok ? 1 : 0);
  e.Number(static_cast<uint64_t>(result.failure));
  e.Number(result.modules.size());
  for (const MibModuleInfo& m : result.modules) {
    e.Text(m.name);
    e.Text(m.path);
    e.Text(m.revision);
  }
  e.Number(result.diagnostics.size());
  for (const MibDiagnostic& d : result.diagnostics) {
    e.Text(d.file);
    e.Number(static_cast<uint64_t>(d.line));
    e.Text(d.message);
    e.Number(d.error ? 1 : 0);
  }
  e.Number(result.objects.size());
  for (const MibObject& o : result.objects) {
    e.Number(static_cast<uint64_t>(o.kind));
    e.Text(o.name);
    e.Text(o.module);
    e.Oid(o.oid);
    e.Text(o.syntax);
    e.Text(o.access);
    e.Text(o.description);
    e.Numbers(o.enumeration);
    e.Numbers(o.bits);
    e.Number(o.indexOids.size());
    for (const auto& oid : o.indexOids) e.Oid(oid);
    e.Number(o.indexNames.size());
    for (const std::string& name : o.indexNames) e.Text(name);
    e.Text(o.file);
    e.Number(static_cast<uint64_t>(o.line));
  }
  return std::move(e.text());
}

bool DecodeResult(Decoder* d, MibReadResult* result) {
  result->ok = d->Number() == 1;
  result->failure = static_cast<MibReadFailure>(d->Number());
  result->modules.resize(d->Count());
  for (MibModuleInfo& m : result->modules) {
    m.name = d->Text();
    m.path = d->Text();
    m.revision = d->Text();
  }
  result->diagnostics.resize(d->Count());
  for (MibDiagnostic& diagnostic : result->diagnostics) {
    diagnostic.file = d->Text();
    diagnostic.line = static_cast<int>(d->Number());
    diagnostic.message = d->Text();
    diagnostic.error = d->Number() == 1;
  }
  result->objects.resize(d->Count());
  for (MibObject& o : result->objects) {
    o.kind = static_cast<MibObjectKind>(d->Number());
    o.name = d->Text();
    o.module = d->Text();
    o.oid = d->Oid();
    o.syntax = d->Text();
    o.access = d->Text();
    o.description = d->Text();
    o.enumeration = d->Numbers();
    o.bits = d->Numbers();
    o.indexOids.resize(d->Count());
    for (auto& oid : o.indexOids) oid = d->Oid();
    o.indexNames.resize(d->Count());
    for (std::string& name : o.indexNames) name = d->Text();
    o.file = d->Text();
    o.line = static_cast<int>(d->Number());
  }
  return d->ok();
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void SendRecord(int fd, char tag, const std::string& body) {
  Encoder e;
  e.text() += tag;
  e.Text(body);
  WriteAll(fd, e.text());
}

// The read itself, in the child: each module's name goes out before the
// parser reads it, the result after the last.
void ReadInChild(const MibReadRequest& request, int fd) {
  MibReadResult result;
  collected = &result.diagnostics;
  fatalSeverity = request.strict ? kErrorSeverity : kFatalSeverity;
  smiInit(nullptr);
  smiSetErrorLevel(request.strict || request.parserWarnings ? kWarningSeverity : kFatalSeverity);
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

  Reader reader(&result, request.strict);
  result.ok = true;
  for (const std::string& module : request.modules) {
    SendRecord(fd, kRecordModule, module);
    result.ok = reader.Load(module) && result.ok;
  }
  if (!result.ok) result.failure = MibReadFailure::kModule;
  for (const std::string& root : request.roots) {
    if (!result.ok) break;
    result.ok = reader.AddRoot(root);
    if (!result.ok) result.failure = MibReadFailure::kRoot;
  }
  if (result.ok) reader.Collect();
  collected = nullptr;
  // What libsmi holds goes with the process.
  SendRecord(fd, kRecordResult, EncodeResult(result));
}

}  // namespace

std::string OidString(const std::vector<uint32_t>& oid) {
  std::string text;
  for (uint32_t component : oid) {
    if (!text.empty()) text += '.';
    text += std::to_string(component);
  }
  return text;
}

bool CheckRootText(const std::string& text, std::string* error) {
  RootText root;
  return SplitRoot(text, &root, error);
}

MibReadResult ReadMibModules(const MibReadRequest& request) {
  MibReadResult result;
  for (const std::string& root : request.roots) {
    std::string error;
    if (!CheckRootText(root, &error)) {
      result.failure = MibReadFailure::kRoot;
      result.diagnostics.push_back({"", 0, error, true});
      return result;
    }
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    result.failure = MibReadFailure::kCrash;
    result.diagnostics.push_back(
        {"", 0, std::string("cannot start the MIB reader: ") + std::strerror(errno), true});
    return result;
  }
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    ReadInChild(request, fds[1]);
    _exit(0);
  }
  close(fds[1]);
  std::string received;
  received.reserve(1 << 20);
  if (child > 0) {
    char buffer[1 << 16];
    while (true) {
      ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      received.append(buffer, static_cast<size_t>(n));
    }
  }
  close(fds[0]);
  int status = 0;
  bool ended = child > 0;
  while (ended && waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) ended = false;
  }

  Decoder records(received);
  std::string reading;
  bool complete = false;
  while (!records.AtEnd() && records.ok()) {
    char tag = records.Tag();
    std::string body = records.Text();
    if (!records.ok()) break;
    if (tag == kRecordModule) reading = body;
    if (tag == kRecordResult) {
      Decoder d(body);
      complete = DecodeResult(&d, &result);
    }
  }
  if (complete) {
    result.failure = result.ok ? MibReadFailure::kNone : result.failure;
  } else {
    result = MibReadResult{};
    result.failure = MibReadFailure::kCrash;
    result.failedModule =
        reading.empty() && !request.modules.empty() ? request.modules.front() : reading;
    std::string how = child < 0 ? std::string("it could not be started: ") + std::strerror(errno)
                      : !ended  ? "it was lost"
                      : WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status)) + " (" +
                                                  strsignal(WTERMSIG(status)) + ")"
                                            : "exit status " + std::to_string(WEXITSTATUS(status));
    result.diagnostics.push_back(
        {"", 0, "the MIB reader failed on " + result.failedModule + " (" + how + ")", true});
    return result;
  }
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
