// Decimal conversion of map-file text, as the C library's atoi reads it but
// defined for every input: leading white space is skipped, an optional sign
// taken, then decimal digits up to the first character that is not one; the
// value wraps around in 32 bits ("4294967296" is 0, "-1" is 4294967295) and
// text without leading digits is 0. Pure function, any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace orvalink {

inline uint32_t DecimalValue(std::string_view text) noexcept {
  size_t i = 0;
  auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < text.size() && isSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10u + static_cast<uint32_t>(text[i] - '0');
  }
  return negative ? 0u - value : value;
}

}  // namespace orvalink
