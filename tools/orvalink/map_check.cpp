/*
 * Checks a folder's map files by loading them into a SchemaTable and reporting what the loader and
 * further checks find. CheckMaps loads the files one after another, turns the loader's events into
 * diagnostics, then walks the loaded definitions for doubtful keywords, ids and positions. It
 * keeps the lines of the files itself, as it needs the written text to quote a column. The labels
 * are checked last and only if there was no error; then all diagnostics are sorted, and
 * FormatMapCheck prints them with a summary.
 */
#include "map_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "labels_check.h"
#include "paths/path_text.h"
#include "schema/map_file_parser.h"
#include "schema/schema_table.h"
#include "value_text.h"

namespace orvalink::cli {
namespace {

// Collects what the loader reports.
class CollectingSink : public EventLogSink {
 public:
  struct Report {
    DWORD eventId;
    std::vector<std::string> strings;
  };
  // Keeps the event id and its strings and ignores the first argument; CheckMaps picks the events
  // it knows by id.
  void Report(WORD, DWORD eventId, const std::vector<std::string>& strings) override {
    reports.push_back({eventId, strings});
  }
  // "struct" is needed here: inside the class the method Report hides the type of the same name.
  std::vector<struct Report> reports;
};

// The file's lines as the loader splits them: at line feeds, a carriage
// return before one dropped, a last line without one kept. None for a file
// that cannot be read (a folder, say), which the loader reports.
std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream file(FilePath(path), std::ios::binary);
  std::string text;
  try {
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return {};
  }
  std::vector<std::string> lines;
  size_t start = 0;
  // A line feed at the very end opens no further line: "a\nb\n" and "a\nb" both give two lines.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // The first test limits this to lines that end in a line feed; a carriage return at the very
    // end of the file stays.
    if (end < text.size() && !line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// Column n (from 1) of a line; empty when the line has fewer.
std::string Column(const std::string& line, int n) {
  size_t start = 0;
  for (int i = 1; i < n; ++i) {
    start = line.find('\t', start);
    if (start == std::string::npos) return "";
    ++start;
  }
  // For column 2 of "a\tb\tc", start is 2 and the next tab is at 3, so one character is taken.
  // Without a further tab, npos - start is still larger than what is left, and substr takes the
  // rest.
  return line.substr(start, line.find('\t', start) - start);
}

// A column quoted for a message; a long one (a line of binary garbage, say)
// shortened so that one fault does not fill the terminal.
std::string Quoted(const std::string& text) {
  // Counted in bytes: a text of 61 bytes shows its first 60 and then "(61 bytes)".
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
    // ParseLine found no fault in the line by itself although the loader refused it, which the
    // text below the switch explains.
    case LineFault::kNone: break;
  }
  return "the OID is too long once the instance .0 is added";
}

// Whether the id column's number, read as the loader reads it (blanks, a
// sign, then digits up to the first other character), lies in the 32-bit
// signed range, so that the element keeps the id the file shows; the loader
// wraps a larger one around.
bool IdFitsAsWritten(const std::string& column) {
  size_t i = column.find_first_not_of(" \t\n\v\f\r");
  // A blank id is not a matter of range, so it is not reported here.
  if (i == std::string::npos) return true;
  bool negative = column[i] == '-';
  if (column[i] == '+' || column[i] == '-') ++i;
  int64_t value = 0;
  for (; i < column.size() && column[i] >= '0' && column[i] <= '9'; ++i) {
    value = value * 10 + (column[i] - '0');
    // Lets 2147483648 through, since with a minus sign it is INT32_MIN; the return below refuses
    // it without one. Leaving the loop early also keeps a long run of digits from overflowing
    // value.
    if (value > int64_t{INT32_MAX} + 1) return false;
  }
  return negative || value <= INT32_MAX;
}

// Adds diagnostics to a result that it does not own and that must outlive it, keeping the error
// and warning counts in step with the list.
class Checker {
 public:
  explicit Checker(MapCheckResult* result) : result_(result) {}

