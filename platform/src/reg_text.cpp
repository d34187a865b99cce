// The .reg text codec: parsing a file's text into a tree and formatting a
// tree back, as regedit does.
#include "reg_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace platform_registry {
namespace {

// Turns .reg text into changes on a RegTree and writes a RegTree back as Version 5 text.
// ParseRegText walks the lines, keeps the current key and hands paths to SplitKeyPath, CreatePath
// and ErasePath, and value data to ParseValueData. FormatRegText goes the other way through
// AppendKey and AppendValueData. Both directions share the stored form: keys and values are filed
// under their FoldName, and string data is 8-bit text that includes its terminating NUL.
constexpr std::string_view kHeaderV5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeaderV4 = "REGEDIT4";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// regedit wraps hex data before this column.
constexpr size_t kHexLineWidth = 77;

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Lines are split at '\n' alone, so the '\r' of a CR LF ending is removed here.
std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// String types that Version 5 files hold as UTF-16LE when written in hex.
bool IsStringType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Reads a quoted string at the start of *s (which begins with '"'), undoing
// the \\ and \" escapes, and advances *s past the closing quote.
bool ParseQuoted(std::string_view* s, std::string* out, std::string* why) {
  out->clear();
  size_t i = 1;
  while (i < s->size()) {
    char c = (*s)[i];
    if (c == '"') {
      s->remove_prefix(i + 1);
      return true;
    }
    if (c == '\\') {
      // A backslash may stand only before another backslash or a quote; "C:\\dir" yields C:\dir,
      // while "C:\dir" is rejected.
      if (i + 1 >= s->size() || ((*s)[i + 1] != '\\' && (*s)[i + 1] != '"')) {
        *why = "a backslash in a quoted string must be written \\\\";
        return false;
      }
      c = (*s)[i + 1];
      ++i;
    }
    out->push_back(c);
    ++i;
  }
  *why = "unterminated quoted string";
  return false;
}

void AppendQuoted(std::string* out, std::string_view s) {
  out->push_back('"');
  for (char c : s) {
    if (c == '\\' || c == '"') out->push_back('\\');
    out->push_back(c);
  }
  out->push_back('"');
}

// Comma-separated hex bytes ("00,4f,a1"), as the continued lines of a hex
// value give them once joined.
bool ParseHexBytes(std::string_view s, std::string* out, std::string* why) {
  out->clear();
  s = TrimLeft(TrimRight(s));
  while (!s.empty()) {
    int high = HexDigit(s[0]);
    int low = s.size() > 1 ? HexDigit(s[1]) : -1;
    if (high < 0) {
      *why = "expected a hex byte";
      return false;
    }
    // A single digit counts as a whole byte: "4,f" gives 0x04 and 0x0F. With "100" the first two
    // digits make 0x10 and the third fails as a missing comma.
    if (low < 0) {
      out->push_back(static_cast<char>(high));
      s.remove_prefix(1);
    } else {
      out->push_back(static_cast<char>(high * 16 + low));
      s.remove_prefix(2);
    }
    s = TrimLeft(s);
    if (s.empty()) break;
    if (s[0] != ',') {
      *why = "hex bytes must be separated by commas";
      return false;
    }
    // A trailing comma is accepted, because the loop ends when nothing follows it.
    s = TrimLeft(s.substr(1));
  }
  return true;
}

// Version 5 files hold hex string data as UTF-16LE; the registry keeps
// 8-bit text, so each unit maps to the byte of the same number.
bool NarrowUtf16(const std::string& wide, std::string* out, std::string* why) {
  if (wide.size() % 2 != 0) {
    *why = "UTF-16 string data has an odd number of bytes";
    return false;
  }
  out->clear();
  for (size_t i = 0; i < wide.size(); i += 2) {
    // The low byte comes first: 41,00 is 0x0041 and becomes 'A', while ac,20 is 0x20AC, above
    // 0xFF, and becomes '?'. The casts to unsigned char keep bytes from 0x80 up from being
    // sign-extended into the high bits.
    unsigned unit = static_cast<unsigned char>(wide[i]) |
                    (static_cast<unsigned>(static_cast<unsigned char>(wide[i + 1])) << 8);
    out->push_back(unit > 0xFF ? '?' : static_cast<char>(unit));
  }
  return true;
}

// Inverse of NarrowUtf16 for units up to 0xFF: the byte is the low half and a zero the high half.
std::string WidenToUtf16(std::string_view narrow) {
  std::string wide;
  for (char c : narrow) {
    wide.push_back(c);
    wide.push_back('\0');
  }
  return wide;
}

// The data part of a value line ("...", dword:..., hex(..):..., -) into
// *value; *erase is set for "-".
bool ParseValueData(std::string_view data, bool version5, RegValue* value, bool* erase,
                    std::string* why) {
  *erase = false;
  if (data == "-") {
    *erase = true;
    return true;
  }
  if (!data.empty() && data[0] == '"') {
    std::string text;
    if (!ParseQuoted(&data, &text, why)) return false;
    if (!TrimLeft(data).empty()) {
      *why = "unexpected text after the closing quote";
      return false;
    }
    value->type = REG_SZ;
    value->data = text;
    // The quoted form leaves the terminator out, but stored strings carry it; AppendValueData
    // looks for it before writing the quoted form again.
    value->data.push_back('\0');
    return true;
  }
  if (data.substr(0, 6) == "dword:") {
    std::string_view digits = data.substr(6);
    // Eight hex digits fill 32 bits exactly, so the sum below cannot overflow.
    if (digits.empty() || digits.size() > 8) {
      *why = "a dword takes 1 to 8 hex digits";
      return false;
    }
    uint32_t n = 0;
    for (char c : digits) {
      int d = HexDigit(c);
      if (d < 0) {
        *why = "a dword takes 1 to 8 hex digits";
        return false;
      }
      n = n * 16 + static_cast<uint32_t>(d);
    }
    value->type = REG_DWORD;
    // The number is stored in the machine's byte order; AppendValueData copies it back the same
    // way.
    value->data.assign(reinterpret_cast<const char*>(&n), sizeof n);
    return true;
  }
  if (data.substr(0, 3) == "hex") {
    data.remove_prefix(3);
    DWORD type = REG_BINARY;
    if (!data.empty() && data[0] == '(') {
      size_t close = data.find(')');
      // The closing bracket at index 1 means "hex()" with no digits, and an index above 9 means
      // more than eight digits, too many for a DWORD. For "hex(2)" it is at index 2.
      if (close == std::string_view::npos || close == 1 || close > 9) {
        *why = "bad hex(type)";
        return false;
      }
      type = 0;
      for (char c : data.substr(1, close - 1)) {
        int d = HexDigit(c);
        if (d < 0) {
          *why = "bad hex(type)";
          return false;
        }
        type = type * 16 + static_cast<DWORD>(d);
      }
      data.remove_prefix(close + 1);
    }
    if (data.empty() || data[0] != ':') {
      *why = "expected ':' after hex";
      return false;
    }
    std::string bytes;
    if (!ParseHexBytes(data.substr(1), &bytes, why)) return false;
    value->type = type;
    // REGEDIT4 files hold string bytes as they are, so narrowing applies to Version 5 alone. No
    // terminator is added to hex data: it has one only if the file spells it out.
    if (version5 && IsStringType(type)) return NarrowUtf16(bytes, &value->data, why);
    value->data = std::move(bytes);
    return true;
  }
  *why = "unknown value data";
  return false;
}

// Splits a key path from the file into its root and the names below it.
bool SplitKeyPath(std::string_view path, std::vector<std::string>* names, std::string* why) {
  names->clear();
  size_t start = 0;
  while (true) {
    size_t end = path.find('\\', start);
    std::string_view name = path.substr(start, end == std::string_view::npos ? end : end - start);
    // Catches an empty path, a leading or trailing backslash and two backslashes in a row.
    if (name.empty()) {
      *why = "empty key name";
      return false;
    }
    names->emplace_back(name);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // Folding first lets "hkey_classes_root" pass; short forms such as HKCR are refused.
  if (FoldName((*names)[0]).rfind("HKEY_", 0) != 0) {
    *why = "a key path must begin with a root key such as HKEY_CLASSES_ROOT";
    return false;
  }
  return true;
}

// Walks down from the root and adds missing keys on the way. An existing key keeps the spelling it
// was created with, even if the path now writes it in another case.
RegKey* CreatePath(RegTree* tree, const std::vector<std::string>& names) {
  RegKey* key = &tree->Root(names[0]);
  for (size_t i = 1; i < names.size(); ++i) {
    auto& slot = key->subkeys[FoldName(names[i])];
    if (!slot) {
      slot = std::make_unique<RegKey>();
      slot->name = names[i];
    }
    key = slot.get();
  }
  return key;
}

void ErasePath(RegTree* tree, const std::vector<std::string>& names) {
  if (names.size() == 1) {
    tree->roots.erase(FoldName(names[0]));
    return;
  }
  // Drops the root and the last name: for HKEY_CLASSES_ROOT\A\B the parent path is A, and B is
  // erased from it together with its subkeys. If the parent does not exist, there is nothing to
  // erase.
  std::vector<std::string> parentPath(names.begin() + 1, names.end() - 1);
  if (RegKey* parent = tree->Find(names[0], parentPath))
    parent->subkeys.erase(FoldName(names.back()));
}

void AppendValueData(std::string* out, const RegValue& value) {
  const std::string& d = value.data;
  // The quoted form cannot carry line breaks or inner NULs, so the first of these characters must
  // be the final terminator. "ab\0" qualifies; "a\nb\0", or a string without a terminator, is
  // written as hex(1).
  if (value.type == REG_SZ && !d.empty() && d.back() == '\0' &&
      d.find_first_of(std::string_view("\0\r\n", 3)) == d.size() - 1) {
    AppendQuoted(out, std::string_view(d).substr(0, d.size() - 1));
    return;
  }
  if (value.type == REG_DWORD && d.size() == 4) {
    uint32_t n;
    std::memcpy(&n, d.data(), sizeof n);
    char text[16];
    std::snprintf(text, sizeof text, "dword:%08x", static_cast<unsigned>(n));
    out->append(text);
    return;
  }
  char prefix[24];
  if (value.type == REG_BINARY)
    std::snprintf(prefix, sizeof prefix, "hex:");
  else
    std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(value.type));
  out->append(prefix);
  std::string bytes = IsStringType(value.type) ? WidenToUtf16(d) : d;
  // Counts what the line already holds, the value name and the hex prefix, so a long name makes
  // the first line wrap sooner.
  size_t column = out->size() - out->rfind('\n') - 1;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char hex[4];
    // Without the cast a negative char would print as eight digits and be cut off by the buffer.
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(bytes[i]));
    out->append(hex);
    column += 2;
    if (i + 1 == bytes.size()) break;
    out->push_back(',');
    ++column;
    // Three columns are the next byte and its comma. A continuation line starts at column 2, so
    // after 25 bytes it stands at 77 and wraps there.
    if (column + 3 > kHexLineWidth) {
      out->append("\\\r\n  ");
      column = 2;
    }
  }
}

