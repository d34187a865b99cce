// ElementDefinition: one valid map-file line held in memory, the description
// of one element of the schema (its id, the SNMP object it stands for, its
// place in the outline, its syntax, access, kind and index entries), and the
// keyword tables that turn the map file's syntax, access and kind columns into
// codes.
//
// A definition owns all its fields. The schema table owns the definitions it
// loaded; the definition tree holds deep copies (Copy) and never shares one.
// Definitions do not change once loaded, except for the scratch buffer that
// OidText writes, so a definition is read from one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "schema/oid_array.h"

namespace orvalink {

// Syntax codes of the map file's syntax column: an element's syntax, which
// the operations are given. Each is the SNMP encoding's tag of its type, but
// 79 and 80, our own codes for DateAndTime and for binary OCTET STRINGs
// (hardware addresses, vendors' binary types), read as hex text. They name what the map file
// declares; the tag a value arrived with is snmp_client's kSyntax*, a family apart.
constexpr int32_t kMapSyntaxNone = -1;
constexpr int32_t kMapSyntaxInteger = 2;
constexpr int32_t kMapSyntaxBits = 3;
constexpr int32_t kMapSyntaxOctetString = 4;
constexpr int32_t kMapSyntaxObjectId = 6;
constexpr int32_t kMapSyntaxIpAddress = 64;
constexpr int32_t kMapSyntaxCounter32 = 65;
constexpr int32_t kMapSyntaxGauge32 = 66;
constexpr int32_t kMapSyntaxTimeTicks = 67;
constexpr int32_t kMapSyntaxOpaque = 68;
constexpr int32_t kMapSyntaxCounter64 = 70;
constexpr int32_t kMapSyntaxUnsigned32 = 71;
constexpr int32_t kMapSyntaxDateAndTime = 79;
constexpr int32_t kMapSyntaxOctets = 80;

// Access codes.
constexpr int32_t kAccessReadOnly = 0;
constexpr int32_t kAccessReadWrite = 1;
constexpr int32_t kAccessReadCreate = 2;
constexpr int32_t kAccessNotAccessible = 3;

// Kind codes.
constexpr int32_t kKindDynamic = 0;
constexpr int32_t kKindStatic = 1;
constexpr int32_t kKindFixed = 2;
constexpr int32_t kKindTable = 3;
constexpr int32_t kKindRow = 4;
constexpr int32_t kKindRootOid = 5;

// One keyword of a map-file column and the code it stands for.
struct Keyword {
  std::string_view text;
  int32_t code;
};

// The keyword tables, in the order the map-file columns document them; a
// code with two keywords has two rows, the usual spelling first.
std::span<const Keyword> SyntaxKeywords();
std::span<const Keyword> AccessKeywords();
std::span<const Keyword> KindKeywords();

// The code whose keyword equals the whole of text, ignoring ASCII letter
// case ("INTEGER" matches, " integer" does not); nullopt for any other text.
std::optional<int32_t> LookupKeyword(std::span<const Keyword> table,
                                     std::string_view text) noexcept;
// The first keyword of the table for code, or the empty text.
std::string_view KeywordText(std::span<const Keyword> table, int32_t code) noexcept;

// A column's code with the map file's defaults for other text: no syntax
// (-1), not-accessible (3), row (4).
int32_t SyntaxCode(std::string_view text) noexcept;
int32_t AccessCode(std::string_view text) noexcept;
int32_t KindCode(std::string_view text) noexcept;

class ElementDefinition {
 public:
  // An empty definition: the map file's defaults, id 0 (which no loaded
  // definition bears), empty texts and OIDs.
  ElementDefinition() = default;

  // A deep copy of every field but the OidText scratch buffer, or null when
  // memory runs out. Caller owns the copy.
  std::unique_ptr<ElementDefinition> Copy() const noexcept;

  // Writes OidText(oid) into this definition's scratch buffer and returns it;
  // valid until the next OidText call on this definition. An OID whose text
  // would exceed kMaxOidTextLength gives the empty text, never a cut one (no
  // loaded definition has such an oid or position).
  const char* OidText(const OidArray& oid) const noexcept;

  // Appends the scalar instance sub-identifier 0 to oid; an empty oid stays
  // empty. False when memory runs out.
  bool AppendInstanceZero() noexcept;

  bool IsAccessible() const { return access >= kAccessReadOnly && access <= kAccessReadCreate; }
  // read-write only: read-create is not writable.
  bool IsWritable() const { return access == kAccessReadWrite; }
  bool IsTable() const { return kind == kKindTable; }
  bool IsRootOid() const { return kind == kKindRootOid; }
  // The number of index entries before the first unset one (-1), 0 to 4.
  int IndexCount() const;
  // REQUIRES: 0 <= i < 4.
  int32_t IndexEntry(int i) const { return indexEntries[i]; }
  // The place in the outline: the component count of position.
  uint32_t Level() const { return position.count(); }

  bool InTable() const { return inTable != 0; }
  void SetInTable(bool value) { inTable = value ? 1 : 0; }
  // True for a definition the schema table holds whose oid gained the
  // instance sub-identifier 0 there: an accessible one outside tables.
  bool HasInstanceZero() const { return !InTable() && IsAccessible() && !oid.empty(); }

  std::string name;            // column 1; 8-bit text as the map file has it
  OidArray oid;                // column 3; gains a trailing 0 for accessible scalars outside tables
  OidArray position;           // column 4
  int32_t id = 0;              // column 2
  std::u16string description;  // column 5, converted from the ANSI code page
  int32_t column6 = -1;
  int32_t column7 = -1;
  int32_t syntax = kMapSyntaxNone;             // column 8
  int32_t access = kAccessNotAccessible;       // column 9
  int32_t kind = kKindRow;                     // column 11
  int32_t indexEntries[4] = {-1, -1, -1, -1};  // columns 12 to 15; -1 is unset
  uint8_t inTable = 0;  // set by the schema table: the definition lies inside a table

 private:
  mutable char oidTextBuffer[kMaxOidTextLength + 1] = {};
};

}  // namespace orvalink
