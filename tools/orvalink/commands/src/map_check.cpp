#include "commands/map_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string_view>
#include <vector>

#include "commands/labels_check.h"
#include "contract/dse_interfaces.h"
#include "paths/path_text.h"
#include "render/value_text.h"
#include "schema/decimal_text.h"
#include "schema/map_file_parser.h"
#include "schema/oid_array.h"
#include "schema/schema_table.h"

namespace orvalink::cli {
namespace {

// Collects what the loader reports.
class CollectingSink : public EventLogSink {
 public:
  struct Report {
    DWORD eventId;
    std::vector<std::string> strings;
  };
  void Report(WORD, DWORD eventId, const std::vector<std::string>& strings) override {
    reports.push_back({eventId, strings});
  }
  std::vector<struct Report> reports;
};

// The file's lines as the loader splits them: at line feeds, a carriage
// return before one dropped, a last line without one kept (*lastLineCut
// then set). None for a file that cannot be read (a folder, say), which the
// loader reports.
std::vector<std::string> ReadLines(const std::string& path, bool* lastLineCut) {
  *lastLineCut = false;
  std::ifstream file(FilePath(path), std::ios::binary);
  std::string text;
  try {
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return {};
  }
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (end < text.size() && !line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  *lastLineCut = !text.empty() && text.back() != '\n';
  return lines;
}

// The columns of a definition line as the loader splits them: at each tab,
// the first kMapColumns (later ones are ignored). A line cut short has fewer.
constexpr size_t kMapColumns = kMapFileColumns;
std::vector<std::string> SplitColumns(const std::string& line) {
  std::vector<std::string> columns;
  size_t start = 0;
  while (columns.size() < kMapColumns) {
    size_t tab = line.find('\t', start);
    columns.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return columns;
}

// Column n (from 1) of split columns; empty when the line has fewer.
const std::string& Column(const std::vector<std::string>& columns, size_t n) {
  static const std::string kEmpty;
  return n >= 1 && n <= columns.size() ? columns[n - 1] : kEmpty;
}

// A column quoted for a message; a long one (a line of binary garbage, say)
// shortened so that one fault does not fill the terminal.
std::string Quoted(const std::string& text) {
  constexpr size_t kMaxShown = 60;
  if (text.size() <= kMaxShown) return "\"" + text + "\"";
  return "\"" + text.substr(0, kMaxShown) + "...\" (" + std::to_string(text.size()) + " bytes)";
}

std::string FaultText(LineFault fault) {
  switch (fault) {
    case LineFault::kZeroId: return "the id (column 2) is 0, empty or not a number";
    case LineFault::kOidTooLong: return "the OID (column 3) is too long";
    case LineFault::kPositionTooLong: return "the position (column 4) is too long";
    case LineFault::kNoMemory: return "out of memory";
    case LineFault::kNone: break;
  }
  return "the OID is too long once the instance .0 is added";
}

// How a number column's text differs from what the loader's decimal
// conversion reads of it (blanks, a sign, then digits up to the first other
// character, wrapped in 32 bits).
enum class NumberFault { kNone, kNotANumber, kTextAfter, kBeyond32Bits, kPlusSign };

NumberFault CheckNumberText(std::string_view text) {
  // Blanks after the number change nothing: the conversion stops there (a
  // carriage return too, which ends a last line written on Windows).
  text = text.substr(0, text.find_last_not_of(" \r") + 1);
  size_t i = text.find_first_not_of(" \t\n\v\f\r");
  if (i == std::string::npos) return NumberFault::kNone;  // empty: the column's default
  const bool negative = text[i] == '-';
  const bool plus = text[i] == '+';
  if (text[i] == '+' || text[i] == '-') ++i;
  const size_t digits = i;
  int64_t value = 0;
  bool beyond = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > int64_t{INT32_MAX} + 1) {
      beyond = true;
      value = int64_t{INT32_MAX} + 1;
    }
  }
  if (i == digits) return NumberFault::kNotANumber;
  if (i < text.size()) return NumberFault::kTextAfter;
  if (beyond || (!negative && value > INT32_MAX)) return NumberFault::kBeyond32Bits;
  if (plus) return NumberFault::kPlusSign;
  return NumberFault::kNone;
}

// Why an OID column's text is not the OID the loader reads from it, or ""
// when it is: dotted decimal, every arc a number of at most 32 bits.
std::string CheckOidText(const std::string& text) {
  if (text.empty()) return "";
  size_t start = 0;
  for (;;) {
    size_t dot = text.find('.', start);
    std::string arc = text.substr(start, dot - start);
    if (arc.empty()) return "an empty arc";
    if (arc.find_first_not_of("0123456789") != std::string::npos) {
      return "arc " + Quoted(arc) + " is no number";
    }
    uint64_t value = 0;
    for (char digit : arc)
      value = std::min<uint64_t>(value * 10 + (digit - '0'), uint64_t{1} << 32);
    if (value > UINT32_MAX) return "arc " + Quoted(arc) + " is beyond 32 bits";
    if (dot == std::string::npos) return "";
    start = dot + 1;
  }
}

// The settings ids: an element that bears one is taken for a device setting.
constexpr int32_t kFirstSettingId = kSettingVersionId;
constexpr int32_t kLastSettingId = kSettingDeviceAddressId;
// The ids reserved for settings beyond them: SNMPv3's 988 to 993, and the
// next ones down to 985.
constexpr int32_t kFirstReservedId = 985;

class Checker {
 public:
  explicit Checker(MapCheckResult* result) : result_(result) {}

