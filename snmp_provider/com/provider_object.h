// ProviderObject: the object of class DSE_Provider, the host's way into the
// schema. It holds no state of its own: every GetSchema builds a new,
// independent element tree on the engine's definition tree and hands out
// the iterator of its top composite, which keeps the tree alive on its own
// (the provider object may go first).
//
// Counts among the module's live objects from construction to destruction.
// Host's apartment thread only; the reference count is interlocked.
#pragma once

#include "contract/dse_interfaces.h"
#include "elements/element_context.h"
#include "platform/com_object.h"

namespace orvalink {

// QueryInterface answers IUnknown and IDSE_EP.
class ProviderObject final
    : public platform::ComObject<CountedInContext, platform::Exposes<IDSE_EP, IID_IDSE_EP>> {
 public:
  // Reference count 0; CreateInstance's QueryInterface makes it 1.
  ProviderObject() noexcept;

  // *ppSchema receives the iterator over a new element tree built on the
  // engine's root, with one reference: the tree lives until it is released.
  // E_POINTER for null (nothing built); E_FAIL with *ppSchema null when the
  // engine holds no schema (its start failed); E_OUTOFMEMORY with
  // *ppSchema null when the top composite cannot be allocated.
  HRESULT STDMETHODCALLTYPE GetSchema(IDSE_EP_ITERATOR** ppSchema) override;
};

}  // namespace orvalink
