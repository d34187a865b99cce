// libFuzzer target: OIDs and their text. The bytes are read twice: as dotted
// text through ParseOid, and as little-endian 32-bit sub-identifiers. Every
// OID must survive OidText and ParseOid unchanged, and FormatOidText must
// write it whole into a buffer just large enough and refuse one byte less.
// The text is handed over in a buffer of exactly its size, so
// AddressSanitizer catches any read past it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "schema/oid_array.h"

namespace {

using orvalink::OidArray;

void RoundTrip(const OidArray& oid) {
  using namespace orvalink;
  const std::string text = OidText(oid);
  if (text.size() != OidTextLength(oid)) __builtin_trap();
  OidArray back;
  if (ParseOid(text, &back) == oid.empty()) __builtin_trap();
  if (!OidsEqual(back, oid) || back != oid) __builtin_trap();

  std::vector<char> exact(text.size() + 1, 'x');
  if (!FormatOidText(oid, exact.data(), exact.size()) || text != exact.data()) __builtin_trap();
  if (!text.empty()) {
    std::vector<char> short_(text.size(), 'x');
    if (FormatOidText(oid, short_.data(), short_.size()) || short_[0] != '\0') __builtin_trap();
  }

  // Each proper prefix is a prefix and sorts first.
  if (!IsOidPrefix(oid, oid) || CompareOids(oid, oid, UINT32_MAX) != 0) __builtin_trap();
  if (oid.count() > 0) {
    OidArray shorter;
    for (uint32_t i = 0; i + 1 < oid.count(); ++i) shorter.Append(oid[i]);
    if (!IsOidPrefix(shorter, oid) || IsOidPrefix(oid, shorter)) __builtin_trap();
    if (CompareOids(shorter, oid, UINT32_MAX) >= 0 || CompareOids(oid, shorter, UINT32_MAX) <= 0)
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvalink;
  std::unique_ptr<char[]> buffer(new char[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(buffer.get(), data, size);
  const std::string_view text(buffer.get(), size);

  OidArray parsed{7};  // emptied by the empty text
  const bool ok = ParseOid(text, &parsed);
  if (ok == text.empty()) __builtin_trap();
  const auto pieces = static_cast<uint32_t>(std::count(text.begin(), text.end(), '.') + 1);
  if (ok ? parsed.count() != pieces : !parsed.empty()) __builtin_trap();
  RoundTrip(parsed);

  OidArray raw;
  for (size_t i = 0; i + 4 <= size; i += 4) {
    raw.Append(static_cast<uint32_t>(data[i]) | static_cast<uint32_t>(data[i + 1]) << 8 |
               static_cast<uint32_t>(data[i + 2]) << 16 | static_cast<uint32_t>(data[i + 3]) << 24);
  }
  RoundTrip(raw);
  return 0;
}
