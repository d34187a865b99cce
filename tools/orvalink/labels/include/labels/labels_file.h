// Labels files: the names of an element's values, kept beside the map files.
//
// One labels file lies beside each map file (HRMap.txt has HRLabels.txt).
// The provider never reads them; hosts may, to print `3 (idle)` where the
// device sent 3. A label is keyed by the OID of the object, as column 3 of a
// map line writes it, never by the element id, so ids may change without the
// labels. Each line is four tab-separated columns:
//
//   OID   kind   value   name
//   1.3.6.1.2.1.25.3.5.1.1   enum   3   idle
//   1.3.6.1.2.1.25.3.5.1.2   bit    0   lowPaper
//   1.3.6.1.2.1.25.3.2.1.2   oid    1.3.6.1.2.1.25.3.1.5   hrDevicePrinter
//
// kind `enum`: value is a 32-bit signed number the object takes; `bit`:
// value is a bit number of a BITS value, 0 being the most significant bit of
// the first byte (RFC 2578 7.1.4); `oid`: value is an OBJECT IDENTIFIER the
// object takes. A line whose first character is `#` is a comment; a line of
// only blanks is skipped. Text is 8-bit, as in the map files. Plain values
// and functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvalink::cli {

enum class LabelKind { kEnum, kBit, kOid };

struct Label {
  std::string oid;  // dotted decimal, no leading dot
  LabelKind kind = LabelKind::kEnum;
  std::string value;  // a decimal number, or dotted decimal for kOid
  std::string name;
};

// The keyword of a kind as a labels file writes it ("enum", "bit", "oid").
std::string_view LabelKindText(LabelKind kind);

// The labels file beside a map file: "PrintMap.txt" gives "PrintLabels.txt";
// a name that does not end in "Map.txt" gets "Labels.txt" in place of its
// extension ("vendor.txt" gives "vendorLabels.txt"). A folder part is kept.
std::string LabelsFileFor(std::string_view mapFile);

// True for a line a reader skips: a comment or only blanks, tabs and a
// carriage return.
bool IsSkippedLabelLine(std::string_view line);

// The longest labels line, in bytes without its line end.
constexpr size_t kMaxLabelLine = 4096;

// Parses one line that IsSkippedLabelLine does not skip, without its line
// end (a carriage return before it is dropped). False, with *error saying
// why, for a line longer than kMaxLabelLine or that is not four columns of
// a well-formed OID (at least two sub-identifiers, each within 32 bits), a
// known kind, a value of that kind and a non-empty name free of control
// characters (bytes below 0x20, and 0x7f).
bool ParseLabelLine(std::string_view line, Label* label, std::string* error);

// The line for a label, without its line feed.
std::string FormatLabelLine(const Label& label);

// True when text is a dotted-decimal OID of at least two sub-identifiers,
// each within 32 bits, without a leading dot.
bool IsWellFormedOid(std::string_view text);

}  // namespace orvalink::cli
