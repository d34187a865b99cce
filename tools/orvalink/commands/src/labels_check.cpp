/*
 * Checks the labels files that accompany the map files. MapOids first collects the OIDs the maps
 * define; CheckLabels then reads each labels file and reports malformed lines as errors, and
 * unknown OIDs and repeated labels as warnings.
 */
#include "commands/labels_check.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <tuple>

#include "labels/labels_file.h"
#include "paths/path_text.h"
#include "schema/map_file_parser.h"
#include "schema/schema_table.h"

namespace orvalink::cli {
namespace {

// Column 3 of every definition line of the map files, as written.
std::set<std::string> MapOids(const std::string& directory) {
  std::set<std::string> oids;
  for (const char* name : kMapFileNames) {
    std::ifstream file(FilePath(directory) / name, std::ios::binary);
    for (std::string line; std::getline(file, line);) {
      // getline leaves the carriage return of a Windows line end, which would otherwise become
      // part of the last column.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (IsCommentLine(line)) continue;
      if (std::unique_ptr<ElementDefinition> definition = ParseLine(line))
        oids.insert(OidText(definition->oid));
    }
  }
  return oids;
}

}  // namespace

std::vector<MapDiagnostic> CheckLabels(const std::string& directory) {
  std::vector<MapDiagnostic> diagnostics;
  std::set<std::string> oids = MapOids(directory);
  for (const char* mapFile : kMapFileNames) {
    std::string path = PathText(FilePath(directory) / LabelsFileFor(mapFile));
    std::ifstream file(FilePath(path), std::ios::binary);
    // A labels file is optional: one that cannot be opened is passed over without a diagnostic.
    if (!file) continue;
    // Starts empty for each file, so the same label in two files is not reported.
    std::map<std::tuple<std::string, LabelKind, std::string>, uint32_t> seen;
    uint32_t number = 0;
    for (std::string line; std::getline(file, line);) {
      // Counted before any line is skipped, to match the numbers an editor shows.
      ++number;
      if (IsSkippedLabelLine(line)) continue;
      Label label;
      std::string error;
      if (!ParseLabelLine(line, &label, &error)) {
        diagnostics.push_back({true, path, number, "invalid labels line: " + error});
        continue;
      }
      if (oids.count(label.oid) == 0) {
        diagnostics.push_back({false, path, number,
                               "label " + label.name + " is for " + label.oid +
                                   ", which no line of the map files names"});
      }
      auto [first, inserted] = seen.try_emplace({label.oid, label.kind, label.value}, number);
      if (!inserted) {
        diagnostics.push_back({false, path, number,
                               std::string(LabelKindText(label.kind)) + " " + label.value + " of " +
                                   label.oid + " is already named on line " +
                                   std::to_string(first->second)});
      }
    }
  }
  return diagnostics;
}

}  // namespace orvalink::cli
