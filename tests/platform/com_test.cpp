// GUIDs and their text form, and the binary layout a COM host relies on.
#include "platform/com.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "platform/oleauto.h"

namespace {

// {12345678-9ABC-DEF0-0123-456789ABCDEF}
const GUID kSample = {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};

// Copies up to the first zero unit, so s must be non-null and terminated. The cast lets the result
// be compared with u"" literals whichever 16-bit type OLECHAR is.
std::u16string Text(const OLECHAR* s) {
  std::u16string out;
  for (; *s != 0; ++s) out += static_cast<char16_t>(*s);
  return out;
}

TEST(Layout, MatchesWindowsX64) {
  // These stay at four bytes even where the compiler's own long has eight, as on 64-bit Linux.
  EXPECT_EQ(sizeof(LONG), 4u);
  EXPECT_EQ(sizeof(ULONG), 4u);
  EXPECT_EQ(sizeof(DWORD), 4u);
  EXPECT_EQ(sizeof(HRESULT), 4u);
  // A plain wchar_t would not do on every platform: on Linux it has four bytes.
  EXPECT_EQ(sizeof(OLECHAR), 2u);
  EXPECT_EQ(sizeof(GUID), 16u);
  // Eight bytes of type and reserved words, then a union of sixteen, as wide as its largest
  // member, a pair of pointers.
  EXPECT_EQ(sizeof(VARIANT), 24u);
  VARIANT v;
  // Offsets are taken as differences of addresses. No member is read, so v can stay uninitialised.
  const auto* base = reinterpret_cast<const char*>(&v);
  EXPECT_EQ(reinterpret_cast<const char*>(&v.vt) - base, 0);
  EXPECT_EQ(reinterpret_cast<const char*>(&v.lVal) - base, 8);
  EXPECT_EQ(reinterpret_cast<const char*>(&v.bstrVal) - base, 8);
  EXPECT_EQ(reinterpret_cast<const char*>(&v.date) - base, 8);
  EXPECT_EQ(reinterpret_cast<const char*>(&v.punkVal) - base, 8);
}

TEST(HResult, CodesAreTheWindowsValues) {
  struct Case {
    HRESULT code;
    uint32_t value;
  } cases[] = {
      {S_OK, 0},
      {S_FALSE, 1},
      {E_NOTIMPL, 0x80004001},
      {E_NOINTERFACE, 0x80004002},
      {E_POINTER, 0x80004003},
      {E_FAIL, 0x80004005},
      {E_OUTOFMEMORY, 0x8007000E},
      {E_INVALIDARG, 0x80070057},
      {E_UNEXPECTED, 0x8000FFFF},
      {CLASS_E_NOAGGREGATION, 0x80040110},
      {CLASS_E_CLASSNOTAVAILABLE, 0x80040111},
      {SELFREG_E_CLASS, 0x80040201},
      {DISP_E_TYPEMISMATCH, 0x80020005},
  };
  // HRESULT is signed, so a failure code such as 0x80004001 is negative. Both sides are compared
  // as unsigned.
  for (const Case& c : cases) EXPECT_EQ(static_cast<uint32_t>(c.code), c.value);
  // Only the sign bit decides: S_FALSE is 1 and therefore a success, though not S_OK.
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_TRUE(FAILED(E_FAIL));
}

TEST(Guid, WellKnownInterfaceIds) {
  // StringFromCLSID allocates the text and the caller owns it, so each one is freed before the
  // pointer is used again.
  LPOLESTR text = nullptr;
  ASSERT_EQ(StringFromCLSID(IID_IUnknown, &text), S_OK);
  EXPECT_EQ(Text(text), u"{00000000-0000-0000-C000-000000000046}");
  CoTaskMemFree(text);
  ASSERT_EQ(StringFromCLSID(IID_IEnumVARIANT, &text), S_OK);
  EXPECT_EQ(Text(text), u"{00020404-0000-0000-C000-000000000046}");
  CoTaskMemFree(text);
  EXPECT_FALSE(IsEqualIID(IID_IUnknown, IID_IClassFactory));
  EXPECT_TRUE(IID_IDispatch == IID_IDispatch);
}

TEST(Guid, TextRoundTripsInUpperCase) {
  LPOLESTR text = nullptr;
  ASSERT_EQ(StringFromCLSID(kSample, &text), S_OK);
  EXPECT_EQ(Text(text), u"{12345678-9ABC-DEF0-0123-456789ABCDEF}");
  CLSID parsed = {};
  // Parsing reads the allocated text, so it has to come before the CoTaskMemFree below.
  EXPECT_EQ(CLSIDFromString(text, &parsed), S_OK);
  EXPECT_TRUE(IsEqualCLSID(parsed, kSample));
  CoTaskMemFree(text);

  // 32 hex digits, 4 dashes and 2 braces make 38 characters, and the terminator makes 39.
  // StringFromGUID2 counts the terminator in its result too.
  OLECHAR buffer[39];
  EXPECT_EQ(StringFromGUID2(kSample, buffer, 39), 39);
  EXPECT_EQ(Text(buffer), u"{12345678-9ABC-DEF0-0123-456789ABCDEF}");
  EXPECT_EQ(StringFromGUID2(kSample, buffer, 38), 0);  // no room for the terminator
}

TEST(Guid, ParsesEitherCaseAndRefusesOtherText) {
  CLSID parsed = {};
  EXPECT_EQ(CLSIDFromString(OLESTR("{12345678-9abc-def0-0123-456789abcdef}"), &parsed), S_OK);
  EXPECT_TRUE(parsed == kSample);

  // Each entry but the last is the valid text with one thing wrong. The bad digit and the
  // misplaced dash keep the length at 38, so a check of the length alone would let them through.
  const OLECHAR* bad[] = {
      OLESTR("12345678-9ABC-DEF0-0123-456789ABCDEF"),     // no braces
      OLESTR("{12345678-9ABC-DEF0-0123-456789ABCDEF"),    // no closing brace
      OLESTR("{12345678-9ABC-DEF0-0123-456789ABCDEF}x"),  // text after it
      OLESTR("{12345678-9ABC-DEF0-0123-456789ABCDEG}"),   // not a hex digit
      OLESTR("{1234567-89ABC-DEF0-0123-456789ABCDEF}"),   // dash misplaced
      OLESTR(""),
  };
  for (const OLECHAR* text : bad) {
    // Only the result is checked here; what a refused text leaves in parsed is not tested.
    EXPECT_EQ(CLSIDFromString(text, &parsed), CO_E_CLASSSTRING)
        << testing::PrintToString(Text(text));
  }
}

}  // namespace
