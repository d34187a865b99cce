// BSTR lengths and zeros; VARIANT copy and clear of strings and interfaces.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/com_object.h"
#include "platform/oleauto.h"

namespace {

// An IUnknown that only counts its references.
class CountingUnknown final
    : public platform::ComObject<platform::DeclaredObject, platform::Exposes<IUnknown>> {};

TEST(Bstr, LengthsAndEmbeddedZeros) {
  const OLECHAR text[] = {'a', 0, 'b', 0};
  BSTR withZero = SysAllocStringLen(text, 3);
  ASSERT_NE(withZero, nullptr);
  EXPECT_EQ(SysStringLen(withZero), 3u);
  EXPECT_EQ(SysStringByteLen(withZero), 6u);
  EXPECT_EQ(withZero[1], 0);
  EXPECT_EQ(withZero[2], 'b');
  EXPECT_EQ(withZero[3], 0);  // terminated past its length
  // The length sits in the four bytes before the text, in bytes.
  uint32_t prefix;
  std::memcpy(&prefix, reinterpret_cast<const char*>(withZero) - 4, 4);
  EXPECT_EQ(prefix, 6u);

  BSTR upToZero = SysAllocString(text);
  EXPECT_EQ(SysStringLen(upToZero), 1u);

  BSTR empty = SysAllocString(OLESTR(""));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  EXPECT_EQ(empty[0], 0);

  BSTR odd = SysAllocStringByteLen("abc", 3);
  EXPECT_EQ(SysStringByteLen(odd), 3u);
  EXPECT_EQ(SysStringLen(odd), 1u);

  BSTR blank = SysAllocStringLen(nullptr, 5);
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(SysStringLen(blank), 5u);
  EXPECT_EQ(blank[5], 0);

  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  for (BSTR b : {withZero, upToZero, empty, odd, blank}) SysFreeString(b);
}

TEST(Variant, CopyOfAStringIsDeepAndKeepsZeros) {
  const OLECHAR text[] = {'x', 0, 'y'};
  VARIANT source;
  VariantInit(&source);
  EXPECT_EQ(V_VT(&source), VT_EMPTY);
  V_VT(&source) = VT_BSTR;
  V_BSTR(&source) = SysAllocStringLen(text, 3);

  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
  EXPECT_EQ(V_VT(&copy), VT_BSTR);
  EXPECT_NE(V_BSTR(&copy), V_BSTR(&source));
  ASSERT_EQ(SysStringLen(V_BSTR(&copy)), 3u);
  EXPECT_EQ(std::memcmp(V_BSTR(&copy), text, sizeof text), 0);

  // Copying over a string frees the old one first (the leak checker sees it).
  ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
  EXPECT_EQ(VariantCopy(&copy, &copy), S_OK);
  EXPECT_EQ(SysStringLen(V_BSTR(&copy)), 3u);

  EXPECT_EQ(VariantClear(&copy), S_OK);
  EXPECT_EQ(V_VT(&copy), VT_EMPTY);
  EXPECT_EQ(VariantClear(&source), S_OK);

  // A null BSTR is the empty string, and copies as an empty string.
  V_VT(&source) = VT_BSTR;
  V_BSTR(&source) = nullptr;
  ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
  EXPECT_EQ(SysStringLen(V_BSTR(&copy)), 0u);
  VariantClear(&copy);
}

TEST(Variant, InterfacePointersAreCountedOnCopyAndClear) {
  CountingUnknown object;
  VARIANT source;
  VariantInit(&source);
  V_VT(&source) = VT_UNKNOWN;
  V_UNKNOWN(&source) = &object;
  object.AddRef();  // the reference the VARIANT owns

  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
  EXPECT_EQ(V_UNKNOWN(&copy), &object);
  EXPECT_EQ(object.references(), 2);

  ASSERT_EQ(VariantCopy(&copy, &source), S_OK);  // releases, then adds again
  EXPECT_EQ(object.references(), 2);

  EXPECT_EQ(VariantClear(&copy), S_OK);
  EXPECT_EQ(object.references(), 1);
  EXPECT_EQ(VariantClear(&source), S_OK);
  EXPECT_EQ(object.references(), 0);

  // By reference, a VARIANT owns nothing.
  IUnknown* pointer = &object;
  V_VT(&source) = VT_UNKNOWN | VT_BYREF;
  source.ppunkVal = &pointer;
  ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
  EXPECT_EQ(copy.ppunkVal, &pointer);
  EXPECT_EQ(VariantClear(&copy), S_OK);
  EXPECT_EQ(VariantClear(&source), S_OK);
  EXPECT_EQ(object.references(), 0);

  // A null interface pointer copies and clears without a call.
  V_VT(&source) = VT_UNKNOWN;
  V_UNKNOWN(&source) = nullptr;
  EXPECT_EQ(VariantCopy(&copy, &source), S_OK);
  EXPECT_EQ(VariantClear(&copy), S_OK);
}

TEST(Variant, ValuesCopyAsTheyAre) {
  VARIANT source;
  VARIANT copy;
  VariantInit(&source);
  VariantInit(&copy);
  V_VT(&source) = VT_I4;
  V_I4(&source) = -5;
  ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
  EXPECT_EQ(V_VT(&copy), VT_I4);
  EXPECT_EQ(V_I4(&copy), -5);
  V_VT(&source) = VT_DATE;
  V_DATE(&source) = 38778.5;
  ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
  EXPECT_EQ(V_DATE(&copy), 38778.5);
  // A DECIMAL fills the VARIANT from byte 2 on (scale, sign, Hi32, Lo64).
  unsigned char decimal[sizeof(VARIANT)] = {};
  const VARTYPE vt = VT_DECIMAL;
  std::memcpy(decimal, &vt, sizeof vt);
  decimal[2] = 2;     // scale
  decimal[3] = 0x80;  // negative
  decimal[8] = 0x68;  // Lo64 = 4200: -42.00
  decimal[9] = 0x10;
  std::memcpy(&source, decimal, sizeof source);
  ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
  EXPECT_EQ(std::memcmp(&copy, decimal, 16), 0);
  EXPECT_EQ(VariantClear(&copy), S_OK);
}

TEST(Variant, UnknownTypeIsRefused) {
  VARIANT bad;
  VariantInit(&bad);
  V_VT(&bad) = 0x7F;
  VARIANT copy;
  VariantInit(&copy);
  EXPECT_EQ(VariantCopy(&copy, &bad), DISP_E_BADVARTYPE);
  EXPECT_EQ(V_VT(&copy), VT_EMPTY);
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
}

}  // namespace
