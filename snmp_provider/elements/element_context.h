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
#pragma once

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

}  // namespace orvalink
