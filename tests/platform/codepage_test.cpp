// Code-page conversion in the ANSI code page (1252) and UTF-8.
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The CP_ACP values in the tests below hold only for code page 1252, so if this one fails, their
// failures follow from it.
TEST(AnsiCodePage, Is1252) { EXPECT_EQ(GetACP(), 1252u); }

TEST(AnsiCodePage, EveryByteRoundTrips) {
  std::string bytes;
  // Zero is left out, so byte b sits at index b - 1 and n is 255.
  for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
  const int n = static_cast<int>(bytes.size());

  std::vector<WCHAR> wide(n);
  // Code page 1252 has one byte per character, so n is the right count in both directions. The
  // explicit length means that no terminator is converted.
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, bytes.data(), n, wide.data(), n), n);
  std::string back(n, '\0');
  // Starts as TRUE, so the check for FALSE below shows that the call wrote it.
  BOOL usedDefault = TRUE;
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide.data(), n, back.data(), n, nullptr, &usedDefault),
            n);
  EXPECT_EQ(back, bytes);
  EXPECT_FALSE(usedDefault);

  // Spot checks of the 0x80-0x9F row, including the five undefined bytes,
  // which Windows maps to the C1 controls of the same number.
  struct Case {
    unsigned char byte;
    WCHAR unit;
  } cases[] = {{0x41, 0x0041}, {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160}, {0x8D, 0x008D},
               {0x8F, 0x008F}, {0x90, 0x0090}, {0x93, 0x201C}, {0x99, 0x2122}, {0x9D, 0x009D},
               {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF}};
  // Byte 0x80, for example, is looked up at wide[127]. The int{} makes a failure print the byte as
  // a number, not as a character.
  for (const Case& c : cases) EXPECT_EQ(wide[c.byte - 1], c.unit) << int{c.byte};
}

TEST(AnsiCodePage, SizeQueryAndTerminator) {
  const char text[] = "caf\xE9";
  // With -1 the terminator is converted and counted; a size of 0 asks how
  // much room the result needs.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0), 5);
  // An explicit length of 4 stops before the terminator, hence one unit fewer than with -1.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, 4, nullptr, 0), 4);
  WCHAR wide[8];
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 8), 5);
  EXPECT_EQ(wide[3], 0x00E9);
  EXPECT_EQ(wide[4], 0);

  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr), 5);
  char narrow[8];
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, 8, nullptr, nullptr), 5);
  EXPECT_STREQ(narrow, text);

  // Too little room: 0 and ERROR_INSUFFICIENT_BUFFER.
  SetLastError(0);
  // Five units are needed, terminator included, and only four fit. The last error is cleared
  // before each failing call, so the code read afterwards must come from that call.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, 4, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // A length of 0 is refused.
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, 0, wide, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(AnsiCodePage, CharactersOutside1252BecomeQuestionMarks) {
  const WCHAR wide[] = {'a', 0x4E2D, 0x3042, 'z', 0};
  char narrow[16];
  BOOL usedDefault = FALSE;
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, 16, nullptr, &usedDefault), 5);
  EXPECT_STREQ(narrow, "a??z");
  EXPECT_TRUE(usedDefault);
  const char dash = '-';
  // A length of 3 covers 'a' and the two characters outside 1252, and no terminator is written.
  // The result is therefore compared by length: narrow[3] still holds the 'z' of the call before.
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, 3, narrow, 16, &dash, nullptr), 3);
  EXPECT_EQ(std::string(narrow, 3), "a--");
}

TEST(Utf8, ConvertsBothWays) {
  // Two, three and four bytes, so 9 in all and 10 with the terminator. In UTF-16 they become 1 + 1
  // + 2 units, 5 with the terminator.
  const char text[] = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // é € 😀
  WCHAR wide[8];
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, 8), 5);
  EXPECT_EQ(wide[0], 0x00E9);
  EXPECT_EQ(wide[1], 0x20AC);
  // U+1F600 needs a surrogate pair: less 0x10000 it is 0xF600, whose upper ten bits (0x3D) are
  // added to 0xD800 and whose lower ten (0x200) to 0xDC00.
  EXPECT_EQ(wide[2], 0xD83D);
  EXPECT_EQ(wide[3], 0xDE00);
  char back[16];
  ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, -1, back, 16, nullptr, nullptr), 10);
  EXPECT_STREQ(back, text);

  // The literal is split because 'b' is a hex digit: written together, \xFFb would be read as one
  // escape.
  const char invalid[] =
      "a\xFF"
      "b";
  // Without flags the bad byte becomes one U+FFFD and the 'b' after it survives, so three bytes
  // give three units. With MB_ERR_INVALID_CHARS the same input fails as a whole.
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, invalid, 3, wide, 8), 3);
  EXPECT_EQ(wide[1], 0xFFFD);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, invalid, 3, wide, 8), 0);
}

}  // namespace
