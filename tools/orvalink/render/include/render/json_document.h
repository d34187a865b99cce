// The JSON the command line prints, built as nlohmann-json values
// (ordered_json: members stay in the order they are added).
//
// Every document has the shape that output_schema.json beside this file
// describes, and carries its version as "outputVersion"; a change that could
// break a script raises the version. Values are built and printed on the
// program's one thread.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace orvalink::cli {

using Json = nlohmann::ordered_json;

// The version of the documents' shape: output_schema.json's "$id" ends in it.
constexpr int kOutputVersion = 2;

// A document's opening: {"outputVersion": kOutputVersion}.
Json JsonDocument();

// The document as text with a line feed at the end: indented two spaces a
// level, or all on one line with oneLine (one document per line). Strings
// that are not valid UTF-8 print with U+FFFD in place of their bad bytes;
// printing never throws for them.
std::string JsonText(const Json& document, bool oneLine = false);

}  // namespace orvalink::cli
