/*
 * Reads, prints and compares object identifiers. ParseOid() builds the new list aside and moves it
 * into place once complete, so running out of memory leaves the old value. FormatOidText() relies
 * on OidTextLength() to count exactly the characters it will write, and the equality and prefix
 * tests are CompareOids() with a suitable limit.
 */
#include "schema/oid_array.h"

#include <algorithm>

#include "platform/no_throw_call.h"
#include "schema/decimal_text.h"

namespace orvalink {

bool OidArray::Append(uint32_t component) noexcept {
  return NoThrowCall([&] { components_.push_back(component); });
}

bool ParseOid(std::string_view text, OidArray* oid) noexcept {
  if (text.empty()) {
    oid->Clear();
    return false;
  }
  std::vector<uint32_t> components;
  // One piece more than there are dots: "1..3" has two dots and three pieces. Reserving them all
  // first keeps push_back from allocating, and so from throwing, outside NoThrowCall.
  const size_t count = static_cast<size_t>(std::count(text.begin(), text.end(), '.')) + 1;
  if (!NoThrowCall([&] { components.reserve(count); })) return false;
  size_t start = 0;
  for (;;) {
    size_t dot = text.find('.', start);
    components.push_back(DecimalValue(text.substr(start, dot - start)));  // within reserve
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  oid->components_ = std::move(components);
  return true;
}

bool ParseOid(const char* text, OidArray* oid) noexcept {
  if (text == nullptr) return false;
  return ParseOid(std::string_view(text), oid);
}

std::string OidText(const OidArray& oid) {
  std::string text(OidTextLength(oid), '\0');
  FormatOidText(oid, text.data(),
                text.size() + 1);  // the string's own terminator takes the last '\0'
  return text;
}

bool FormatOidText(const OidArray& oid, char* out, size_t size) noexcept {
  if (size == 0) return false;
  out[0] = '\0';
  // Equality is refused too, because the terminator needs a byte: "1.3" needs a size of 4.
  if (OidTextLength(oid) >= size) return false;
  // Digits by hand: every element of a schema formats its OID once, and a
  // formatted print per sub-identifier was most of building a schema's tree.
  char* end = out;
  for (uint32_t i = 0; i < oid.count(); ++i) {
    if (i > 0) *end++ = '.';
    char digits[10];  // 4294967295 at most
    int n = 0;
    uint32_t v = oid[i];
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (n > 0) *end++ = digits[--n];
  }
  *end = '\0';
  return true;
}

size_t OidTextLength(const OidArray& oid) noexcept {
  if (oid.empty()) return 0;
  size_t length = oid.count() - 1;  // the dots
  for (uint32_t i = 0; i < oid.count(); ++i) {
    uint32_t v = oid[i];
    // The body runs before the test so that a 0 counts as one digit.
    do {
      ++length;
      v /= 10;
    } while (v != 0);
  }
  return length;
}

int CompareOids(const OidArray& a, const OidArray& b, uint32_t limit) noexcept {
  // With limit 2, [1,3] and [1,3,6] compare equal; with limit 3 the shorter sorts first.
  uint32_t la = std::min(a.count(), limit);
  uint32_t lb = std::min(b.count(), limit);
  for (uint32_t i = 0; i < la && i < lb; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return la == lb ? 0 : (la < lb ? -1 : 1);
}

bool OidsEqual(const OidArray& a, const OidArray& b) noexcept {
  // The larger count as limit cuts neither OID, so a difference in length shows.
  return CompareOids(a, b, std::max(a.count(), b.count())) == 0;
}

bool IsOidPrefix(const OidArray& prefix, const OidArray& oid) noexcept {
  // An oid shorter than prefix compares as unequal, so it never passes.
  return CompareOids(oid, prefix, prefix.count()) == 0;
}

}  // namespace orvalink
