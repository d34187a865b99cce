/*
 * Turns raw device values into words for display. Names for enumeration numbers, object
 * identifiers and bits come from the caller's label table, while levels and capacities go by a
 * fixed table of OID pairs and fixed negative codes. The lookups keep no state and return an empty
 * result when they have no meaning to add, so the caller can fall back to the plain value.
 * LevelText tries the negative codes before it works out a percentage.
 */
#include "render/value_meaning.h"

#include "device/printer_status.h"
#include "schema/element_definition.h"

namespace orvalink::cli {
namespace {

struct LevelColumn {
  const char* level;
  const char* capacity;
};

// RFC 3805: prtMarkerSuppliesLevel, prtInputCurrentLevel and
// prtOutputRemainingCapacity, each with the capacity of its row.
constexpr LevelColumn kLevels[] = {
    {"1.3.6.1.2.1.43.11.1.1.9", "1.3.6.1.2.1.43.11.1.1.8"},
    {"1.3.6.1.2.1.43.8.2.1.10", "1.3.6.1.2.1.43.8.2.1.9"},
    {"1.3.6.1.2.1.43.9.2.1.5", "1.3.6.1.2.1.43.9.2.1.4"},
};

}  // namespace

std::optional<std::string> ValueLabel(const LabelTable& labels, const std::string& oid,
                                      int32_t syntax, const Value& value) {
  // Stays null when the value's kind does not match its syntax, so a mismatch gives no label.
  const std::string* name = nullptr;
  if (value.kind == Value::Kind::kNumber && syntax == kMapSyntaxInteger) {
    name = labels.EnumName(oid, value.number);
  } else if (value.kind == Value::Kind::kText && syntax == kMapSyntaxObjectId) {
    name = labels.Find(oid, LabelKind::kOid, value.text);
  }
  if (name == nullptr) return std::nullopt;
  return *name;
}

std::optional<std::vector<std::string>> BitNames(const LabelTable& labels, const std::string& oid,
                                                 int32_t syntax, const Value& value) {
  if (syntax != kMapSyntaxBits || value.kind != Value::Kind::kText || value.text.empty())
    return std::nullopt;
  for (size_t i = 0; i < value.text.size(); ++i) {
    char c = value.text[i];
    bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    // Every third character must be a blank and the others hex digits, as in "A0 04". Other text,
    // such as "n/a", is not read as bits.
    if (i % 3 == 2 ? c != ' ' : !hex) return std::nullopt;
  }
  std::vector<std::string> names;
  for (int bit : BitsSet(value.text)) {
    const std::string* name = labels.BitName(oid, bit);
    // A bit without a name is kept by number, such as "bit5", so no set bit is lost.
    names.push_back(name != nullptr ? *name : "bit" + std::to_string(bit));
  }
  return names;
}

const char* CapacityOf(const std::string& levelOid) {
  for (const LevelColumn& column : kLevels) {
    if (levelOid == column.level) return column.capacity;
  }
  return nullptr;
}

bool IsCapacity(const std::string& oid) {
  for (const LevelColumn& column : kLevels) {
    if (oid == column.capacity) return true;
  }
  return false;
}

// Leaves out -3, which has a meaning for levels only.
std::optional<std::string> SpecialCapacity(int64_t value) {
  return value == -1 || value == -2 ? SpecialLevel(value) : std::nullopt;
}

std::optional<std::string> SpecialLevel(int64_t value) {
  switch (value) {
    case -1: return "other";
    case -2: return "unknown";
    case -3: return "some remaining";
    default: return std::nullopt;
  }
}

std::optional<int> LevelPercent(int64_t level, int64_t capacity) {
  if (level < 0 || capacity <= 0) return std::nullopt;
  // Division drops the fraction: 2 of 3 gives 66. The check above keeps a zero capacity out of the
  // divisor.
  return static_cast<int>(level * 100 / capacity);
}

// Level 30 with capacity 40 gives "30 of 40 (75%)", and -3 gives "-3 (some remaining)". With a
// missing, zero or negative capacity the number stands alone.
std::string LevelText(int64_t level, std::optional<int64_t> capacity) {
  if (std::optional<std::string> special = SpecialLevel(level))
    return std::to_string(level) + " (" + *special + ")";
  std::string text = std::to_string(level);
  if (!capacity) return text;
  if (std::optional<int> percent = LevelPercent(level, *capacity)) {
    return text + " of " + std::to_string(*capacity) + " (" + std::to_string(*percent) + "%)";
  }
  return text;
}

}  // namespace orvalink::cli
