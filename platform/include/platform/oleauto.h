// OLE Automation: BSTR, VARIANT and the date parser.
//
// A BSTR is a pointer to UTF-16 text preceded by a 4-byte length in bytes and
// followed by a zero unit; it may hold zeros. A null BSTR is the empty
// string. All BSTRs come from one allocator in libplatform, so a BSTR made by
// the module may be freed by the host and the other way round.
//
// VARIANT is 24 bytes as on Windows x64: vt at offset 0, three reserved
// words, the value at offset 8. A VARIANT owns the BSTR or the interface
// reference it holds; VariantClear releases it.
//
// On Windows this header includes the SDK's <oleauto.h>. Thread-safe.
#pragma once

#include "platform/com.h"

#ifdef _WIN32

#include <oleauto.h>

#else  // !_WIN32

typedef OLECHAR* BSTR;
typedef unsigned short VARTYPE;
typedef short VARIANT_BOOL;
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)
// Days since 1899-12-30 00:00; the time of day is the fraction.
typedef double DATE;

typedef union tagCY {
  struct {
    ULONG Lo;
    LONG Hi;
  } s;
  LONGLONG int64;
} CY;

enum VARENUM {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_SAFEARRAY = 27,
  VT_CARRAY = 28,
  VT_USERDEFINED = 29,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_RECORD = 36,
  VT_VECTOR = 0x1000,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_RESERVED = 0x8000,
  VT_TYPEMASK = 0xfff,
};

struct tagVARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    CY cyVal;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
    LONG* plVal;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    struct tagVARIANT* pvarVal;
    PVOID byref;
    // The record form, which also gives the union its Windows size.
    struct {
      PVOID pvRecord;
      PVOID pRecInfo;
    } record_;
  };
};
typedef VARIANT VARIANTARG;
typedef VARIANT* LPVARIANT;
typedef VARIANT* LPVARIANTARG;
static_assert(sizeof(VARIANT) == 24 || sizeof(void*) != 8, "VARIANT is 24 bytes on 64-bit");

#define V_VT(X) ((X)->vt)
#define V_ISBYREF(X) (V_VT(X) & VT_BYREF)
#define V_I1(X) ((X)->cVal)
#define V_I2(X) ((X)->iVal)
#define V_I4(X) ((X)->lVal)
#define V_I8(X) ((X)->llVal)
#define V_UI1(X) ((X)->bVal)
#define V_UI2(X) ((X)->uiVal)
#define V_UI4(X) ((X)->ulVal)
#define V_UI8(X) ((X)->ullVal)
#define V_INT(X) ((X)->intVal)
#define V_UINT(X) ((X)->uintVal)
#define V_R4(X) ((X)->fltVal)
#define V_R8(X) ((X)->dblVal)
#define V_CY(X) ((X)->cyVal)
#define V_DATE(X) ((X)->date)
#define V_BOOL(X) ((X)->boolVal)
#define V_ERROR(X) ((X)->scode)
#define V_BSTR(X) ((X)->bstrVal)
#define V_UNKNOWN(X) ((X)->punkVal)
#define V_DISPATCH(X) ((X)->pdispVal)
#define V_BYREF(X) ((X)->byref)
#define V_I4REF(X) ((X)->plVal)
#define V_BSTRREF(X) ((X)->pbstrVal)
#define V_VARIANTREF(X) ((X)->pvarVal)

// Locale identifiers that VarDateFromStr understands.
#define LOCALE_USER_DEFAULT ((LCID)0x400)
#define LOCALE_SYSTEM_DEFAULT ((LCID)0x800)
#define LOCALE_NEUTRAL ((LCID)0x0)

extern "C" {

// ---- BSTR ------------------------------------------------------------------
// A new BSTR holding psz up to its terminator; null for a null psz or when
// out of memory. The caller frees it with SysFreeString.
PLATFORM_API BSTR SysAllocString(const OLECHAR* psz);
// A new BSTR of ui characters copied from strIn (zeros included), or left
// uninitialised (but terminated) when strIn is null; null when out of memory.
PLATFORM_API BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
// A new BSTR of len bytes copied from psz (uninitialised when psz is null),
// followed by a zero unit; null when out of memory.
PLATFORM_API BSTR SysAllocStringByteLen(LPCSTR psz, UINT len);
// Frees a BSTR from the functions above; null is accepted.
PLATFORM_API void SysFreeString(BSTR bstrString);
// The length in characters (SysStringByteLen / 2, rounded down); 0 for null.
PLATFORM_API UINT SysStringLen(BSTR pbstr);
// The length in bytes from the prefix; 0 for null.
PLATFORM_API UINT SysStringByteLen(BSTR bstr);

// ---- VARIANT ---------------------------------------------------------------
// Sets vt to VT_EMPTY (the value is left as it is, as on Windows).
PLATFORM_API void VariantInit(VARIANTARG* pvarg);
// Frees what the VARIANT owns (SysFreeString of a VT_BSTR, Release of a
// VT_UNKNOWN / VT_DISPATCH) and leaves it VT_EMPTY. A by-reference VARIANT
// owns nothing. DISP_E_BADVARTYPE (and nothing freed) for a type it does not
// know; differs: VT_ARRAY and VT_RECORD are not known here.
PLATFORM_API HRESULT VariantClear(VARIANTARG* pvarg);
// Clears *pvargDest, then makes it a copy of *pvargSrc: a BSTR is copied
// (zeros included; a null one becomes an empty one), an interface pointer is AddRef'ed, a
// by-reference VARIANT copies the reference. Copying onto itself is S_OK and changes nothing.
// E_OUTOFMEMORY when a string cannot be copied (the destination is then
// VT_EMPTY); DISP_E_BADVARTYPE for a type VariantClear does not know. The
// source is not changed, but is declared non-const as in the mingw-w64 SDK,
// so that code which builds here builds for Windows too.
PLATFORM_API HRESULT VariantCopy(VARIANTARG* pvargDest, VARIANTARG* pvargSrc);

// ---- Dates -----------------------------------------------------------------
// Parses a date and optional time into an OLE Automation date. Accepted:
// month/day/year ("3/2/2006", a two-digit year is 1950-2049), ISO
// year-month-day ("2006-03-02"), each optionally followed by a space (or a
// "T" after ISO) and a 24-hour time "H:M" or "H:M:S"; surrounding spaces are
// ignored. Differs from Windows: every locale reads month first, no month
// names, AM/PM or time-only text. DISP_E_TYPEMISMATCH for anything else,
// including dates that do not exist ("2/30/2006") or a time past 23:59:59;
// E_INVALIDARG for a null pointer. *pdateOut is 0 after a failure.
// strIn is not changed (non-const as in the mingw-w64 SDK).
PLATFORM_API HRESULT VarDateFromStr(OLECHAR* strIn, LCID lcid, ULONG dwFlags, DATE* pdateOut);

}  // extern "C"

#endif  // _WIN32