  void Add(bool error, const std::string& file, uint32_t line, std::string message) {
    result_->diagnostics.push_back({error, file, line, std::move(message)});
    ++(error ? result_->errors : result_->warnings);
  }

  // Reports what the loader reads otherwise than the line says: a cut
  // line, NUL bytes, numbers and OIDs it reads as other ones, and what no
  // read or tree can use.
  void LineText(const std::string& file, uint32_t line, const std::string& text,
                const ElementDefinition& definition) {
    const std::vector<std::string> columns = SplitColumns(text);
    const std::string name = Quoted(definition.name);
    if (columns.size() < kMapColumns) {
      Add(true, file, line,
          name + " has " + std::to_string(columns.size()) + " of the " +
              std::to_string(kMapColumns) +
              " columns: the line is cut short, and the provider reads the missing ones as empty");
    }
    for (size_t n = 1; n <= columns.size(); ++n) {
      const std::string& column = columns[n - 1];
      if (column.find('\0') == std::string::npos) continue;
      std::string reading;  // what a number or OID column reads as: up to the NUL
      if (n == 2 || n == 6 || n == 7 || n >= 12) {
        reading = " and reads as " + std::to_string(static_cast<int32_t>(DecimalValue(column)));
      } else if (n == 3 || n == 4) {
        OidArray read;
        ParseOid(column, &read);
        reading = " and reads as " + OidText(read);
      }
      Add(true, file, line,
          "column " + std::to_string(n) + " of " + name +
              " holds a NUL byte (the file is damaged)" + reading);
    }
    struct {
      size_t column;
      const char* what;
      bool used;  // else kept and read by nothing: a warning
    } const numbers[] = {
        {2, "the id", true},         {6, "column 6", false},      {7, "column 7", false},
        {12, "index entry 1", true}, {13, "index entry 2", true}, {14, "index entry 3", true},
        {15, "index entry 4", true},
    };
    for (const auto& number : numbers) {
      const std::string& written = Column(columns, number.column);
      if (written.find('\0') != std::string::npos) continue;  // reported above
      const int32_t read = static_cast<int32_t>(DecimalValue(written));
      std::string why;
      switch (CheckNumberText(written)) {
        case NumberFault::kNone: continue;
        case NumberFault::kNotANumber: why = "is no number"; break;
        case NumberFault::kTextAfter: why = "has text after its number"; break;
        case NumberFault::kBeyond32Bits: why = "does not fit 32 bits"; break;
        case NumberFault::kPlusSign: why = "has a plus sign, which no map line writes,"; break;
      }
      if (number.column == 2 && read == 0) continue;  // an invalid line, reported as one
      Add(number.used, file, line,
          std::string(number.what) + " " + Quoted(written) + " of " + name + " " + why +
              " and reads as " + std::to_string(read));
    }
    for (size_t n : {size_t{3}, size_t{4}}) {
      const std::string& written = Column(columns, n);
      if (written.find('\0') != std::string::npos) continue;
      std::string why = CheckOidText(written);
      if (why.empty()) continue;
      OidArray read;
      ParseOid(written, &read);
      Add(true, file, line,
          std::string(n == 3 ? "the OID " : "the position ") + Quoted(written) + " of " + name +
              " is malformed (" + why + ") and reads as " + OidText(read));
    }
    const bool scalar = definition.kind == kKindDynamic || definition.kind == kKindStatic ||
                        definition.kind == kKindFixed;
    if (scalar && definition.IsAccessible() && definition.oid.empty()) {
      Add(true, file, line,
          name + " can be read but has no OID (column 3): every read of it is refused");
    }
    if (definition.id >= kFirstSettingId && definition.id <= kLastSettingId) {
      Add(true, file, line,
          "id " + std::to_string(definition.id) + " of " + name + " is that of a device setting (" +
              std::to_string(kFirstSettingId) + " to " + std::to_string(kLastSettingId) +
              "): the element would be taken for one");
    } else if (definition.id >= kFirstReservedId && definition.id < kFirstSettingId) {
      Add(false, file, line,
          "id " + std::to_string(definition.id) + " of " + name + " is reserved for settings (" +
              std::to_string(kFirstReservedId) + " to " + std::to_string(kFirstSettingId - 1) +
              ", the SNMPv3 ones among them): the element may be taken for one");
    }
  }

