// GUIDs, their text form and the task allocator.
#include "platform/com.h"

#include <cstdio>
#include <cstdlib>

extern "C" {

const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IEnumVARIANT = {0x00020404, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// malloc(0) may return null, which a caller would take for out of memory, so at least one byte is
// requested.
LPVOID CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb == 0 ? 1 : cb); }

void CoTaskMemFree(LPVOID pv) { std::free(pv); }

}  // extern "C"

namespace {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" and its terminator.
constexpr int kGuidTextSize = 39;

// Writes exactly kGuidTextSize units, so out must have room for 39. The text is plain ASCII, so
// widening each char is enough, and the loop copies the terminator too.
void FormatGuid(REFGUID g, OLECHAR* out) {
  char text[kGuidTextSize];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  for (int i = 0; i < kGuidTextSize; ++i) out[i] = static_cast<OLECHAR>(text[i]);
}

int HexDigit(OLECHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads `digits` hex digits at *p into *value and advances *p.
bool ReadHex(const OLECHAR** p, int digits, uint32_t* value) {
  uint32_t v = 0;
  for (int i = 0; i < digits; ++i) {
    // The terminator is not a hex digit, so short text fails here before anything past its end is
    // read.
    int d = HexDigit((*p)[i]);
    // On failure neither *p nor *value has changed.
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  *p += digits;
  *value = v;
  return true;
}

// Steps past c only when it matches; at the end of the text the terminator matches no expected
// character, so *p never passes it.
bool Expect(const OLECHAR** p, OLECHAR c) {
  if (**p != c) return false;
  ++*p;
  return true;
}

// Fills a local GUID and copies it out only after the whole text matched, so *out is untouched on
// failure.
bool ParseGuid(const OLECHAR* p, GUID* out) {
  uint32_t v;
  GUID g;
  if (!Expect(&p, u'{') || !ReadHex(&p, 8, &v)) return false;
  g.Data1 = v;
  if (!Expect(&p, u'-') || !ReadHex(&p, 4, &v)) return false;
  g.Data2 = static_cast<uint16_t>(v);
  if (!Expect(&p, u'-') || !ReadHex(&p, 4, &v)) return false;
  g.Data3 = static_cast<uint16_t>(v);
  if (!Expect(&p, u'-')) return false;
  for (int i = 0; i < 8; ++i) {
    // The fourth group holds the first two bytes of Data4; the dash comes before the remaining
    // six.
    if (i == 2 && !Expect(&p, u'-')) return false;
    if (!ReadHex(&p, 2, &v)) return false;
    g.Data4[i] = static_cast<uint8_t>(v);
  }
  // Text after the closing brace makes the whole string invalid.
  if (!Expect(&p, u'}') || *p != 0) return false;
  *out = g;
  return true;
}

}  // namespace

// The caller owns the text and frees it with CoTaskMemFree. When memory runs out, *lplpsz is set
// to null.
extern "C" HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
  if (lplpsz == nullptr) return E_INVALIDARG;
  auto* text = static_cast<OLECHAR*>(CoTaskMemAlloc(kGuidTextSize * sizeof(OLECHAR)));
  *lplpsz = text;
  if (text == nullptr) return E_OUTOFMEMORY;
  FormatGuid(rclsid, text);
  return S_OK;
}

// The returned count of 39 includes the terminator; a smaller buffer gives 0 and nothing is
// written.
extern "C" int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  if (lpsz == nullptr || cchMax < kGuidTextSize) return 0;
  FormatGuid(rguid, lpsz);
  return kGuidTextSize;
}

extern "C" HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
  if (pclsid == nullptr) return E_INVALIDARG;
  if (lpsz == nullptr) {  // as on Windows: no text is the null CLSID
    *pclsid = GUID_NULL;
    return S_OK;
  }
  // An empty string, unlike a null pointer, fails at the opening brace with CO_E_CLASSSTRING, and
  // *pclsid keeps its old value.
  return ParseGuid(lpsz, pclsid) ? S_OK : CO_E_CLASSSTRING;
}
