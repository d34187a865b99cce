// Events, threads and critical sections on POSIX threads.
#include "platform/sync.h"

#include <pthread.h>
#include <setjmp.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "handle_table.h"
#include "platform/module.h"
#include "thread_exit.h"

namespace platform_internal {
namespace {

// Waits on cv until ready() or timeoutMs passed (INFINITE: no limit).
template <typename Ready>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD timeoutMs,
             Ready ready) {
  if (timeoutMs == INFINITE) {
    cv.wait(lock, ready);
    return true;
  }
  return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
}

class EventObject final : public KernelObject {
 public:
  EventObject(bool manualReset, bool signalled)
      : KernelObject(Kind::kEvent), manualReset_(manualReset), signalled_(signalled) {}

  void Set() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      signalled_ = true;
    }
    // Every waiter rechecks; for an auto-reset event the first one to see the
    // signal takes it.
    cv_.notify_all();
  }

  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
  }

  bool Waitable() const override { return true; }

  bool Wait(DWORD timeoutMs) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!WaitFor(cv_, lock, timeoutMs, [this] { return signalled_; })) return false;
    if (!manualReset_) signalled_ = false;
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  const bool manualReset_;
  bool signalled_;
};

// What a thread and its handle share; the thread keeps it alive after its
// handle was closed.
struct ThreadState {
  std::mutex mutex;
  std::condition_variable cv;
  DWORD id = 0;  // the thread's GetCurrentThreadId, once it runs
  bool ended = false;
  DWORD exitCode = STILL_ACTIVE;
};

struct ThreadStart {
  LPTHREAD_START_ROUTINE routine;
  LPVOID parameter;
  std::shared_ptr<ThreadState> state;
};

// Where ExitThreadFreeing leaves a thread that RunThread runs.
struct ThreadExit {
  jmp_buf point;
  HMODULE module = nullptr;
  DWORD code = 0;
};
thread_local ThreadExit* tExit = nullptr;

void* RunThread(void* argument) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
  {
    std::lock_guard<std::mutex> lock(start->state->mutex);
    start->state->id = GetCurrentThreadId();
  }
  start->state->cv.notify_all();
  ThreadExit exit;
  tExit = &exit;
  DWORD exitCode = 0;
  if (setjmp(exit.point) == 0) {
    exitCode = start->routine(start->parameter);
  } else {
    // Left through FreeLibraryAndExitThread: the routine's frames are
    // abandoned, and its module may go now.
    exitCode = exit.code;
    if (exit.module != nullptr) FreeLibrary(exit.module);
  }
  tExit = nullptr;
  {
    std::lock_guard<std::mutex> lock(start->state->mutex);
    start->state->ended = true;
    start->state->exitCode = exitCode;
  }
  start->state->cv.notify_all();
  return nullptr;
}

class ThreadObject final : public KernelObject {
 public:
  ThreadObject(pthread_t thread, std::shared_ptr<ThreadState> state)
      : KernelObject(Kind::kThread), thread_(thread), state_(std::move(state)) {}

  bool Waitable() const override { return true; }

  bool Wait(DWORD timeoutMs) override {
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (!WaitFor(state_->cv, lock, timeoutMs, [this] { return state_->ended; })) return false;
    // The thread has nothing left to do but exit: joining it here means a
    // successful wait sees it gone, as on Windows.
    JoinLocked();
    return true;
  }

  void OnClose() override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->ended) {
      JoinLocked();
    } else if (!released_) {
      pthread_detach(thread_);  // it runs on; ThreadState outlives the handle
      released_ = true;
    }
  }

  DWORD ExitCode() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->exitCode;
  }

 private:
  // REQUIRES: state_->mutex held and the thread ended.
  void JoinLocked() {
    if (released_) return;
    pthread_join(thread_, nullptr);
    released_ = true;
  }

  const pthread_t thread_;
  std::shared_ptr<ThreadState> state_;
  bool released_ = false;  // joined or detached; guarded by state_->mutex
};

template <typename T>
std::shared_ptr<T> LookUp(HANDLE handle, KernelObject::Kind kind) {
  std::shared_ptr<KernelObject> object = LookUpHandle(handle);
  if (object == nullptr || object->kind() != kind) return nullptr;
  return std::static_pointer_cast<T>(object);
}

