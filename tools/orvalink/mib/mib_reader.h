// MibReader: reads MIB modules with libsmi and hands out the objects a map
// file can describe (scalar groups, scalars, tables, rows and columns), with
// what the map-file generator needs of each.
//
// libsmi keeps one parser state per process and crashes on some modules, so
// ReadMibModules runs it in a child process of its own (fork) that sends the
// objects back through a pipe: a crash of the parser ends the child, never
// the caller, and nothing of libsmi stays behind. What the parser does not
// keep (MAX-ACCESS read-create, the definition a fault lies in) is read from
// the module's text. Linux only (libsmi has no mingw build). Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvalink::cli::mib {

enum class MibObjectKind { kGroup, kScalar, kTable, kRow, kColumn };

// A named number of an enumeration (kind "enum") or a BITS bit.
struct NamedNumber {
  int64_t value = 0;
  std::string name;
};

struct MibObject {
  MibObjectKind kind = MibObjectKind::kScalar;
  std::string name;
  std::string module;  // the module that defines it
  std::vector<uint32_t> oid;
  // For scalars and columns: the map-file syntax keyword ("integer",
  // "string", ...) from the base type and the textual conventions; empty
  // for a type no keyword stands for, and for groups, tables and rows.
  std::string syntax;
  // The map-file access keyword as MAX-ACCESS has it (read-create included);
  // "not-accessible" for groups, tables, rows and accessible-for-notify
  // objects.
  std::string access = "not-accessible";
  // The DESCRIPTION's opening, blanks folded: its first sentence (with the
  // ". " that ends it) or at least as much as a map line holds.
  std::string description;
  std::vector<NamedNumber> enumeration;
  std::vector<NamedNumber> bits;  // positions 0 to 65535 (others are left out)
  // For a row: the OIDs of its INDEX objects in order (of the base row's for
  // an AUGMENTS clause), and their names.
  std::vector<std::vector<uint32_t>> indexOids;
  std::vector<std::string> indexNames;
  std::string file;  // where it is defined, for messages
  int line = 0;
  std::string kindKeyword;  // set by an override; empty: the writer chooses
};

struct MibModuleInfo {
  std::string name;
  std::string path;
  std::string revision;  // "YYYY-MM-DD" of the newest REVISION, or empty
};

// One message of the parser, for "file:line: message".
struct MibDiagnostic {
  std::string file;
  int line = 0;
  std::string message;
  bool error = false;  // the module cannot be used; else a warning
};

struct MibReadRequest {
  std::vector<std::string> searchPath;  // folders holding MIB files
  std::vector<std::string> modules;     // module names or file paths
  // Subtrees to keep (see CheckRootText); empty: all the modules define.
  std::vector<std::string> roots;
  // Every fault the parser finds fails the read, not only those it cannot
  // go on past.
  bool strict = false;
  // Also hand out the parser's warnings (faults it goes on past). Its checks
  // for them take time that grows faster than the module.
  bool parserWarnings = false;
};

// Why a read failed.
enum class MibReadFailure {
  kNone,
  kModule,  // a module cannot be read: not found, does not parse, an import missing
  kRoot,    // a root names nothing the modules define
  kCrash,   // the parser itself failed (failedModule says on which module)
};

// Whether text has the form of a root: an OID in dotted decimal (a leading
// dot allowed: 1.3.6.1.4.1.32473 or .1.3.6.1.4.1.32473), or an object name,
// perhaps with its module and sub-identifiers below it (kestrelStatus,
// KESTREL-MIB::kestrelStatus, kestrelStatus.1). False, with *error saying
// why, for anything else; such text never reaches the parser.
bool CheckRootText(const std::string& text, std::string* error);

struct MibReadResult {
  std::vector<MibModuleInfo> modules;
  // Every object under the roots defined by the requested modules, and the
  // group of each scalar, sorted by OID; no OID twice.
  std::vector<MibObject> objects;
  std::vector<MibDiagnostic> diagnostics;
  // False when a module could not be read at all (not found, does not parse,
  // imports a module the search path lacks), a root names nothing, or the
  // parser failed; the diagnostics say why.
  bool ok = false;
  MibReadFailure failure = MibReadFailure::kNone;
  std::string failedModule;  // for kCrash: the module being read
};

MibReadResult ReadMibModules(const MibReadRequest& request);

// The dotted-decimal text of an OID.
std::string OidString(const std::vector<uint32_t>& oid);

}  // namespace orvalink::cli::mib
