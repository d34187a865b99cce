// CompletionCallback: the host's IDSECallback. It records every Complete call
// (the element it names, in call order) and can run a handler inside the
// call, where the host may read the element's value.
//
// The object belongs to whoever declares it (usually on the stack), not to
// its COM references (a platform::DeclaredObject): a reference count of zero
// does not destroy it. Its reference count is kept and checked instead, so a
// test can see that the module gave back every reference it took
// (references() == 0) and never released one it did not hold
// (overReleased()). The owner must outlive every use of the pointer. Used on
// the host's apartment thread.
#pragma once

#include <functional>
#include <vector>

#include "contract/dse_interfaces.h"
#include "platform/com_object.h"

namespace host {

// QueryInterface answers IUnknown and IDSECallback.
class CompletionCallback final
    : public platform::ComObject<platform::DeclaredObject,
                                 platform::Exposes<IDSECallback, IID_IDSECallback>> {
 public:
  using Handler = std::function<void(IDSE_ELEMENT* completed)>;

  CompletionCallback() = default;
  explicit CompletionCallback(Handler handler) : handler_(std::move(handler)) {}
  CompletionCallback(const CompletionCallback&) = delete;
  CompletionCallback& operator=(const CompletionCallback&) = delete;

  // IDSECallback: records the element (which carries no reference) and runs
  // the handler, if any; S_OK.
  HRESULT STDMETHODCALLTYPE Complete(IDSE_ELEMENT* pCompletingObject) override;

  // Complete calls so far.
  size_t count() const { return completed_.size(); }
  // The element of each Complete call, in order. The pointers are not
  // owned and may be dangling once the elements are gone; compare them only.
  const std::vector<IDSE_ELEMENT*>& completed() const { return completed_; }
  // The element of the latest call; null when there was none.
  IDSE_ELEMENT* last() const { return completed_.empty() ? nullptr : completed_.back(); }
  // Forgets the calls recorded (not the reference count).
  void Clear() { completed_.clear(); }

 private:
  Handler handler_;
  std::vector<IDSE_ELEMENT*> completed_;
};

}  // namespace host
