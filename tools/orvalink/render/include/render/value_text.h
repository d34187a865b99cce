// Element values as the command line shows them: a Value (device/value.h)
// as plain text or as JSON. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "device/value.h"
#include "render/json_document.h"

namespace orvalink::cli {

// Text for a terminal: every control character (C0, DEL) and every invalid
// UTF-8 byte becomes \xNN and a backslash becomes \\, so a device's text
// cannot move the cursor, change colours or break a table's alignment.
std::string EscapeForTerminal(std::string_view text);

// Text for one line of a page: line breaks and tabs become blanks (as the
// exporter's labels have them), blanks at either end are dropped, and the
// rest is escaped as EscapeForTerminal does.
std::string EscapeForLine(std::string_view text);

// The value as a text cell: "" for empty, the number, the escaped text, the
// date. TimeTicks numbers get their duration appended, wherever they print
// ("31046713 (3d 14:14:27)"), unless raw asks for the value alone.
std::string ValueCell(const Value& value, int32_t syntax, bool raw = false);

// Time ticks (hundredths of a second) as a duration: "3d 14:14:27".
std::string DurationText(int64_t ticks);

// The value as JSON: null, a number or a string.
Json JsonValue(const Value& value);

// The number of terminal columns text takes: one per UTF-8 code point.
size_t DisplayWidth(std::string_view text);

}  // namespace orvalink::cli
