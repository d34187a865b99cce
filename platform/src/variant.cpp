// VARIANT: initialisation, clearing and copying of the types we exchange.
#include "platform/oleauto.h"

namespace {

// Whether VariantClear and VariantCopy know a VARIANT of this plain type.
bool IsKnownValueType(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_DECIMAL:  // laid over the whole VARIANT; copied with it
      return true;
    default: return false;
  }
}

// The same for any type, by-reference forms included.
bool IsKnownType(VARTYPE vt) {
  if ((vt & VT_BYREF) == 0) return IsKnownValueType(vt);
  VARTYPE base = static_cast<VARTYPE>(vt & ~VT_BYREF);
  return base == VT_VARIANT || (base != VT_EMPTY && base != VT_NULL && IsKnownValueType(base));
}

}  // namespace

extern "C" void VariantInit(VARIANTARG* pvarg) {
  if (pvarg != nullptr) pvarg->vt = VT_EMPTY;
}

extern "C" HRESULT VariantClear(VARIANTARG* pvarg) {
  if (pvarg == nullptr) return E_INVALIDARG;
  if (!IsKnownType(pvarg->vt)) return DISP_E_BADVARTYPE;
  switch (pvarg->vt) {
    case VT_BSTR: SysFreeString(pvarg->bstrVal); break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      // pdispVal shares the storage of punkVal, and IDispatch is an IUnknown.
      if (pvarg->punkVal != nullptr) pvarg->punkVal->Release();
      break;
    default: break;
  }
  pvarg->vt = VT_EMPTY;
  return S_OK;
}

extern "C" HRESULT VariantCopy(VARIANTARG* pvargDest, VARIANTARG* pvargSrc) {
  if (pvargDest == nullptr || pvargSrc == nullptr) return E_INVALIDARG;
  if (pvargDest == pvargSrc) return S_OK;
  if (!IsKnownType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  HRESULT hr = VariantClear(pvargDest);
  if (FAILED(hr)) return hr;

  VARIANT copy = *pvargSrc;
  if (copy.vt == VT_BSTR) {
    copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(pvargSrc->bstrVal),
                                         SysStringByteLen(pvargSrc->bstrVal));
    if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;  // the destination stays VT_EMPTY
  } else if ((copy.vt == VT_UNKNOWN || copy.vt == VT_DISPATCH) && copy.punkVal != nullptr) {
    copy.punkVal->AddRef();
  }
  *pvargDest = copy;
  return S_OK;
}
