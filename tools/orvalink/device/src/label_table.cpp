/*
 * Reads label files into one map from OID, kind and value text to a name, and looks names up in
 * it. Load feeds each file it can open to AddText, which stores the good lines and counts the bad
 * ones for a single warning per file. EnumName and BitName turn their number into decimal text and
 * go through Find.
 */
#include "device/label_table.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "paths/path_text.h"
#include "schema/schema_table.h"

namespace orvalink::cli {

LabelTable LabelTable::Load(const std::string& directory) {
  LabelTable table;
  for (const char* mapFile : kMapFileNames) {
    std::filesystem::path path = FilePath(directory) / LabelsFileFor(mapFile);
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened is passed over without a warning.
    if (!file) continue;
    std::ostringstream text;
    text << file.rdbuf();
    Skipped skipped = table.AddText(text.str());
    if (skipped.lines == 0) continue;
    table.warnings_.push_back(PathText(path) + ": " + std::to_string(skipped.lines) +
                              (skipped.lines == 1 ? " line does" : " lines do") +
                              " not parse and name nothing (the first is line " +
                              std::to_string(skipped.firstLine) +
                              "); `orvalink check-maps` says why");
  }
  return table;
}

LabelTable::Skipped LabelTable::AddText(std::string_view text) {
  Skipped skipped;
  size_t number = 0;
  while (!text.empty()) {
    // Counted before any line is skipped, so firstLine is a position in the file, from 1.
    ++number;
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (IsSkippedLabelLine(line)) continue;
    Label label;
    std::string error;
    if (!ParseLabelLine(line, &label, &error)) {
      // Only the first bad line finds the count at 0 and sets firstLine.
      if (skipped.lines++ == 0) skipped.firstLine = number;
      continue;
    }
    // try_emplace leaves an existing entry alone, so the earlier line wins, and across files the
    // one earlier in kMapFileNames.
    names_.try_emplace(Key{std::move(label.oid), label.kind, std::move(label.value)},
                       std::move(label.name));
  }
  return skipped;
}

// The result points into the table and must not outlive it; nullptr means no such label.
const std::string* LabelTable::Find(std::string_view oid, LabelKind kind,
                                    std::string_view value) const {
  auto found = names_.find(Key{std::string(oid), kind, std::string(value)});
  return found == names_.end() ? nullptr : &found->second;
}

const std::string* LabelTable::EnumName(std::string_view oid, int64_t value) const {
  return Find(oid, LabelKind::kEnum, std::to_string(value));
}

const std::string* LabelTable::BitName(std::string_view oid, int bit) const {
  return Find(oid, LabelKind::kBit, std::to_string(bit));
}

}  // namespace orvalink::cli