  // Warns of each table in the tree without a row that has children: it
  // reads nothing (the provider completes it at once, as it should), and a
  // map file cut short right after a table's line (or its row's) leaves one.
  // root: the index of the tree's root in table.
  template <typename Where>
  void TablesWithoutColumns(const SchemaTable& table, size_t root, const Where& where) {
    constexpr size_t kNone = SIZE_MAX;
    std::vector<size_t> children(table.Count(), 0);
    std::vector<size_t> firstChild(table.Count(), kNone);
    std::vector<size_t> above;  // the nodes above the current one, the root left out
    for (size_t i = root + 1; i < table.Count(); ++i) {
      const ElementDefinition& definition = table.At(i);
      if (definition.position.empty()) continue;  // in no tree
      while (!above.empty() && table.At(above.back()).Level() >= definition.Level()) {
        above.pop_back();
      }
      const size_t parent = above.empty() ? root : above.back();
      if (children[parent]++ == 0) firstChild[parent] = i;
      above.push_back(i);
    }
    for (size_t i = root; i < table.Count(); ++i) {
      const ElementDefinition& definition = table.At(i);
      if (!definition.IsTable() || (i != root && definition.position.empty())) continue;
      if (children[i] > 0 && children[firstChild[i]] > 0) continue;
      auto [file, line] = where(table.SourceOf(i));
      Add(false, file, line,
          "the table " + Quoted(definition.name) +
              " has no columns below its row: it reads nothing (was the file cut short here?)");
    }
  }

  // Warns of what renests the tree or drops elements out of it: a position
  // that is not its parent's and one more number (a table's line deleted
  // leaves its row and columns under the element before it), a readable row without
  // columns (a scalar's kind turned to row: a row reads no value of its own)
  // and a second root-OID line (the elements after it nest under it).
  template <typename Where>
  void Nesting(const SchemaTable& table, size_t root, const Where& where) {
    std::vector<size_t> above;
    for (size_t i = root + 1; i < table.Count(); ++i) {
      const ElementDefinition& definition = table.At(i);
      auto [file, line] = where(table.SourceOf(i));
      if (definition.IsRootOid()) {
        auto [rootFile, rootLine] = where(table.SourceOf(root));
        Add(false, file, line,
            "a second root-OID line, " + Quoted(definition.name) + " (the root is " + rootFile +
                ":" + std::to_string(rootLine) + "): the elements after it nest under it");
      }
      if (definition.position.empty()) continue;
      while (!above.empty() && table.At(above.back()).Level() >= definition.Level()) {
        above.pop_back();
      }
      const ElementDefinition& parent = table.At(above.empty() ? root : above.back());
      above.push_back(i);
      // Its position must be its parent's and one more number; the root's
      // own position aside (the root takes every top level element).
      bool below = definition.Level() == parent.Level() + 1 ||
                   (&parent == &table.At(root) && definition.Level() == 2);
      for (uint32_t n = 0; below && &parent != &table.At(root) && n < parent.Level(); ++n) {
        below = parent.position[n] == definition.position[n];
      }
      if (!below) {
        Add(false, file, line,
            "the position " + OidText(definition.position) + " of " + Quoted(definition.name) +
                " is not below that of " + Quoted(parent.name) + " (" + OidText(parent.position) +
                "), under which it nests: no line defines the level between (was a table's or "
                "a row's line deleted?)");
      }
      const bool leaf = i + 1 == table.Count() || table.At(i + 1).Level() <= definition.Level();
      if (definition.kind == kKindRow && !parent.IsTable() && leaf && definition.IsAccessible()) {
        Add(false, file, line,
            Quoted(definition.name) +
                " can be read but is a row with no columns: it reads nothing and drops out of "
                "the tree (is its kind, column 11, wrong?)");
      }
    }
  }

