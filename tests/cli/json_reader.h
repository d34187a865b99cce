// A strict JSON reader for the command-line tests: enough to check that
// `orvalink --json` prints valid JSON and to look its values up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli_test {

struct Json {
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };
  Type type = Type::kNull;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;                            // an array's
  std::vector<std::pair<std::string, Json>> members;  // an object's, in order

  // The member named key, or null.
  const Json* Find(std::string_view key) const;
  bool IsNull() const { return type == Type::kNull; }
};

// The value text holds, or nothing (with *error) when it is not exactly one
// valid JSON value.
std::optional<Json> ParseJson(std::string_view text, std::string* error);

}  // namespace cli_test
