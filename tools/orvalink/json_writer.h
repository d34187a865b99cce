// JsonWriter: the one place the command line writes JSON. Objects and
// arrays are opened and closed in order; by default each member goes on a
// line of its own, indented two spaces a level, and an object opened inline
// keeps its members on one line ({"id": 1, "name": "x"}). An empty object or
// array closes on its own line ({} or []).
//
// The writer owns the text it builds; values are handed in already written
// as JSON (JsonString, JsonValue, a number's digits). Pure formatting; one
// thread at a time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvalink::cli {

// A JSON string literal of text, with every character that needs it escaped
// (quote, backslash, C0 controls and DEL). UTF-8 passes unchanged.
std::string JsonString(std::string_view text);

class JsonWriter {
 public:
  enum class Layout { kLines, kInline };

  // Opens an object ('{') or an array ('['). Inside an inline one every
  // level is inline.
  void Open(char bracket, Layout layout = Layout::kLines);
  // REQUIRES: an open object or array, closed with its matching bracket.
  void Close(char bracket);
  // Starts a member of an object ("key": ).
  void Key(std::string_view key);
  // Starts an element of an array (or the next member, before Key).
  void Next();
  // A member whose value json already is.
  void Member(std::string_view key, std::string_view json);

  const std::string& text() const { return text_; }

 private:
  struct Level {
    bool first = true;
    bool isInline = false;
  };

  void NewLine();

  std::string text_;
  std::vector<Level> levels_;
};

}  // namespace orvalink::cli