void AppendKey(std::string* out, const std::string& path, const RegKey& key, bool isRoot) {
  // A root without values gets no line of its own, since the paths of its subkeys name it.
  if (!isRoot || !key.values.empty()) {
    out->append("[").append(path).append("]\r\n");
    for (const auto& [folded, value] : key.values) {
      if (value.name.empty())
        out->push_back('@');
      else
        AppendQuoted(out, value.name);
      out->push_back('=');
      AppendValueData(out, value);
      out->append("\r\n");
    }
    out->append("\r\n");
  }
  // The path is built from the stored spelling of the names, not from the folded ones.
  for (const auto& [folded, sub] : key.subkeys)
    AppendKey(out, path + "\\" + sub->name, *sub, false);
}

}  // namespace

// Only a to z change; other bytes, including those of UTF-8 sequences, stay as they are. Lookups
// and insertions must both fold, or the same name would be filed twice.
std::string FoldName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = UpperAscii(c);
  return folded;
}

RegKey* RegKey::Find(std::string_view subkey) const {
  auto it = subkeys.find(FoldName(subkey));
  return it == subkeys.end() ? nullptr : it->second.get();
}

// Creates the root if it is absent and keeps the spelling of that first use.
RegKey& RegTree::Root(std::string_view rootName) {
  auto [it, inserted] = roots.try_emplace(FoldName(rootName));
  if (inserted) it->second.name = std::string(rootName);
  return it->second;
}

