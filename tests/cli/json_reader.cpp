/*
 * Parses one JSON text by recursive descent and looks up members in the result. ParseJson hands
 * the text to a Parser, whose Document reads one value and then accepts nothing but blanks after
 * it; Value chooses a reader by the first character and calls itself for array items and object
 * members. The readers share one position that only moves forward, and each returns false as soon
 * as something does not fit. The first failure is kept with its offset and becomes the caller's
 * error.
 */
#include "json_reader.h"

#include <cstdlib>

namespace cli_test {
namespace {

// Good for one text: the position and the error are not reset. It holds only a view, so the text
// must outlive it.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  bool Document(Json* out) {
    if (!Value(out, 0)) return false;
    Blank();
    return pos_ == text_.size() || Fail("text after the value");
  }
  std::string error;

 private:
  // Returns false so that callers can return it directly. Only the first reason is kept, which
  // lets an outer reader fail again without hiding the inner cause.
  bool Fail(const std::string& why) {
    if (error.empty()) error = why + " at offset " + std::to_string(pos_);
    return false;
  }
  void Blank() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\r' || text_[pos_] == '\t')) ++pos_;
  }
  // Checks just the word's own length: "truex" passes here, and the x left over is rejected by
  // whoever reads on.
  bool Literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return Fail("bad literal");
    pos_ += word.size();
    return true;
  }
  bool Hex4(uint32_t* out) {
    if (pos_ + 4 > text_.size()) return Fail("short \\u escape");
    *out = 0;
    for (int i = 0; i < 4; ++i) {
      char c = text_[pos_++];
      int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return Fail("bad \\u escape");
      *out = *out * 16 + static_cast<uint32_t>(digit);
    }
    return true;
  }
  // Appends one to four bytes by the size of code: 0xE9 gives C3 A9, and 0x1F600 gives F0 9F 98
  // 80.
  static void Utf8(uint32_t code, std::string* out) {
    if (code < 0x80) {
      *out += static_cast<char>(code);
    } else if (code < 0x800) {
      *out += static_cast<char>(0xC0 | (code >> 6));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      *out += static_cast<char>(0xE0 | (code >> 12));
      *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | (code >> 18));
      *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  bool String(std::string* out) {
    ++pos_;  // the opening quote
    for (;;) {
      if (pos_ >= text_.size()) return Fail("unterminated string");
      // Unsigned, because as a negative char a byte from 0x80 up would count as a control
      // character below.
      auto c = static_cast<unsigned char>(text_[pos_++]);
      if (c == '"') return true;
      if (c < 0x20) return Fail("raw control character in a string");
      if (c != '\\') {
        *out += static_cast<char>(c);
        continue;
      }
      if (pos_ >= text_.size()) return Fail("unterminated escape");
      char e = text_[pos_++];
      switch (e) {
        case '"': *out += '"'; break;
        case '\\': *out += '\\'; break;
        case '/': *out += '/'; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'u': {
          uint32_t code = 0;
          if (!Hex4(&code)) return false;
          if (code >= 0xD800 && code < 0xDC00) {
            uint32_t low = 0;
            if (text_.substr(pos_, 2) != "\\u") return Fail("lone surrogate");
            pos_ += 2;
            if (!Hex4(&low) || low < 0xDC00 || low >= 0xE000) return Fail("bad surrogate pair");
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          Utf8(code, out);
          break;
        }
        default:
          return Fail("unknown escape");
      }
    }
  }
  // Requires a character at the position, which Value has checked.
  bool Number(Json* out) {
    size_t start = pos_;
    if (text_[pos_] == '-') ++pos_;
    auto digits = [&] {
      size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      return pos_ > from;
    };
    // A leading zero stands alone: in "01" the number ends after the 0, and the caller then
    // rejects the 1.
    if (pos_ < text_.size() && text_[pos_] == '0') {
      ++pos_;
    } else if (!digits()) {
      return Fail("bad number");
    }
    // The comma operator steps over the point before digits runs, so "1." fails for want of a
    // digit.
    if (pos_ < text_.size() && text_[pos_] == '.' && (++pos_, !digits())) return Fail("bad fraction");
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (!digits()) return Fail("bad exponent");
    }
    out->type = Json::Type::kNumber;
    // Copied into a string because strtod needs a terminating null, which a view does not promise.
    // A number too large for a double becomes infinity, not an error.
    out->number = std::strtod(std::string(text_.substr(start, pos_ - start)).c_str(), nullptr);
    return true;
  }
  bool Value(Json* out, int depth) {
    // The outermost value has depth 0, so 65 arrays may be nested if the innermost is empty; an
    // item in it would be at depth 65 and fail. The limit bounds the recursion.
    if (depth > 64) return Fail("nested too deep");
    Blank();
    if (pos_ >= text_.size()) return Fail("missing value");
    char c = text_[pos_];
    if (c == '{') {
      out->type = Json::Type::kObject;
      ++pos_;
      Blank();
      // The empty object is handled before the loop, which insists on a name; so a comma right
      // before the closing brace is an error.
      if (pos_ < text_.size() && text_[pos_] == '}') return ++pos_, true;
      for (;;) {
        Blank();
        if (pos_ >= text_.size() || text_[pos_] != '"') return Fail("expected a member name");
        std::string key;
        if (!String(&key)) return false;
        Blank();
        if (pos_ >= text_.size() || text_[pos_++] != ':') return Fail("expected ':'");
        Json member;
        if (!Value(&member, depth + 1)) return false;
        // Repeated names are all kept, in the order of the text.
        out->members.emplace_back(std::move(key), std::move(member));
        Blank();
        if (pos_ < text_.size() && text_[pos_] == ',') { ++pos_; continue; }
        if (pos_ < text_.size() && text_[pos_] == '}') return ++pos_, true;
        return Fail("expected ',' or '}'");
      }
    }
    if (c == '[') {
      out->type = Json::Type::kArray;
      ++pos_;
      Blank();
      if (pos_ < text_.size() && text_[pos_] == ']') return ++pos_, true;
      for (;;) {
        Json item;
        if (!Value(&item, depth + 1)) return false;
        out->items.push_back(std::move(item));
        Blank();
        if (pos_ < text_.size() && text_[pos_] == ',') { ++pos_; continue; }
        if (pos_ < text_.size() && text_[pos_] == ']') return ++pos_, true;
        return Fail("expected ',' or ']'");
      }
    }
    if (c == '"') {
      out->type = Json::Type::kString;
      return String(&out->text);
    }
    if (c == 't') return out->type = Json::Type::kBool, out->boolean = true, Literal("true");
    // Leaves boolean at its default of false; null below likewise relies on the default type.
    if (c == 'f') return out->type = Json::Type::kBool, Literal("false");
    if (c == 'n') return Literal("null");
    // Whatever matched nothing above ends here too, so a stray character such as ']' after a comma
    // is reported as a bad number.
    return Number(out);
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

// The first of several members with the same name wins. Any value that is not an object has no
// members and gives null. The pointer leads into this Json and is good only while its members are
// unchanged.
const Json* Json::Find(std::string_view key) const {
  for (const auto& [name, value] : members) {
    if (name == key) return &value;
  }
  return nullptr;
}

// Writes *error on failure only, and a partly read value is dropped. The result owns its strings,
// so text need not outlive it.
std::optional<Json> ParseJson(std::string_view text, std::string* error) {
  Parser parser(text);
  Json value;
  if (!parser.Document(&value)) {
    *error = parser.error;
    return std::nullopt;
  }
  return value;
}

}  // namespace cli_test
