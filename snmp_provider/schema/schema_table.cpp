/*
 * Turns map-file lines into definitions, places each among those before it and reports load
 * failures to an optional sink. LoadSchema goes through LoadMapFile to ReadMapFile, whose loop
 * parses a line and hands the result to Add. Add keeps three parallel vectors and the hash index
 * in step and rolls the vectors back when it refuses a definition. It records the boundary before
 * it asks FindEnclosingTable, which reads that entry.
 */
#include "schema/schema_table.h"

#include <cstdio>

#include "paths/module_path.h"
#include "paths/path_text.h"
#include "platform/no_throw_call.h"
#include "schema/line_reader.h"
#include "schema/map_file_parser.h"

namespace orvalink {
namespace {

constexpr size_t kReservedDefinitions = 200;
constexpr DWORD kMessageLanguage = 1033;  // English (United States)
constexpr DWORD kMessageBufferSize = 100;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The system's text for a Win32 error code, without its line end, at most
// kMessageBufferSize - 1 characters.
std::string SystemMessage(DWORD error) {
  char text[kMessageBufferSize];
  // No arguments are passed for inserts such as %1, so they must be left in the text as they
  // stand.
  DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD length =
      FormatMessageA(flags, nullptr, error, kMessageLanguage, text, kMessageBufferSize, nullptr);
  if (length == 0) {
    // Language 0 lets the system choose one when it has no text in the first language.
    length = FormatMessageA(flags, nullptr, error, 0, text, kMessageBufferSize, nullptr);
  }
  if (length == 0 || length >= kMessageBufferSize) return "error " + std::to_string(error);
  while (length > 0 &&
         (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) {
    --length;
  }
  return std::string(text, length);
}

}  // namespace

SchemaTable::SchemaTable(EventLogSink* sink) : sink_(sink) {
  // Only room set aside: without it the lists still grow as definitions come.
  NoThrowCall([&] {
    definitions_.reserve(kReservedDefinitions);
    sources_.reserve(kReservedDefinitions);
    boundaries_.reserve(kReservedDefinitions);
    firstWithOid_.reserve(kReservedDefinitions);
  });
}

SchemaTable::~SchemaTable() = default;

bool SchemaTable::LoadSchema(std::string_view directory) {
  for (const char* name : kMapFileNames) {
    std::string path;
    if (!NoThrowCall([&] { path = JoinPath(directory, name); })) return false;
    if (!LoadMapFile(path)) return false;
  }
  // A schema without a single definition has no root to offer a host.
  return !definitions_.empty();
}

// A throw from ReadMapFile ends here as false, and the cursor is reset on failure too.
bool SchemaTable::LoadMapFile(const std::string& path) {
  bool result = NoThrowCall([&] { return ReadMapFile(path); });
  cursor_ = 0;
  return result;
}

bool SchemaTable::ReadMapFile(const std::string& path) {
  // Keeps a code left by an earlier call out of the error report.
  SetLastError(0);
  std::unique_ptr<std::FILE, FileCloser> file(OpenFile(path, "rb"));
  if (!file) {
    ReportFileError(path);
    return false;
  }
  auto fileIndex = static_cast<uint32_t>(mapFiles_.size());
  mapFiles_.push_back(path);
  LineReader reader(file.get());
  std::string line;
  // Rises only after a line is taken in, while fileLine rises on every read: with comment,
  // definition, blank, definition, the last has lineNumber 2 and fileLine 4.
  uint32_t lineNumber = 1;
  uint32_t fileLine = 0;
  while (reader.Next(&line)) {
    ++fileLine;
    if (IsCommentLine(line) || IsBlankLine(line)) continue;
    LineNotes notes;
    std::unique_ptr<ElementDefinition> definition = ParseLine(line, &notes);
    if (!definition ||
        !Add(std::move(definition), {fileIndex, lineNumber, fileLine, notes.unknownKeywords})) {
      if (sink_)
        ReportToSink(kEventInvalidMapLine,
                     {std::to_string(lineNumber), std::string(notes.firstColumn)});
      return false;
    }
    ++lineNumber;
  }
  if (reader.failed()) {
    // A file that cannot be read to its end must not pass for a shorter one.
    ReportFileError(path);
    return false;
  }
  return true;
}

void SchemaTable::ReportFileError(const std::string& path) {
  // Read first, before building the strings can change it.
  DWORD error = GetLastError();
  if (sink_) ReportToSink(kEventMapFileOpenFailed, {path, SystemMessage(error)});
}

bool SchemaTable::Add(std::unique_ptr<ElementDefinition> definition,
                      DefinitionSource source) noexcept {
  if (!definition) return false;
  const size_t index = definitions_.size();
  // Shrinking to the old size undoes any number of the three appends, and needs no memory.
  auto drop = [this, index] {
    definitions_.resize(index);
    sources_.resize(index);
    boundaries_.resize(index);
  };
  if (!NoThrowCall([&] {
        // A null holds the place until all three vectors have grown, so a failed append leaves the
        // definition with its owner.
        definitions_.push_back(nullptr);
        sources_.push_back(source);
        boundaries_.push_back(-1);
      })) {
    drop();
    return false;
  }
  // The object stays at its heap address through the move and later vector growth, so this
  // reference and the key &d.oid stay valid.
  ElementDefinition& d = *definition;
  definitions_.back() = std::move(definition);
  // A table or root-OID is its own boundary and others inherit: table, column, root-OID, column
  // gives 0, 0, 2, 2.
  if (d.IsTable() || d.IsRootOid()) {
    boundaries_.back() = static_cast<std::ptrdiff_t>(index);
  } else if (index > 0) {
    boundaries_.back() = boundaries_[index - 1];
  }
  if (FindEnclosingTable(d.oid, static_cast<std::ptrdiff_t>(index)) != nullptr) {
    d.SetInTable(true);
  } else if (d.IsAccessible()) {
    // The instance ".0" must still fit the OID's text form.
    bool fits = d.oid.empty() || OidTextLength(d.oid) + 2 <= kMaxOidTextLength;
    if (!fits || !d.AppendInstanceZero()) {
      drop();
      return false;
    }
  }
  // The OID is final now; an earlier bearer keeps its place.
  if (!NoThrowCall([&] { firstWithOid_.try_emplace(&d.oid, index); })) {
    // The failed insertion left no key, so none points into the definition destroyed here.
    drop();
    return false;
  }
  return true;
}

size_t SchemaTable::OidHash::operator()(const OidArray* oid) const noexcept {
  // FNV-1a over the sub-identifiers.
  uint64_t hash = 14695981039346656037ull;
  for (uint32_t i = 0; i < oid->count(); ++i) {
    hash ^= (*oid)[i];
    hash *= 1099511628211ull;
  }
  // Folds the high half in, so that it still counts where size_t has 32 bits.
  return static_cast<size_t>(hash ^ (hash >> 32));
}

const ElementDefinition* SchemaTable::FindEnclosingTable(const OidArray& oid,
                                                         std::ptrdiff_t start) const noexcept {
  auto count = static_cast<std::ptrdiff_t>(definitions_.size());
  if (start == kFirstWithOid) {
    auto first = firstWithOid_.find(&oid);
    if (first == firstWithOid_.end()) return nullptr;
    start = static_cast<std::ptrdiff_t>(first->second);
  }
  if (start < 0 || start >= count) return nullptr;
  std::ptrdiff_t boundary = boundaries_[start];
  if (boundary < 0) return nullptr;
  const ElementDefinition& d = *definitions_[boundary];
  if (!d.IsTable()) return nullptr;  // a root-OID cuts off every table before it
  // Only the nearest boundary is tried; an earlier table with a matching prefix is not.
  return IsOidPrefix(d.oid, oid) ? &d : nullptr;
}

void SchemaTable::SeekRoot() noexcept {
  cursor_ = 0;
  for (size_t i = 0; i < definitions_.size(); ++i) {
    if (definitions_[i]->IsRootOid()) {
      cursor_ = i;
      return;
    }
  }
}

const ElementDefinition* SchemaTable::Current() const noexcept {
  return cursor_ < definitions_.size() ? definitions_[cursor_].get() : nullptr;
}

const ElementDefinition* SchemaTable::Next() noexcept {
  // Stops at Count(), so repeated calls past the end keep giving null.
  if (cursor_ < definitions_.size()) ++cursor_;
  return Current();
}

void SchemaTable::ReportToSink(DWORD eventId, std::vector<std::string> strings) noexcept {
  try {
    sink_->Report(EVENTLOG_ERROR_TYPE, eventId, strings);
  } catch (...) {
    // A sink that fails to report changes nothing about the load.
  }
}

}  // namespace orvalink