RegKey* RegTree::Find(std::string_view rootName, const std::vector<std::string>& path) {
  // Root adds a missing root, so even a failed search can leave an empty one behind; AppendKey
  // writes nothing for it.
  RegKey* key = &Root(rootName);
  for (const std::string& name : path) {
    key = key->Find(name);
    if (!key) return nullptr;
  }
  return key;
}

// Changes go into *tree as lines are read, on top of what it already holds. When a later line
// fails, the changes of the lines before it remain, and *error names the line last read.
bool ParseRegText(std::string_view text, RegTree* tree, std::string* error) {
  if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());
  bool sawHeader = false;
  bool version5 = true;
  RegKey* key = nullptr;
  int lineNumber = 0;
  std::string why;
  auto fail = [&](const std::string& reason) {
    *error = "line " + std::to_string(lineNumber) + ": " + reason;
    return false;
  };
  size_t pos = 0;
  auto nextLine = [&](std::string_view* line) {
    if (pos >= text.size()) return false;
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    *line = TrimRight(text.substr(pos, end - pos));
    pos = end + 1;
    ++lineNumber;
    return true;
  };
  std::string_view line;
  while (nextLine(&line)) {
    std::string_view content = TrimLeft(line);
    if (content.empty() || content[0] == ';') continue;
    if (!sawHeader) {
      if (content != kHeaderV5 && content != kHeaderV4)
        return fail("expected \"Windows Registry Editor Version 5.00\"");
      version5 = content == kHeaderV5;
      sawHeader = true;
      continue;
    }
    if (content[0] == '[') {
      // The last ']' is taken because a key name may itself contain one.
      size_t close = content.rfind(']');
      if (close == std::string_view::npos || close == 1) return fail("bad key line");
      if (close + 1 != content.size()) return fail("unexpected text after the key line's ']'");
      std::string_view path = content.substr(1, close - 1);
      // The path has at least one character here, since close is 2 or more. "[-]" leaves it empty
      // after the dash, which SplitKeyPath rejects.
      bool erase = path[0] == '-';
      if (erase) path.remove_prefix(1);
      std::vector<std::string> names;
      if (!SplitKeyPath(path, &names, &why)) return fail(why);
      if (erase) {
        ErasePath(tree, names);
        // The current key may lie in the erased branch, so the pointer is dropped; a value line
        // directly after a deletion is then an error.
        key = nullptr;
      } else {
        key = CreatePath(tree, names);
      }
      continue;
    }
    if (!key) return fail("a value must follow a key line");
    RegValue value;
    if (content[0] == '@') {
      // The name stays empty for '@', which is how the default value is stored and how AppendKey
      // recognises it.
      content.remove_prefix(1);
    } else if (content[0] == '"') {
      if (!ParseQuoted(&content, &value.name, &why)) return fail(why);
    } else {
      return fail("expected a key line, @= or \"name\"=");
    }
    content = TrimLeft(content);
    if (content.empty() || content[0] != '=') return fail("expected '='");
    std::string data(TrimLeft(content.substr(1)));
    // Hex data goes on over the following lines while a line ends with '\'.
    while (!data.empty() && data.back() == '\\' && data.rfind("hex", 0) == 0) {
      // The backslash goes and the next line is joined on without its indent: "hex:00,\" followed
      // by "  4f" becomes "hex:00,4f". Lines taken this way bypass the check for blank lines and
      // comments.
      data.pop_back();
      std::string_view more;
      if (!nextLine(&more)) return fail("hex data ends with a continuation");
      data.append(TrimLeft(more));
    }
    bool eraseValue = false;
    if (!ParseValueData(data, version5, &value, &eraseValue, &why)) return fail(why);
    std::string folded = FoldName(value.name);
    // Erasing a value that is not there changes nothing, and a repeated name replaces the earlier
    // value along with its spelling.
    if (eraseValue)
      key->values.erase(folded);
    else
      key->values[folded] = std::move(value);
  }
  // Reached without a header when the text is empty or holds nothing but blank lines and comments.
  if (!sawHeader) return fail("expected \"Windows Registry Editor Version 5.00\"");
  return true;
}

std::string FormatRegText(const RegTree& tree) {
  std::string out(kHeaderV5);
  out.append("\r\n\r\n");
  for (const auto& [folded, root] : tree.roots) AppendKey(&out, root.name, root, true);
  return out;
}

}  // namespace platform_registry
