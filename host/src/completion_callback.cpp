// The host's recording IDSECallback; see host/completion_callback.h.
#include "host/completion_callback.h"

namespace host {

HRESULT STDMETHODCALLTYPE CompletionCallback::Complete(IDSE_ELEMENT* pCompletingObject) {
  completed_.push_back(pCompletingObject);
  if (handler_) handler_(pCompletingObject);
  return S_OK;
}

}  // namespace host
