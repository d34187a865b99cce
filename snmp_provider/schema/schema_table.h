// SchemaTable: every element definition read from the map files, in load
// order (files in the order of kMapFileNames, lines in file order), with the
// enclosing-table search and a cursor for building the definition tree.
//
// Taking a definition in decides whether it lies inside a table (its in-table
// flag; its OID stays as written) or not (an accessible one then gets the
// scalar instance sub-identifier 0). The table owns its definitions. It is
// filled on the thread that loads it and only read afterwards, from one
// thread at a time (the cursor moves on reads).
//
// The enclosing-table search answers in constant time: Add records, for each
// definition, where the nearest table or root-OID at or before it stands and,
// for each OID, the first definition that bears it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "schema/element_definition.h"
#include "schema/event_log_sink.h"

namespace orvalink {

// The map files, in the order LoadSchema reads them.
inline constexpr std::array<const char*, 5> kMapFileNames = {
    "HRMap.txt", "PrintMap.txt", "VessMap.txt", "VessJMap.txt", "VessNMap.txt"};

// FindEnclosingTable's start for "the first definition bearing the OID".
constexpr std::ptrdiff_t kFirstWithOid = -1;

// Where a loaded definition came from, for a map-file checker.
struct DefinitionSource {
  static constexpr uint32_t kNoFile = UINT32_MAX;
  uint32_t file = kNoFile;  // index into SchemaTable::MapFiles(); kNoFile when added directly
  uint32_t lineNumber =
      0;                  // as the invalid-line report counts: lines that are not comments, from 1
  uint32_t fileLine = 0;  // every line of the file, from 1, as an editor counts
  uint8_t unknownKeywords = 0;  // kUnknownSyntax | kUnknownAccess | kUnknownKind
};

class SchemaTable {
 public:
  // sink, when given, receives the load's reports and must outlive the
  // table's loads; the provider's engine passes none.
  explicit SchemaTable(EventLogSink* sink = nullptr);
  virtual ~SchemaTable();
  SchemaTable(const SchemaTable&) = delete;
  SchemaTable& operator=(const SchemaTable&) = delete;

  // Reads the five map files from directory, in order, stopping at the first
  // that fails (the later ones are not opened). True when all five loaded and
  // hold at least one definition. What was taken in before a failure stays.
  bool LoadSchema(std::string_view directory);

  // Reads one map file and takes in the definition of every line up to the
  // first invalid one, reporting to the sink a file that cannot be opened
  // (kEventMapFileOpenFailed) or an invalid line (kEventInvalidMapLine), then
  // puts the cursor back on the first definition. Lines of any length are
  // read whole. True when the file was opened and no line was invalid.
  bool LoadMapFile(const std::string& path);

  // Takes ownership of a parsed definition, sets its in-table flag or appends
  // the instance sub-identifier 0 as the table's rules say, and appends it.
  // False, destroying the definition, when memory runs out or its OID would
  // grow past kMaxOidTextLength.
  bool Add(std::unique_ptr<ElementDefinition> definition, DefinitionSource source = {}) noexcept;

  // The table that encloses oid: from start (kFirstWithOid: the first
  // definition whose OID equals oid) back to the nearest table or root-OID
  // definition; that table when its OID is a prefix of oid, else null (also
  // for a root-OID, no match, or a start outside the table).
  const ElementDefinition* FindEnclosingTable(const OidArray& oid,
                                              std::ptrdiff_t start) const noexcept;

  // The cursor. SeekRoot: on the first root-OID definition, else on the first
  // definition. Current: the definition under the cursor, or null. Next: one
  // on, then Current (null once past the last).
  void SeekRoot() noexcept;
  const ElementDefinition* Current() const noexcept;
  const ElementDefinition* Next() noexcept;

  size_t Count() const { return definitions_.size(); }
  // REQUIRES: index < Count().
  const ElementDefinition& At(size_t index) const { return *definitions_[index]; }
  const DefinitionSource& SourceOf(size_t index) const { return sources_[index]; }
  // The paths of the map files opened so far, as given to LoadMapFile.
  const std::vector<std::string>& MapFiles() const { return mapFiles_; }

 private:
  // LoadMapFile but for the cursor; may throw std::bad_alloc.
  bool ReadMapFile(const std::string& path);
  // Reports kEventMapFileOpenFailed for path with the text of the last error.
  void ReportFileError(const std::string& path);
  void ReportToSink(DWORD eventId, std::vector<std::string> strings) noexcept;

  // Keys of firstWithOid_: the OIDs of the definitions themselves, which
  // stay in place and unchanged once Add has taken them in.
  struct OidHash {
    size_t operator()(const OidArray* oid) const noexcept;
  };
  struct OidEqual {
    bool operator()(const OidArray* a, const OidArray* b) const noexcept {
      return OidsEqual(*a, *b);
    }
  };

  std::vector<std::unique_ptr<ElementDefinition>> definitions_;
  std::vector<DefinitionSource> sources_;  // beside definitions_, index for index
  // Beside definitions_: the position of the nearest table or root-OID
  // definition at or before each one, -1 when there is none.
  std::vector<std::ptrdiff_t> boundaries_;
  // Each OID borne by a definition, with the position of its first bearer.
  std::unordered_map<const OidArray*, size_t, OidHash, OidEqual> firstWithOid_;
  std::vector<std::string> mapFiles_;
  size_t cursor_ = 0;
  EventLogSink* sink_;
};

}  // namespace orvalink
