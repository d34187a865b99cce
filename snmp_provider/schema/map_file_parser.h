// The map-file line parser: turns one line of a map file into an
// ElementDefinition.
//
// A map file is 8-bit text in the ANSI code page, one definition per line in
// up to 15 tab-separated columns (name, id, OID, position, description, two
// numbers, syntax, access, a value text, kind, four index entries); columns
// are taken as they stand, without trimming, and those after the 15th are
// ignored. A line with "--" before its first tab is a comment; a line of
// nothing but blanks, tabs and carriage returns is blank. Readers skip both
// and count neither as a line. Stateless; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "schema/element_definition.h"

namespace orvalink {

constexpr int kMapFileColumns = 15;

// True when two hyphens in a row stand before the line's first tab (anywhere
// in the line when it has none).
bool IsCommentLine(std::string_view line) noexcept;

// True when the line holds only blanks, tabs and carriage returns, or
// nothing: a line an editor shows empty, skipped like a comment.
bool IsBlankLine(std::string_view line) noexcept;

// Why ParseLine refused a line.
enum class LineFault {
  kNone,
  kZeroId,           // column 2 is 0, empty or not a number
  kOidTooLong,       // column 3's OID has a text form over kMaxOidTextLength
  kPositionTooLong,  // the same for column 4
  kNoMemory,
};

// Bits of LineNotes::unknownKeywords: a keyword column held text that names
// no keyword of its table (an empty column is not counted), so the default
// code applies.
constexpr uint8_t kUnknownSyntax = 1;
constexpr uint8_t kUnknownAccess = 2;
constexpr uint8_t kUnknownKind = 4;

// What ParseLine found beyond the definition, for a map-file checker.
struct LineNotes {
  std::string_view firstColumn;  // into the parsed line: the text before its first tab
  LineFault fault = LineFault::kNone;
  uint8_t unknownKeywords = 0;
};

// Parses one line (without its line end) as a definition line. Missing
// columns read as empty ones, so a line with fewer than two columns is
// invalid; nothing past the line's own text is read. Returns the definition,
// owned by the caller, or null when the line is invalid: its id reads as 0,
// its OID or position is too long for its text form, or memory ran out.
// When notes is given it is filled in either case.
std::unique_ptr<ElementDefinition> ParseLine(std::string_view line,
                                             LineNotes* notes = nullptr) noexcept;

}  // namespace orvalink
