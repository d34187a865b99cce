// ElementContext: what the element objects need of the module that builds
// them: the engine they read and write through, and the count of live
// objects that decides whether the module may be unloaded.
//
// The module owns one for as long as it is loaded (com/module_state.h) and
// hands it to every element it builds (GetSchema, the standalone element);
// each element keeps the reference and passes it on to the elements it
// builds, so the context must outlive them all. The module sets the engine
// at attach and clears it at detach; elements read it at each use and do
// without (nothing is sent) while it is null. Tests and benchmarks that build
// elements without the module make their own context. The engine is set and
// read on the host's thread; the count changes with interlocked operations
// and is read without a lock.
//
// CountedInContext is the lifetime every COM object of the module is built
// with (platform::ComObject): deleted at its last Release and counted in the
// context's live objects from construction to destruction.
#pragma once

#include "platform/com_object.h"
#include "platform/sync.h"

namespace orvalink {

class ProviderEngine;

struct ElementContext {
  // Not owned; null when there is none.
  ProviderEngine* engine = nullptr;
  // The objects counted in this context that are alive now.
  LONG volatile liveObjects = 0;

  void ObjectCreated() noexcept { InterlockedIncrement(&liveObjects); }
  void ObjectDestroyed() noexcept { InterlockedDecrement(&liveObjects); }
};

// The lifetime policy of the module's COM objects; the context must outlive
// the object.
struct CountedInContext : platform::HeapObject {
  explicit CountedInContext(ElementContext& counted) noexcept : context(&counted) {}
  void Created() const noexcept { context->ObjectCreated(); }
  void Destroyed() const noexcept { context->ObjectDestroyed(); }

  ElementContext* context;
};

}  // namespace orvalink
