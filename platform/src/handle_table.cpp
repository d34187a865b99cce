// The table of open HANDLEs.
#include "handle_table.h"

#include <mutex>
#include <unordered_map>

#include "platform/sync.h"

namespace platform_internal {
namespace {

// Maps open handles to shared objects under one mutex. OpenHandle adds an entry, LookUpHandle
// copies its shared_ptr and TakeHandle moves it out. CloseHandle and WaitForSingleObject call the
// object's own methods after the mutex is released, holding their own reference.
struct Table {
  std::mutex mutex;
  std::unordered_map<HANDLE, std::shared_ptr<KernelObject>> objects;
};

// Never destroyed: threads may close handles while the process exits.
Table& TheTable() {
  static Table* table = new Table;
  return *table;
}

}  // namespace

HANDLE OpenHandle(std::shared_ptr<KernelObject> object) {
  // The object's address is unique while it lives, so it serves as the handle.
  HANDLE handle = object.get();
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  // The handle was read before this move, which leaves object empty.
  table.objects.emplace(handle, std::move(object));
  return handle;
}

std::shared_ptr<KernelObject> LookUpHandle(HANDLE handle) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.objects.find(handle);
  return it == table.objects.end() ? nullptr : it->second;
}

// Finding and erasing happen under one lock, so of several threads closing the same handle one
// gets the object and the others null.
std::shared_ptr<KernelObject> TakeHandle(HANDLE handle) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.objects.find(handle);
  if (it == table.objects.end()) return nullptr;
  std::shared_ptr<KernelObject> object = std::move(it->second);
  table.objects.erase(it);
  return object;
}

}  // namespace platform_internal

extern "C" BOOL CloseHandle(HANDLE hObject) {
  using platform_internal::KernelObject;
  std::shared_ptr<KernelObject> object = platform_internal::LookUpHandle(hObject);
  // Event sources are refused here and stay open; DeregisterEventSource closes them.
  if (object == nullptr || object->kind() == KernelObject::Kind::kEventSource) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  object = platform_internal::TakeHandle(hObject);
  if (object == nullptr) {  // closed by another thread meanwhile
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  object->OnClose();
  return TRUE;
}

extern "C" DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  std::shared_ptr<platform_internal::KernelObject> object =
      platform_internal::LookUpHandle(hHandle);
  if (object == nullptr || !object->Waitable()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  // Waiting under the table's mutex would block other threads' handle calls until the wait ended.
  return object->Wait(dwMilliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}