  // Reports the invalid lines of one file: the one the loader stopped at
  // (nonCommentNumber counts lines that are neither comments nor blank, from
  // 1), then any later one.
  void InvalidLines(const std::string& path, const std::vector<std::string>& lines,
                    uint32_t nonCommentNumber, const std::string& firstColumn) {
    uint32_t counted = 0;
    bool reported = false;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (IsCommentLine(lines[i]) || IsBlankLine(lines[i])) continue;
      ++counted;
      if (counted < nonCommentNumber) continue;
      LineNotes notes;
      bool valid = ParseLine(lines[i], &notes) != nullptr;
      if (counted == nonCommentNumber) {
        Add(true, path, static_cast<uint32_t>(i + 1),
            "invalid line, first column " + Quoted(firstColumn) + ": " + FaultText(notes.fault) +
                "; the provider stops reading the map files here");
        reported = true;
      } else if (!valid) {
        Add(true, path, static_cast<uint32_t>(i + 1),
            "invalid line, first column " + Quoted(std::string(notes.firstColumn)) + ": " +
                FaultText(notes.fault));
      }
    }
    if (!reported) {
      Add(true, path, 0,
          "invalid line " + std::to_string(nonCommentNumber) + ", first column " +
              Quoted(firstColumn));
    }
  }

 private:
  MapCheckResult* result_;
};

}  // namespace

