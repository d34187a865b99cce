// The host's recording IDSECallback; see host/completion_callback.h.
#include "host/completion_callback.h"

#include "platform/sync.h"

namespace host {

HRESULT STDMETHODCALLTYPE CompletionCallback::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDSECallback)) {
    return E_NOINTERFACE;
  }
  *ppv = static_cast<IDSECallback*>(this);
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE CompletionCallback::AddRef() {
  return static_cast<ULONG>(InterlockedIncrement(&references_));
}

ULONG STDMETHODCALLTYPE CompletionCallback::Release() {
  if (references_ <= 0) {
    overReleased_ = true;
    return 0;
  }
  return static_cast<ULONG>(InterlockedDecrement(&references_));
}

HRESULT STDMETHODCALLTYPE CompletionCallback::Complete(IDSE_ELEMENT* pCompletingObject) {
  completed_.push_back(pCompletingObject);
  if (handler_) handler_(pCompletingObject);
  return S_OK;
}

}  // namespace host
