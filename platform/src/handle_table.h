// The kernel objects behind the stand-in's HANDLEs (events, threads, event
// sources) and the table that says which handles are open. A waiter holds a
// shared_ptr to the object, so closing a handle never frees an object that
// another thread is using. Internal to libplatform.
#pragma once

#include <memory>

#include "platform/com.h"

namespace platform_internal {

class KernelObject {
 public:
  enum class Kind { kEvent, kThread, kEventSource };

  explicit KernelObject(Kind kind) : kind_(kind) {}
  virtual ~KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;

  Kind kind() const { return kind_; }

  // Waits until signalled or timeoutMs passed (INFINITE: no limit); true
  // when signalled. Only events and threads are waitable.
  virtual bool Wait(DWORD timeoutMs) { return false; }
  virtual bool Waitable() const { return false; }
  // Called once when the handle is closed.
  virtual void OnClose() {}

 private:
  Kind kind_;
};

// Enters the object into the table and returns its new handle.
HANDLE OpenHandle(std::shared_ptr<KernelObject> object);
// The object of an open handle, or null.
std::shared_ptr<KernelObject> LookUpHandle(HANDLE handle);
// Removes the handle from the table and returns its object, or null when the
// handle is not open.
std::shared_ptr<KernelObject> TakeHandle(HANDLE handle);

}  // namespace platform_internal