MapCheckResult CheckMaps(const std::string& directory) {
  MapCheckResult result;
  result.directory = directory;
  Checker checker(&result);
  CollectingSink sink;
  SchemaTable table(&sink);
  std::vector<std::vector<std::string>> fileLines;  // by the table's file index
  std::vector<std::string> paths;
  bool stopped = false;  // at an invalid line: what follows it is not loaded

  for (const char* name : kMapFileNames) {
    std::string path = PathText(FilePath(directory) / name);
    sink.reports.clear();
    size_t filesBefore = table.MapFiles().size();
    size_t definitionsBefore = table.Count();
    table.LoadMapFile(path);
    bool lastLineCut = false;
    std::vector<std::string> lines = ReadLines(path, &lastLineCut);
    if (table.MapFiles().size() > filesBefore) {
      // HRMap.txt and PrintMap.txt hold the standard MIBs' elements; an
      // emptied one takes them all out of the tree. The vendor files may be
      // only comments, but never nothing at all.
      const std::string shortName = name;
      std::error_code failure;
      const bool regular = std::filesystem::is_regular_file(FilePath(path), failure);
      if (regular && std::filesystem::file_size(FilePath(path), failure) == 0) {
        checker.Add(false, path, 0, "the file is empty: it defines nothing (was it emptied?)");
      } else if (regular && table.Count() == definitionsBefore && !stopped &&
                 (shortName == "HRMap.txt" || shortName == "PrintMap.txt")) {
        checker.Add(false, path, 0,
                    "holds no definition: the elements it defines are all gone from the tree");
      }
      fileLines.push_back(lines);
      paths.push_back(path);
      if (lastLineCut) {
        checker.Add(false, path, static_cast<uint32_t>(lines.size()),
                    "the last line has no line feed: the file may have been cut short here");
      }
    }
    for (const auto& report : sink.reports) {
      if (report.eventId == kEventMapFileOpenFailed) {
        std::error_code failure;
        if (std::filesystem::is_directory(FilePath(path), failure)) {
          // The system's own answer ("Permission denied", "Is a directory")
          // depends on the platform and misleads.
          checker.Add(true, path, 0, "is a folder, not a map file: the provider cannot read it");
          continue;
        }
        std::string why = report.strings.size() > 1 ? report.strings[1] : "";
        checker.Add(true, path, 0, "cannot read the file" + (why.empty() ? "" : ": " + why));
      } else if (report.eventId == kEventInvalidMapLine && report.strings.size() >= 2) {
        auto number = static_cast<uint32_t>(std::strtoul(report.strings[0].c_str(), nullptr, 10));
        checker.InvalidLines(path, lines, number, report.strings[1]);
        stopped = true;
      }
    }
  }
  result.definitions = table.Count();
  if (table.Count() == 0 && result.errors == 0) {
    checker.Add(true, directory, 0,
                "the map files hold no definition: the provider would start without a schema");
  }

  auto where = [&](const DefinitionSource& source) -> std::pair<std::string, uint32_t> {
    if (source.file >= paths.size()) return {"", 0};
    return {paths[source.file], source.fileLine};
  };
  auto lineOf = [&](const DefinitionSource& source) -> const std::string& {
    static const std::string kNone;
    if (source.file >= fileLines.size() || source.fileLine == 0 ||
        source.fileLine > fileLines[source.file].size()) {
      return kNone;
    }
    return fileLines[source.file][source.fileLine - 1];
  };

  size_t root = table.Count();
  for (size_t i = 0; i < table.Count(); ++i) {
    if (table.At(i).IsRootOid()) {
      root = i;
      break;
    }
  }
  if (root == table.Count() && table.Count() > 0) {
    auto [file, line] = where(table.SourceOf(0));
    checker.Add(false, file, line,
                "no root-OID line in the map files: the first definition, " +
                    Quoted(table.At(0).name) + ", becomes the root");
    root = 0;
  }

  std::map<int32_t, size_t> firstWithId;
  for (size_t i = 0; i < table.Count(); ++i) {
    const ElementDefinition& definition = table.At(i);
    const DefinitionSource& source = table.SourceOf(i);
    auto [file, line] = where(source);
    const std::string& text = lineOf(source);
    const std::vector<std::string> columns = SplitColumns(text);
    struct {
      uint8_t bit;
      int column;
      const char* what;
      const char* fallback;
    } keywords[] = {
        {kUnknownSyntax, 8, "syntax", "the element has no syntax"},
        {kUnknownAccess, 9, "access", "the element is not-accessible"},
        {kUnknownKind, 11, "kind", "the element is a row"},
    };
    for (const auto& keyword : keywords) {
      if ((source.unknownKeywords & keyword.bit) == 0) continue;
      checker.Add(false, file, line,
                  std::string("unknown ") + keyword.what + " " +
                      Quoted(Column(columns, keyword.column)) + " in " + Quoted(definition.name) +
                      ": " + keyword.fallback);
    }
    checker.LineText(file, line, text, definition);
    auto [first, inserted] = firstWithId.try_emplace(definition.id, i);
    if (!inserted) {
      auto [firstFile, firstLine] = where(table.SourceOf(first->second));
      checker.Add(false, file, line,
                  "id " + std::to_string(definition.id) + " of " + Quoted(definition.name) +
                      " is already used by " + Quoted(table.At(first->second).name) + " (" +
                      firstFile + ":" + std::to_string(firstLine) +
                      "); FindElement finds the first");
    }
    if (i < root) {
      checker.Add(false, file, line,
                  Quoted(definition.name) +
                      " comes before the root (the first root-OID line) and is in no tree");
    } else if (i != root && definition.position.count() == 0 && definition.IsAccessible()) {
      checker.Add(false, file, line,
                  Quoted(definition.name) +
                      " can be read but has no position (column 4), so it is in no tree");
    }
  }
  if (!stopped) {
    checker.TablesWithoutColumns(table, root, where);
    checker.Nesting(table, root, where);
  }
  // Labels are checked against map files that load; beside broken ones each
  // label would only repeat that the maps name nothing.
  for (MapDiagnostic& diagnostic :
       result.errors == 0 ? CheckLabels(directory) : std::vector<MapDiagnostic>()) {
    ++(diagnostic.error ? result.errors : result.warnings);
    result.diagnostics.push_back(std::move(diagnostic));
  }
  // In the order of the files, then of their lines.
  auto order = [](const std::string& path) {
    std::string name = PathText(FilePath(path).filename());
    for (size_t i = 0; i < kMapFileNames.size(); ++i) {
      if (name == kMapFileNames[i]) return i;
    }
    return kMapFileNames.size();
  };
  std::stable_sort(result.diagnostics.begin(), result.diagnostics.end(),
                   [&](const MapDiagnostic& a, const MapDiagnostic& b) {
                     size_t orderA = order(a.file);
                     size_t orderB = order(b.file);
                     return orderA != orderB ? orderA < orderB : a.line < b.line;
                   });
  return result;
}

std::string FormatMapCheck(const MapCheckResult& result) {
  std::ostringstream out;
  for (const MapDiagnostic& diagnostic : result.diagnostics) {
    out << diagnostic.file;
    if (diagnostic.line > 0) out << ':' << diagnostic.line;
    out << (diagnostic.error ? ": error: " : ": warning: ") << EscapeForTerminal(diagnostic.message)
        << '\n';
  }
  out << "the map files in " << result.directory << ": " << result.definitions
      << (result.definitions == 1 ? " definition, " : " definitions, ") << result.errors
      << (result.errors == 1 ? " error, " : " errors, ") << result.warnings
      << (result.warnings == 1 ? " warning" : " warnings") << '\n';
  return out.str();
}

}  // namespace orvalink::cli
