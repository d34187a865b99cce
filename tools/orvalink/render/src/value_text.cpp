/*
 * Turns values read from a device into table cells and JSON values, and measures text for
 * alignment. Text cells pass through the terminal escaping, which leaves printable UTF-8 alone and
 * spells out control characters and malformed bytes; the one-line form first blanks line breaks
 * and tabs, then uses the same escaping. JSON values take the text unescaped and keep numbers as
 * numbers.
 */
#include "render/value_text.h"

#include <cstdio>

#include "schema/element_definition.h"

namespace orvalink::cli {

std::string EscapeForTerminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    size_t length = Utf8SequenceLength(text, i);
    // Doubling the backslash keeps a device's literal \x1B distinct from an escape written here.
    if (byte == '\\') {
      out += "\\\\";
      ++i;
    } else if (length == 0 || byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
      // Only the bad byte is skipped, so decoding resumes at the very next one.
      ++i;
    } else {
      // C1 controls (U+0080 to U+009F) act on terminals too.
      if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
        char escaped[16];
        // After the lead byte C2 the second byte equals the code point: C2 9B is U+009B.
        std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned char>(text[i + 1]));
        out += escaped;
      } else {
        out.append(text.substr(i, length));
      }
      i += length;
    }
  }
  return out;
}

std::string EscapeForLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  size_t first = line.find_first_not_of(' ');
  // Without this return, blank text would reach substr with npos as its start, which throws.
  if (first == std::string::npos) return "";
  return EscapeForTerminal(
      std::string_view(line).substr(first, line.find_last_not_of(' ') - first + 1));
}

std::string ValueCell(const Value& value, int32_t syntax, bool raw) {
  switch (value.kind) {
    case Value::Kind::kEmpty: return "";
    case Value::Kind::kNumber: {
      std::string text = std::to_string(value.number);
      if (!raw && syntax == kMapSyntaxTimeTicks && value.number >= 0)
        text += " (" + DurationText(value.number) + ")";
      return text;
    }
    case Value::Kind::kUnsigned: return std::to_string(value.unsignedNumber);
    case Value::Kind::kText: return EscapeForTerminal(value.text);
    case Value::Kind::kDate: return value.text;
  }
  return "";
}

std::string DurationText(int64_t ticks) {
  // Hundredths are dropped: 31046713 ticks are 310467 seconds, or 3d 14:14:27.
  int64_t seconds = ticks / 100;
  char duration[48];
  std::snprintf(duration, sizeof duration, "%lldd %02lld:%02lld:%02lld",
                static_cast<long long>(seconds / 86400),
                static_cast<long long>(seconds / 3600 % 24),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return duration;
}

Json JsonValue(const Value& value) {
  switch (value.kind) {
    case Value::Kind::kEmpty: return nullptr;
    case Value::Kind::kNumber: return value.number;
    case Value::Kind::kUnsigned: return value.unsignedNumber;
    case Value::Kind::kText:
    case Value::Kind::kDate: return value.text;
  }
  return nullptr;
}

size_t DisplayWidth(std::string_view text) {
  size_t width = 0;
  for (char c : text) {
    // Skips UTF-8 continuation bytes (10xxxxxx), so a two-byte letter counts once.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  }
  return width;
}

}  // namespace orvalink::cli
