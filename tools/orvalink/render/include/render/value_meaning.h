// What a value means to the people who read it, beside the value as read:
// the name the labels files give an enumeration's value or an OBJECT
// IDENTIFIER (`3 (toner)`), the names of the bits a BITS value has set
// (`lowPaper, lowToner`), and a supply's or tray's level against the
// capacity in its row (`64 of 100 (64%)`, `-3 (some remaining)`).
//
// Names come from the labels files (label_table.h), looked up by the
// object's OID; the levels' special values (-1 other, -2 unknown, -3 some
// remaining) and which capacity belongs to which level are Printer-MIB's
// (RFC 3805), which gives them in prose, not as enumerations. Pure
// functions over the table; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "device/label_table.h"
#include "render/value_text.h"

namespace orvalink::cli {

// What the labels files say of a value of the object oid with the syntax
// code: an enumeration's name or an OBJECT IDENTIFIER's name; nothing when
// they name it not (and for a BITS value: see BitNames).
std::optional<std::string> ValueLabel(const LabelTable& labels, const std::string& oid,
                                      int32_t syntax, const Value& value);

// The bits a BITS value has set (the provider reads it as hex text, "A0 00";
// bit 0 is the first byte's highest), each by its name or as "bitN";
// nothing when the value is no BITS value or not hex.
std::optional<std::vector<std::string>> BitNames(const LabelTable& labels, const std::string& oid,
                                                 int32_t syntax, const Value& value);

// The OID of the capacity column that the level column levelOid is
// measured against (prtMarkerSuppliesMaxCapacity for prtMarkerSuppliesLevel,
// prtInputMaxCapacity for prtInputCurrentLevel, prtOutputMaxCapacity for
// prtOutputRemainingCapacity); null for any other column.
const char* CapacityOf(const std::string& levelOid);

// Whether oid is one of the capacities CapacityOf gives.
bool IsCapacity(const std::string& oid);

// The meaning of a level's special value (-1 "other", -2 "unknown", -3
// "some remaining") and of a capacity's (-1, -2); nothing for a count.
std::optional<std::string> SpecialLevel(int64_t value);
std::optional<std::string> SpecialCapacity(int64_t value);

// The percentage of a level against a capacity, rounded down; nothing when
// either is a special value or the capacity is not above 0.
std::optional<int> LevelPercent(int64_t level, int64_t capacity);

// A level as text: "64 of 100 (64%)", "-3 (some remaining)", or the bare
// number when the capacity says nothing.
std::string LevelText(int64_t level, std::optional<int64_t> capacity);

}  // namespace orvalink::cli
