// The JSON the command line writes: escapes, and the layout of nested,
// inline and empty objects and arrays.
#include "json_writer.h"

#include <gtest/gtest.h>

namespace orvalink::cli {
namespace {

TEST(JsonWriterTest, JsonEscapes) {
  EXPECT_EQ(JsonString("a\"b\\c\n\x01\x7f/\xc3\xa9"), "\"a\\\"b\\\\c\\n\\u0001\\u007f/\xc3\xa9\"");
}

TEST(JsonWriterTest, OneMemberALineAndInlineObjectsOnOne) {
  JsonWriter json;
  json.Open('{');
  json.Member("device", JsonString("10.0.0.5"));
  json.Key("results");
  json.Open('[');
  for (int id : {1, 2}) {
    json.Next();
    json.Open('{', JsonWriter::Layout::kInline);
    json.Member("id", std::to_string(id));
    json.Key("names");
    json.Open('[');  // inside an inline object, inline too
    json.Next();
    json.Open('{');
    json.Member("a", "null");
    json.Close('}');
    json.Close(']');
    json.Close('}');
  }
  json.Close(']');
  json.Key("empty");
  json.Open('{');
  json.Close('}');
  json.Close('}');
  EXPECT_EQ(json.text(),
            "{\n"
            "  \"device\": \"10.0.0.5\",\n"
            "  \"results\": [\n"
            "    {\"id\": 1, \"names\": [{\"a\": null}]},\n"
            "    {\"id\": 2, \"names\": [{\"a\": null}]}\n"
            "  ],\n"
            "  \"empty\": {}\n"
            "}");
}

}  // namespace
}  // namespace orvalink::cli
