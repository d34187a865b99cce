#include "schema/oid_array.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "schema/decimal_text.h"

namespace orvalink {

bool OidArray::Append(uint32_t component) noexcept {
  try {
    components_.push_back(component);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool ParseOid(std::string_view text, OidArray* oid) noexcept {
  if (text.empty()) {
    oid->Clear();
    return false;
  }
  std::vector<uint32_t> components;
  try {
    components.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '.')) + 1);
  } catch (const std::bad_alloc&) {
    return false;
  }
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
  FormatOidText(oid, text.data(), text.size() + 1);  // the string's own terminator takes the last '\0'
  return text;
}

bool FormatOidText(const OidArray& oid, char* out, size_t size) noexcept {
  if (size == 0) return false;
  out[0] = '\0';
  if (OidTextLength(oid) >= size) return false;
  size_t used = 0;
  for (uint32_t i = 0; i < oid.count(); ++i) {
    int n = std::snprintf(out + used, size - used, i == 0 ? "%u" : ".%u", static_cast<unsigned>(oid[i]));
    used += static_cast<size_t>(n);
  }
  return true;
}

size_t OidTextLength(const OidArray& oid) noexcept {
  if (oid.empty()) return 0;
  size_t length = oid.count() - 1;  // the dots
  for (uint32_t i = 0; i < oid.count(); ++i) {
    uint32_t v = oid[i];
    do {
      ++length;
      v /= 10;
    } while (v != 0);
  }
  return length;
}

int CompareOids(const OidArray& a, const OidArray& b, uint32_t limit) noexcept {
  uint32_t la = std::min(a.count(), limit);
  uint32_t lb = std::min(b.count(), limit);
  for (uint32_t i = 0; i < la && i < lb; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return la == lb ? 0 : (la < lb ? -1 : 1);
}

bool OidsEqual(const OidArray& a, const OidArray& b) noexcept {
  return CompareOids(a, b, std::max(a.count(), b.count())) == 0;
}

bool IsOidPrefix(const OidArray& prefix, const OidArray& oid) noexcept {
  return CompareOids(oid, prefix, prefix.count()) == 0;
}

}  // namespace orvalink
