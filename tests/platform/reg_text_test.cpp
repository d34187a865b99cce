// The .reg text codec on its own: what it reads from regedit's two formats,
// the text it writes back, and the line it names for text it refuses.
#include "reg_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace platform_registry {
namespace {

// The start of all text that FormatRegText writes, with CRLF and a blank line. The parser also
// takes bare line feeds, as the tests below show.
constexpr char kHeader[] = "Windows Registry Editor Version 5.00\r\n\r\n";

// The value name (any case) of the key HKEY_CLASSES_ROOT\path, or null.
const RegValue* ValueAt(RegTree& tree, const std::vector<std::string>& path,
                        const std::string& name) {
  // Null stands for a missing key as well as a missing value, so a test that a value is gone also
  // has to show that its key is still there.
  RegKey* key = tree.Find("HKEY_CLASSES_ROOT", path);
  if (key == nullptr) return nullptr;
  // Values are stored under their folded name, so the lookup has to fold too. The empty name is
  // the default value, written as @ in the text. The returned pointer points into the tree and
  // lasts only as long as that entry.
  auto it = key->values.find(FoldName(name));
  return it == key->values.end() ? nullptr : &it->second;
}

// The input mixes forms that the parser accepts: bare line feeds, upper-case hex digits, blanks
// around commas and a continued hex line. The output has a single form for each of them.
TEST(RegTextTest, ReadsEachKindOfValueAndWritesItBackInOneForm) {
  RegTree tree;
  std::string error;
  ASSERT_TRUE(
      ParseRegText("Windows Registry Editor Version 5.00\n"
                   "[HKEY_CLASSES_ROOT\\Key]\n"
                   "@=\"C:\\\\dir\\\\\\\"q\\\".dll\"\n"
                   "\"Count\"=dword:2A\n"
                   "\"Bin\"=hex:00, 01 ,\\\n"
                   "    fe,ff\n"
                   "\"Path\"=hex(2):25,00,41,00,25,00,00,00\n"
                   "\"Lines\"=\"a\"\n",
                   &tree, &error))
      << error;
  const RegValue* byDefault = ValueAt(tree, {"key"}, "");
  ASSERT_NE(byDefault, nullptr);
  EXPECT_EQ(byDefault->type, static_cast<DWORD>(REG_SZ));
  // The stored data includes the terminator: 14 characters and a zero make 15 bytes. The explicit
  // length is needed, because a plain literal would end at the zero.
  EXPECT_EQ(byDefault->data, std::string("C:\\dir\\\"q\".dll\0", 15));
  const RegValue* count = ValueAt(tree, {"KEY"}, "count");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->type, static_cast<DWORD>(REG_DWORD));
  // The tree holds a dword as its four raw bytes. Copying them out avoids reading an integer from
  // a possibly unaligned address; 2A in hex is 42.
  uint32_t n = 0;
  ASSERT_EQ(count->data.size(), sizeof n);
  std::memcpy(&n, count->data.data(), sizeof n);
  EXPECT_EQ(n, 42u);
  // The eight bytes in the file are four UTF-16 units, 25,00 41,00 25,00 00,00, and become the
  // four bytes of "%A%" and its terminator.
  const RegValue* path = ValueAt(tree, {"Key"}, "Path");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->type, static_cast<DWORD>(REG_EXPAND_SZ));
  EXPECT_EQ(path->data, std::string("%A%\0", 4));  // UTF-16 in the file, 8-bit in the tree

  // Values come out sorted by name with the default value first, not in the order read. The dword
  // is padded to eight lower-case digits, and the continued hex line is joined.
  EXPECT_EQ(FormatRegText(tree), std::string(kHeader) +
                                     "[HKEY_CLASSES_ROOT\\Key]\r\n"
                                     "@=\"C:\\\\dir\\\\\\\"q\\\".dll\"\r\n"
                                     "\"Bin\"=hex:00,01,fe,ff\r\n"
                                     "\"Count\"=dword:0000002a\r\n"
                                     "\"Lines\"=\"a\"\r\n"
                                     "\"Path\"=hex(2):25,00,41,00,25,00,00,00\r\n"
                                     "\r\n");
}

TEST(RegTextTest, Regedit4HoldsStringDataAsBytes) {
  RegTree tree;
  std::string error;
  // Under this header hex(2) holds one byte per character, so 41,42,00 is "AB" and its terminator.
  // The version 5.00 header would read the bytes in pairs.
  ASSERT_TRUE(ParseRegText("REGEDIT4\r\n[HKEY_CLASSES_ROOT\\Key]\r\n\"Path\"=hex(2):41,42,00\r\n",
                           &tree, &error))
      << error;
  const RegValue* path = ValueAt(tree, {"Key"}, "Path");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->data, std::string("AB\0", 3));
}

