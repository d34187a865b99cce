// OidArray: an SNMP object identifier held in memory as a list of unsigned
// 32-bit sub-identifiers, with its text form and comparisons.
//
// An OidArray owns its components; copying one copies them. It is a plain
// value type with no thread affinity: distinct objects may be used from
// distinct threads, one object from one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace orvalink {

// The longest text form an OID may have anywhere in the provider: an OID whose
// text is longer is refused, never cut.
constexpr size_t kMaxOidTextLength = 159;

class OidArray {
 public:
  OidArray() = default;
  OidArray(std::initializer_list<uint32_t> components) : components_(components) {}

  // Number of sub-identifiers; 0 means the OID is empty.
  uint32_t count() const { return static_cast<uint32_t>(components_.size()); }
  bool empty() const { return components_.empty(); }
  // The sub-identifiers, or null when the OID is empty.
  const uint32_t* components() const { return components_.empty() ? nullptr : components_.data(); }
  // REQUIRES: i < count().
  uint32_t operator[](size_t i) const { return components_[i]; }

  // Appends one sub-identifier. Returns false, leaving the OID as it was,
  // when memory runs out.
  bool Append(uint32_t component) noexcept;
  void Clear() noexcept { components_.clear(); }

  friend bool operator==(const OidArray&, const OidArray&) = default;

 private:
  friend bool ParseOid(std::string_view text, OidArray* oid) noexcept;
  std::vector<uint32_t> components_;
};

// Reads dotted text into *oid. The text splits at each "."; every piece, in
// order, is read as C's decimal conversion reads it (leading white space, an
// optional sign, digits up to the first non-digit, wrapping in 32 bits), so a
// piece without leading digits, an empty one included, gives 0: "1..3" is
// [1,0,3] and "abc" is [0]. Any non-empty text yields an OID and true. The
// empty text empties *oid and returns false; so does running out of memory.
bool ParseOid(std::string_view text, OidArray* oid) noexcept;
// As above; a null text returns false and leaves *oid as it was.
bool ParseOid(const char* text, OidArray* oid) noexcept;

// The dotted decimal form, without a leading or trailing dot ("1.3.6.1.2.1");
// the empty text for an empty OID.
std::string OidText(const OidArray& oid);
// The length OidText(oid) would have, without building it.
size_t OidTextLength(const OidArray& oid) noexcept;
// Writes OidText(oid) and a terminator into out[0, size). When it does not
// fit, writes the empty text (if size > 0) and returns false: never a cut OID.
bool FormatOidText(const OidArray& oid, char* out, size_t size) noexcept;

// Compares the first `limit` sub-identifiers of a and b (fewer when an OID is
// shorter). Returns 0 exactly when both have at least `limit` components and
// agree in them, or both are shorter than `limit` and equal; otherwise a
// negative or positive number as a sorts before or after b.
int CompareOids(const OidArray& a, const OidArray& b, uint32_t limit) noexcept;
// Same length and same components.
bool OidsEqual(const OidArray& a, const OidArray& b) noexcept;
// True when oid has at least as many components as prefix and begins with all
// of them; an OID is a prefix of itself, the empty OID a prefix of any.
bool IsOidPrefix(const OidArray& prefix, const OidArray& oid) noexcept;

}  // namespace orvalink
