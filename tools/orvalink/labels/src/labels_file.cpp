/*
 * Reads, checks and writes the lines of labels files, and derives a labels file's name from its
 * map file's. ParseLabelLine splits a line into columns and checks them from left to right, with
 * IsWellFormedOid and ParseNumber judging the OIDs and numbers, and the first fault ends the
 * parse. Values stay text throughout, so FormatLabelLine gives back the line that was parsed,
 * without its line end.
 */
#include "labels/labels_file.h"

#include <charconv>
#include <limits>

namespace orvalink::cli {
namespace {

// The one table of kind keywords, used for parsing and for formatting alike; a new LabelKind needs
// a row here.
constexpr struct {
  std::string_view text;
  LabelKind kind;
} kKinds[] = {{"enum", LabelKind::kEnum}, {"bit", LabelKind::kBit}, {"oid", LabelKind::kOid}};

// The largest bit number a label may name: a BITS value of 65,536 bytes is
// beyond anything an SNMP message carries.
constexpr int64_t kMaxBit = 65535;

// Takes the whole text or nothing: from_chars skips no blanks and accepts no '+', it reports
// overflow through fault, and stop falls short of end for "3x".
bool ParseNumber(std::string_view text, int64_t low, int64_t high, int64_t* value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [stop, fault] = std::from_chars(text.data(), end, *value);
  return fault == std::errc() && stop == end && *value >= low && *value <= high;
}

}  // namespace

std::string_view LabelKindText(LabelKind kind) {
  for (const auto& k : kKinds) {
    if (k.kind == kind) return k.text;
  }
  return "";
}

std::string LabelsFileFor(std::string_view mapFile) {
  constexpr std::string_view kMapSuffix = "Map.txt";
  size_t slash = mapFile.find_last_of("/\\");
  size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  std::string_view name = mapFile.substr(nameStart);
  std::string_view stem = name;
  // A file named just "Map.txt" has an empty stem and gives "Labels.txt".
  if (name.size() >= kMapSuffix.size() &&
      name.substr(name.size() - kMapSuffix.size()) == kMapSuffix) {
    stem = name.substr(0, name.size() - kMapSuffix.size());
  } else if (size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) {
    // Reached only when the dot is not the first character, so ".txt" keeps its whole name and
    // gives ".txtLabels.txt".
    stem = name.substr(0, dot);
  }
  return std::string(mapFile.substr(0, nameStart)) + std::string(stem) + "Labels.txt";
}

bool IsSkippedLabelLine(std::string_view line) {
  size_t first = line.find_first_not_of(" \t\r");
  return first == std::string_view::npos || line[first] == '#';
}

bool IsWellFormedOid(std::string_view text) {
  size_t components = 0;
  size_t start = 0;
  while (true) {
    size_t dot = text.find('.', start);
    std::string_view part =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    int64_t value = 0;
    // Ten digits are enough for 4294967295 and fit int64_t with ease. The sign test is needed
    // because ParseNumber would read "-0" as 0, which is in range.
    if (part.empty() || part.size() > 10 || part[0] == '+' || part[0] == '-' ||
        !ParseNumber(part, 0, std::numeric_limits<uint32_t>::max(), &value)) {
      return false;
    }
    ++components;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return components >= 2;
}

bool ParseLabelLine(std::string_view line, Label* label, std::string* error) {
  // Dropped before the length is measured, so the carriage return does not count towards
  // kMaxLabelLine.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() > kMaxLabelLine) {
    *error = "the line is " + std::to_string(line.size()) +
             " bytes long; a labels line is at most " + std::to_string(kMaxLabelLine);
    return false;
  }
  std::string_view columns[4];
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    size_t tab = line.find('\t', start);
    if (i < 3 && tab == std::string_view::npos) {
      *error =
          "a labels line has 4 columns separated by tabs (OID, kind, value, name); this one has " +
          std::to_string(i + 1);
      return false;
    }
    // The last column takes all the rest of the line, a fifth column included, which the test
    // after the loop then finds.
    columns[i] = line.substr(start, i < 3 ? tab - start : std::string_view::npos);
    start = tab + 1;
  }
  if (columns[3].find('\t') != std::string_view::npos) {
    *error = "a labels line has 4 columns; this one has more";
    return false;
  }
  if (!IsWellFormedOid(columns[0])) {
    *error = "the OID (column 1) \"" + std::string(columns[0]) + "\" is not a dotted-decimal OID";
    return false;
  }
  const LabelKind* kind = nullptr;
  for (const auto& k : kKinds) {
    if (k.text == columns[1]) kind = &k.kind;
  }
  if (kind == nullptr) {
    *error = "unknown kind (column 2) \"" + std::string(columns[1]) + "\": enum, bit or oid";
    return false;
  }
  // Needed just for the range check; the label stores the column's text.
  int64_t number = 0;
  bool valueOk = *kind == LabelKind::kOid ? IsWellFormedOid(columns[2])
                 : *kind == LabelKind::kBit
                     ? ParseNumber(columns[2], 0, kMaxBit, &number)
                     : ParseNumber(columns[2], std::numeric_limits<int32_t>::min(),
                                   std::numeric_limits<int32_t>::max(), &number);
  if (!valueOk) {
    *error = "the value (column 3) \"" + std::string(columns[2]) + "\" is not " +
             (*kind == LabelKind::kOid   ? "a dotted-decimal OID"
              : *kind == LabelKind::kBit ? "a bit number from 0 to 65535"
                                         : "a 32-bit signed number");
    return false;
  }
  if (columns[3].empty()) {
    *error = "the name (column 4) is empty";
    return false;
  }
  // A name is printed beside values: a control character in it would reach
  // the terminal, and a NUL would cut it short.
  for (unsigned char c : columns[3]) {
    if (c < 0x20 || c == 0x7f) {
      // The two digits come from the high and low half of the byte: 0x1b gives "1" and "b".
      constexpr char kHex[] = "0123456789abcdef";
      *error = std::string("the name (column 4) holds the control character \\x") + kHex[c >> 4] +
               kHex[c & 15];
      return false;
    }
  }
  // Written after all the checks, so a refused line leaves *label as it was.
  label->oid = columns[0];
  label->kind = *kind;
  label->value = columns[2];
  label->name = columns[3];
  return true;
}

std::string FormatLabelLine(const Label& label) {
  std::string line = label.oid;
  line += '\t';
  line += LabelKindText(label.kind);
  line += '\t';
  line += label.value;
  line += '\t';
  line += label.name;
  return line;
}

}  // namespace orvalink::cli