  void Add(bool error, const std::string& file, uint32_t line, std::string message) {
    result_->diagnostics.push_back({error, file, line, std::move(message)});
    ++(error ? result_->errors : result_->warnings);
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
      // The loader got past these lines, so they need no second look.
      if (counted < nonCommentNumber) continue;
      LineNotes notes;
      bool valid = ParseLine(lines[i], &notes) != nullptr;
      // The line the loader stopped at is reported whether or not ParseLine accepts it here,
      // because the loader's word decides.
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
  Checker checker(&result);
  CollectingSink sink;
  // One table takes in all the map files, so ids and the root are judged across files and not
  // within one.
  SchemaTable table(&sink);
  std::vector<std::vector<std::string>> fileLines;  // by the table's file index
  std::vector<std::string> paths;

  for (const char* name : kMapFileNames) {
    std::string path = PathText(FilePath(directory) / name);
    // Leaves just the events of the file about to be loaded, so that they can be put down to its
    // path.
    sink.reports.clear();
    size_t filesBefore = table.MapFiles().size();
    table.LoadMapFile(path);
    std::vector<std::string> lines = ReadLines(path);
    // A DefinitionSource refers to its file by the table's index. Adding to fileLines and paths
    // only when the table's own list has grown keeps the three in step; a file the table did not
    // list would shift all later indexes.
    if (table.MapFiles().size() > filesBefore) {
      fileLines.push_back(lines);
      paths.push_back(path);
    }
    for (const auto& report : sink.reports) {
      if (report.eventId == kEventMapFileOpenFailed) {
        std::string why = report.strings.size() > 1 ? report.strings[1] : "";
        checker.Add(true, path, 0, "cannot read the file" + (why.empty() ? "" : ": " + why));
      } else if (report.eventId == kEventInvalidMapLine && report.strings.size() >= 2) {
        // The loader's number skips comments and blank lines, so InvalidLines has to turn it into
        // a line of the file.
        auto number = static_cast<uint32_t>(std::strtoul(report.strings[0].c_str(), nullptr, 10));
        checker.InvalidLines(path, lines, number, report.strings[1]);
      }
    }
  }
  result.definitions = table.Count();
  // With errors present the missing definitions are already accounted for, and this message would
  // add nothing.
  if (table.Count() == 0 && result.errors == 0) {
    checker.Add(true, directory, 0,
                "the map files hold no definition: the provider would start without a schema");
  }

  auto where = [&](const DefinitionSource& source) -> std::pair<std::string, uint32_t> {
    if (source.file >= paths.size()) return {"", 0};
    return {paths[source.file], source.fileLine};
  };
  // Returns a reference into fileLines to avoid copying lines; kNone is static so that the empty
  // answer outlives the call. fileLine counts from 1, and 0 means that no line is known.
  auto lineOf = [&](const DefinitionSource& source) -> const std::string& {
    static const std::string kNone;
    if (source.file >= fileLines.size() || source.fileLine == 0 ||
        source.fileLine > fileLines[source.file].size()) {
      return kNone;
    }
    return fileLines[source.file][source.fileLine - 1];
  };

  // Count() stands for "no root found" until the loop sets an index.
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
    // With the first definition as root, the "comes before the root" warning below cannot arise.
    root = 0;
  }

  std::map<int32_t, size_t> firstWithId;
  for (size_t i = 0; i < table.Count(); ++i) {
    const ElementDefinition& definition = table.At(i);
    const DefinitionSource& source = table.SourceOf(i);
    auto [file, line] = where(source);
    const std::string& text = lineOf(source);
    // Ties each bit of unknownKeywords to the column that held the word and to what the element
    // falls back to; a line with several unknown words gets a warning for each.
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
                      Quoted(Column(text, keyword.column)) + " in " + Quoted(definition.name) +
                      ": " + keyword.fallback);
    }
    if (std::string written = Column(text, 2); !IdFitsAsWritten(written)) {
      checker.Add(false, file, line,
                  "id " + Quoted(written) + " of " + Quoted(definition.name) +
                      " does not fit 32 bits and reads as " + std::to_string(definition.id));
    }
    // try_emplace leaves an existing entry alone, so a third element with the same id is also
    // reported against the first one.
    auto [first, inserted] = firstWithId.try_emplace(definition.id, i);
    if (!inserted) {
      auto [firstFile, firstLine] = where(table.SourceOf(first->second));
      checker.Add(false, file, line,
                  "id " + std::to_string(definition.id) + " of " + Quoted(definition.name) +
                      " is already used by " + Quoted(table.At(first->second).name) + " (" +
                      firstFile + ":" + std::to_string(firstLine) +
                      "); FindElement finds the first");
    }
    // A definition before the root gets this warning alone; the position is looked at only for
    // those after it.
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
  // Labels are checked against map files that load; beside broken ones each
  // label would only repeat that the maps name nothing.
  for (MapDiagnostic& diagnostic :
       result.errors == 0 ? CheckLabels(directory) : std::vector<MapDiagnostic>()) {
    // These diagnostics come ready made and do not pass through Checker::Add, so they are counted
    // here.
    ++(diagnostic.error ? result.errors : result.warnings);
    result.diagnostics.push_back(std::move(diagnostic));
  }
  // In the order of the files, then of their lines.
  auto order = [](const std::string& path) {
    // Compared by file name without the folder. A path that is not one of the map files, such as
    // the directory itself, ranks after all of them.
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
    // Messages quote text from the files, which may hold bytes a terminal would act on.
    out << (diagnostic.error ? ": error: " : ": warning: ") << EscapeForTerminal(diagnostic.message)
        << '\n';
  }
  // The summary comes even when there is nothing to report, for example "1 definition, 0 errors, 2
  // warnings", with the singular for exactly one.
  out << result.definitions << (result.definitions == 1 ? " definition, " : " definitions, ")
      << result.errors << (result.errors == 1 ? " error, " : " errors, ") << result.warnings
      << (result.warnings == 1 ? " warning" : " warnings") << '\n';
  return out.str();
}

}  // namespace orvalink::cli
