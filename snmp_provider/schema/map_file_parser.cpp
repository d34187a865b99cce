/*
 * Turns one map-file line into an ElementDefinition. ParseLine() prepares the notes and an empty
 * definition, then ReadColumns() takes the columns from a ColumnReader strictly in file order,
 * since Next() cannot go back. The first fault ends the reading, and the partly filled definition
 * is destroyed instead of returned. Unknown keywords are no fault: they set a bit in the notes and
 * the default code is used.
 */
#include "schema/map_file_parser.h"

#include <climits>
#include <new>

#include "platform/codepage.h"
#include "platform/no_throw_call.h"
#include "schema/decimal_text.h"

namespace orvalink {
namespace {

// Splits a line into its columns without changing it; past the last column
// every column is empty.
class ColumnReader {
 public:
  explicit ColumnReader(std::string_view line) : rest_(line) {}

  std::string_view Next() {
    if (done_) return {};
    size_t tab = rest_.find('\t');
    std::string_view column = rest_.substr(0, tab);
    // No tab means the column just taken was the last. After "a\t" the rest is empty but not done,
    // so one more, empty, column follows.
    if (tab == std::string_view::npos) {
      done_ = true;
    } else {
      rest_.remove_prefix(tab + 1);
    }
    return column;
  }

 private:
  std::string_view rest_;
  bool done_ = false;
};

// Odd OID text still yields an OID (the empty text an empty one); only its
// size, or a lack of memory, refuses it.
LineFault ReadOid(std::string_view text, OidArray* oid, LineFault tooLong) {
  // ParseOid() returns false both for empty text and for lack of memory, so false on non-empty
  // text leaves only the latter.
  if (!ParseOid(text, oid) && !text.empty()) return LineFault::kNoMemory;
  return OidTextLength(*oid) <= kMaxOidTextLength ? LineFault::kNone : tooLong;
}

bool ReadDescription(std::string_view text, std::u16string* description) {
  // MultiByteToWideChar fails on a length of 0, so an empty column must not reach it.
  if (text.empty()) return true;
  if (text.size() > static_cast<size_t>(INT_MAX)) return false;
  int length = static_cast<int>(text.size());
  // Without an output buffer the call only returns the number of UTF-16 units needed; the second
  // call must then write exactly that many.
  int units = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  if (units <= 0) return false;
  description->resize(static_cast<size_t>(units));
  return MultiByteToWideChar(CP_ACP, 0, text.data(), length,
                             reinterpret_cast<LPWSTR>(description->data()), units) == units;
}

int32_t ReadKeyword(std::string_view text, std::span<const Keyword> table, int32_t fallback,
                    uint8_t unknownBit, uint8_t* unknown) {
  std::optional<int32_t> code = LookupKeyword(table, text);
  if (!code && !text.empty()) *unknown |= unknownBit;
  return code.value_or(fallback);
}

LineFault ReadColumns(std::string_view line, ElementDefinition* d, uint8_t* unknown) {
  ColumnReader columns(line);
  d->name = columns.Next();
  d->id = static_cast<int32_t>(DecimalValue(columns.Next()));
  if (d->id == 0) return LineFault::kZeroId;
  if (LineFault f = ReadOid(columns.Next(), &d->oid, LineFault::kOidTooLong); f != LineFault::kNone)
    return f;
  if (LineFault f = ReadOid(columns.Next(), &d->position, LineFault::kPositionTooLong);
      f != LineFault::kNone) {
    return f;
  }
  if (!ReadDescription(columns.Next(), &d->description)) return LineFault::kNoMemory;
  d->column6 = static_cast<int32_t>(DecimalValue(columns.Next()));
  d->column7 = static_cast<int32_t>(DecimalValue(columns.Next()));
  d->syntax =
      ReadKeyword(columns.Next(), SyntaxKeywords(), kMapSyntaxNone, kUnknownSyntax, unknown);
  d->access =
      ReadKeyword(columns.Next(), AccessKeywords(), kAccessNotAccessible, kUnknownAccess, unknown);
  // The call has to stay: without it the kind would be read from column 10 and the index entries
  // one column early.
  columns.Next();  // column 10, a value text, carries nothing the provider uses
  d->kind = ReadKeyword(columns.Next(), KindKeywords(), kKindRow, kUnknownKind, unknown);
  for (int32_t& entry : d->indexEntries) {
    int32_t value = static_cast<int32_t>(DecimalValue(columns.Next()));
    // 0 keeps the entry's initial -1, so columns 1051, 0, empty, 9 become 1051, -1, -1, 9.
    if (value != 0) entry = value;
  }
  return LineFault::kNone;
}

}  // namespace

bool IsCommentLine(std::string_view line) noexcept {
  return line.substr(0, line.find('\t')).find("--") != std::string_view::npos;
}

bool IsBlankLine(std::string_view line) noexcept {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

std::unique_ptr<ElementDefinition> ParseLine(std::string_view line, LineNotes* notes) noexcept {
  LineNotes local;
  LineNotes& n = notes ? *notes : local;
  n = LineNotes{};
  // Set before anything can fail, so a refused line can still be named by its first column.
  n.firstColumn = line.substr(0, line.find('\t'));

  auto definition = std::unique_ptr<ElementDefinition>(new (std::nothrow) ElementDefinition);
  if (!definition) {
    n.fault = LineFault::kNoMemory;
    return nullptr;
  }
  if (!NoThrowCall([&] { n.fault = ReadColumns(line, definition.get(), &n.unknownKeywords); })) {
    n.fault = LineFault::kNoMemory;
  }
  if (n.fault != LineFault::kNone) return nullptr;
  return definition;
}

}  // namespace orvalink