TEST(RegTextTest, TextThatAQuotedStringCannotHoldIsWrittenInHexAndReadsBack) {
  RegTree tree;
  RegKey& root = tree.Root("HKEY_CLASSES_ROOT");
  // The tree is built by hand, so the rule that the parser otherwise keeps must be kept here: the
  // map key is the upper-case name, while the entry itself holds the name as written.
  auto key = std::make_unique<RegKey>();
  key->name = "Key";
  // Written raw, the line break would end the quoted string and the rest would read as a key line
  // of its own. The 32 bytes are "a", CR LF, 28 characters of key line and the terminator.
  key->values["LINE"] = {"Line", REG_SZ, std::string("a\r\n[HKEY_CLASSES_ROOT\\Injected]\0", 32)};
  // In hex, 100 bytes take 200 digits and 99 commas, far more than one line may hold, so the
  // writer has to use continuation lines.
  key->values["LONG"] = {"Long", REG_BINARY, std::string(100, '\xAB')};
  root.subkeys["KEY"] = std::move(key);

  std::string text = FormatRegText(tree);
  EXPECT_EQ(text.find("\n[HKEY_CLASSES_ROOT\\Injected]"), std::string::npos);
  // Walks the text line by line. The length counts the CR but not the LF, and a last line without
  // LF ends at the end of the text.
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    EXPECT_LE(end - start, 80u) << "a line as long as regedit never writes: "
                                << text.substr(start, end - start);
  }
  RegTree back;
  std::string error;
  ASSERT_TRUE(ParseRegText(text, &back, &error)) << error;
  // Writing the parsed tree again must give the same text, so repeated rewrites of a file do not
  // alter it.
  EXPECT_EQ(FormatRegText(back), text);
  EXPECT_EQ(back.Find("HKEY_CLASSES_ROOT", {"Injected"}), nullptr);
  ASSERT_NE(ValueAt(back, {"Key"}, "Line"), nullptr);
  EXPECT_EQ(ValueAt(back, {"Key"}, "Line")->data,
            std::string("a\r\n[HKEY_CLASSES_ROOT\\Injected]\0", 32));
  ASSERT_NE(ValueAt(back, {"Key"}, "Long"), nullptr);
  EXPECT_EQ(ValueAt(back, {"Key"}, "Long")->data, std::string(100, '\xAB'));
}

TEST(RegTextTest, DeletionsApplyAsAnImportWould) {
  RegTree tree;
  std::string error;
  // Lines take effect in order: "Gone" is set and then deleted. The last line removes a key that
  // exists only as the parent of Below, and everything under it goes too.
  ASSERT_TRUE(
      ParseRegText("REGEDIT4\n"
                   "[HKEY_CLASSES_ROOT\\Kept]\n\"Gone\"=\"x\"\n\"Gone\"=-\n\"Stays\"=\"y\"\n"
                   "[HKEY_CLASSES_ROOT\\Removed\\Below]\n@=\"z\"\n"
                   "[-HKEY_CLASSES_ROOT\\Removed]\n",
                   &tree, &error))
      << error;
  EXPECT_EQ(ValueAt(tree, {"Kept"}, "Gone"), nullptr);
  // Shows that the key itself survived, so the null above means a deleted value and not a missing
  // key.
  EXPECT_NE(ValueAt(tree, {"Kept"}, "Stays"), nullptr);
  EXPECT_EQ(tree.Find("HKEY_CLASSES_ROOT", {"Removed"}), nullptr);
}

TEST(RegTextTest, RefusesTextItDoesNotUnderstandNamingTheLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "line 0: expected \"Windows Registry Editor Version 5.00\""},  // no header at all
      {"REGEDIT5\n", "line 1: expected \"Windows Registry Editor Version 5.00\""},
      {"REGEDIT4\n\"a\"=\"b\"\n", "line 2: a value must follow a key line"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A\n", "line 2: bad key line"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A] x\n", "line 2: unexpected text after the key line's ']'"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\\\A]\n", "line 2: empty key name"},
      {"REGEDIT4\n[CLSID\\A]\n",
       "line 2: a key path must begin with a root key such as HKEY_CLASSES_ROOT"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\nname=\"b\"\n",
       "line 3: expected a key line, @= or \"name\"="},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n\"a\" \"b\"\n", "line 3: expected '='"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n\"a\"=\"b\n", "line 3: unterminated quoted string"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n\"a\"=\"b\\c\"\n",
       "line 3: a backslash in a quoted string must be written \\\\"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n\"a\"=\"b\" c\n",
       "line 3: unexpected text after the closing quote"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n\"a\"=dword:123456789\n",
       "line 3: a dword takes 1 to 8 hex digits"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n\"a\"=dword:12g\n",
       "line 3: a dword takes 1 to 8 hex digits"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n\"a\"=hex(x):00\n", "line 3: bad hex(type)"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n\"a\"=hex;00\n", "line 3: expected ':' after hex"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n\"a\"=hex:00 01\n",
       "line 3: hex bytes must be separated by commas"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n\"a\"=hex:00,\\\n",
       "line 3: hex data ends with a continuation"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n\"a\"=hex:00,\\\n zz\n",
       "line 4: expected a hex byte"},  // the line it goes on
      {"Windows Registry Editor Version 5.00\n[HKEY_CLASSES_ROOT\\A]\n\"a\"=hex(1):41,00,42\n",
       "line 3: UTF-16 string data has an odd number of bytes"},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\A]\n\"a\"=qword:1\n", "line 3: unknown value data"},
  };
  for (const Case& c : cases) {
    // A new tree for each case keeps what one refused text may have left behind away from the
    // next.
    RegTree tree;
    std::string error;
    EXPECT_FALSE(ParseRegText(c.text, &tree, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace
}  // namespace platform_registry