pthread_mutex_t* MutexOf(LPCRITICAL_SECTION section) {
  static_assert(sizeof(pthread_mutex_t) <= sizeof(section->opaque_), "CRITICAL_SECTION too small");
  static_assert(alignof(pthread_mutex_t) <= alignof(CRITICAL_SECTION),
                "CRITICAL_SECTION alignment");
  return std::launder(reinterpret_cast<pthread_mutex_t*>(section->opaque_));
}

}  // namespace

void ExitThreadFreeing(HMODULE hModule, DWORD exitCode) {
  ThreadExit* exit = tExit;
  if (exit == nullptr) {
    if (hModule != nullptr) FreeLibrary(hModule);
    pthread_exit(nullptr);
  }
  exit->module = hModule;
  exit->code = exitCode;
  longjmp(exit->point, 1);
}

}  // namespace platform_internal

using platform_internal::EventObject;
using platform_internal::KernelObject;
using platform_internal::ThreadObject;

extern "C" HANDLE CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                               BOOL bInitialState, LPCSTR lpName) {
  if (lpName != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto event = std::make_shared<EventObject>(bManualReset != FALSE, bInitialState != FALSE);
  return platform_internal::OpenHandle(std::move(event));
}

// The event of an open handle, or null and ERROR_INVALID_HANDLE.
static std::shared_ptr<EventObject> EventOf(HANDLE hEvent) {
  auto event = platform_internal::LookUp<EventObject>(hEvent, KernelObject::Kind::kEvent);
  if (event == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return event;
}

extern "C" BOOL SetEvent(HANDLE hEvent) {
  auto event = EventOf(hEvent);
  if (event == nullptr) return FALSE;
  event->Set();
  return TRUE;
}

extern "C" BOOL ResetEvent(HANDLE hEvent) {
  auto event = EventOf(hEvent);
  if (event == nullptr) return FALSE;
  event->Reset();
  return TRUE;
}

extern "C" HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                               LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                               DWORD dwCreationFlags, LPDWORD lpThreadId) {
  if (lpStartAddress == nullptr || (dwCreationFlags & CREATE_SUSPENDED) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto state = std::make_shared<platform_internal::ThreadState>();
  auto* start = new platform_internal::ThreadStart{lpStartAddress, lpParameter, state};

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  if (dwStackSize != 0) {
    pthread_attr_setstacksize(&attributes, std::max<SIZE_T>(dwStackSize, PTHREAD_STACK_MIN));
  }
  pthread_t thread;
  int error = pthread_create(&thread, &attributes, platform_internal::RunThread, start);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    delete start;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (lpThreadId != nullptr) {  // only the new thread can read its id
    std::unique_lock<std::mutex> lock(state->mutex);
    state->cv.wait(lock, [&state] { return state->id != 0; });
    *lpThreadId = state->id;
  }
  return platform_internal::OpenHandle(std::make_shared<ThreadObject>(thread, std::move(state)));
}

extern "C" BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
  auto thread = platform_internal::LookUp<ThreadObject>(hThread, KernelObject::Kind::kThread);
  if (thread == nullptr || lpExitCode == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *lpExitCode = thread->ExitCode();
  return TRUE;
}

extern "C" DWORD GetCurrentThreadId(void) { return static_cast<DWORD>(gettid()); }

extern "C" void Sleep(DWORD dwMilliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

extern "C" void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(reinterpret_cast<pthread_mutex_t*>(lpCriticalSection->opaque_), &attributes);
  pthread_mutexattr_destroy(&attributes);
}

extern "C" void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  pthread_mutex_lock(platform_internal::MutexOf(lpCriticalSection));
}

extern "C" BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  return pthread_mutex_trylock(platform_internal::MutexOf(lpCriticalSection)) == 0 ? TRUE : FALSE;
}

extern "C" void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  pthread_mutex_unlock(platform_internal::MutexOf(lpCriticalSection));
}

extern "C" void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  pthread_mutex_destroy(platform_internal::MutexOf(lpCriticalSection));
}
