/*
 * Builds JSON text by appending to one string, with a stack of levels that decides the separators
 * and indents. Open pushes a level, Next (called by Key) puts the comma or line break before a
 * member, and Close pops the level. In an array the caller calls Next before each element, as Open
 * adds no separator.
 */
#include "json_writer.h"

#include <cstdio>

namespace orvalink::cli {

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as below 0x20.
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

void JsonWriter::Open(char bracket, Layout layout) {
  text_ += bracket;
  bool isInline = layout == Layout::kInline || (!levels_.empty() && levels_.back().isInline);
  levels_.push_back({true, isInline});
}

void JsonWriter::Close(char bracket) {
  Level level = levels_.back();
  levels_.pop_back();
  // Runs after the pop, so the bracket lines up with the outer level.
  if (!level.first && !level.isInline) NewLine();
  text_ += bracket;
}

void JsonWriter::Key(std::string_view key) {
  Next();
  text_ += JsonString(key);
  text_ += ": ";
}

void JsonWriter::Next() {
  Level& level = levels_.back();
  bool first = level.first;
  level.first = false;
  if (level.isInline) {
    if (!first) text_ += ", ";
    return;
  }
  if (!first) text_ += ',';
  NewLine();
}

void JsonWriter::Member(std::string_view key, std::string_view json) {
  Key(key);
  text_ += json;
}

void JsonWriter::NewLine() {
  text_ += '\n';
  text_.append(levels_.size() * 2, ' ');
}

}  // namespace orvalink::cli
