// MibReader: reads MIB modules with libsmi and hands out the objects a map
// file can describe (scalar groups, scalars, tables, rows and columns), with
// what the map-file generator needs of each.
//
// libsmi keeps one parser state per process, so ReadMibModules holds a lock
// for its whole run and leaves nothing of libsmi behind: the objects it
// returns own copies of everything. Linux only (libsmi has no mingw build).
// Any thread; one read at a time.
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
  // The map-file access keyword; "not-accessible" for groups, tables, rows
  // and accessible-for-notify objects.
  std::string access = "not-accessible";
  std::string description;  // the whole DESCRIPTION, as the module has it
  std::vector<NamedNumber> enumeration;
  std::vector<NamedNumber> bits;
  // For a row: the OIDs of its INDEX objects in order (of the base row's for
  // an AUGMENTS clause), and their names.
  std::vector<std::vector<uint32_t>> indexOids;
  std::vector<std::string> indexNames;
  std::string file;  // where it is defined, for messages
  int line = 0;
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
  // Subtrees to keep, as OIDs or object names; empty: all the modules define.
  std::vector<std::string> roots;
};

struct MibReadResult {
  std::vector<MibModuleInfo> modules;
  // Every object under the roots defined by the requested modules, and the
  // group of each scalar, sorted by OID; no OID twice.
  std::vector<MibObject> objects;
  std::vector<MibDiagnostic> diagnostics;
  // False when a module could not be read at all (not found, does not parse,
  // imports a module the search path lacks) or a root names nothing; the
  // diagnostics say why.
  bool ok = false;
};

MibReadResult ReadMibModules(const MibReadRequest& request);

// The dotted-decimal text of an OID.
std::string OidString(const std::vector<uint32_t>& oid);

}  // namespace orvalink::cli::mib
