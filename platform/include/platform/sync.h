// Threads and synchronisation: event and thread HANDLEs, waits with a
// timeout, critical sections and interlocked arithmetic.
//
// A HANDLE from CreateEventA or CreateThread is valid until CloseHandle,
// whatever the event or thread does meanwhile; a thread handle becomes
// signalled when the thread's function returns. Closing the handle of a
// running thread detaches it. Every function may be called from any thread.
// CriticalSectionLock, our own, holds a critical section for one scope on
// both platforms. On Windows this header includes <windows.h>.
#pragma once

#include "platform/com.h"

#ifndef _WIN32

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define STILL_ACTIVE 0x00000103u
#define CREATE_SUSPENDED 0x00000004u

// Accepted and ignored: the stand-in has no security descriptors.
typedef struct _SECURITY_ATTRIBUTES SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);

// A recursive lock, as on Windows: the owner may enter again and leaves as
// often as it entered. Opaque; the layout differs from Windows (nothing
// outside the process sees it).
typedef struct _RTL_CRITICAL_SECTION {
  alignas(16) unsigned char opaque_[64];
} CRITICAL_SECTION;
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

extern "C" {

// A new event, manual-reset (stays signalled until ResetEvent) or
// auto-reset (one waiter's successful wait resets it). Null on failure.
// Differs: lpName must be null (named events are not shared between
// processes); a name gives null and ERROR_INVALID_PARAMETER.
PLATFORM_API HANDLE CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                                 BOOL bInitialState, LPCSTR lpName);
PLATFORM_API BOOL SetEvent(HANDLE hEvent);
PLATFORM_API BOOL ResetEvent(HANDLE hEvent);

// Starts lpStartAddress(lpParameter) on a new thread and returns its handle
// (null on failure); *lpThreadId, when given, receives its id. dwStackSize 0
// means the default. Differs: CREATE_SUSPENDED is refused
// (ERROR_INVALID_PARAMETER).
PLATFORM_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                                 LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                                 DWORD dwCreationFlags, LPDWORD lpThreadId);
// The thread's return value once it ended, STILL_ACTIVE before.
PLATFORM_API BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
PLATFORM_API DWORD GetCurrentThreadId(void);

// Waits until the event or thread is signalled or dwMilliseconds passed
// (INFINITE: no limit; 0: just test). WAIT_OBJECT_0, WAIT_TIMEOUT, or
// WAIT_FAILED with ERROR_INVALID_HANDLE for a handle that is not an event or
// thread handle of this process.
PLATFORM_API DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// Closes an event or thread handle (a running thread goes on, detached).
// The handle must not be used afterwards, nor be waited on by another thread
// while it is closed. FALSE and ERROR_INVALID_HANDLE for a null handle or
// INVALID_HANDLE_VALUE.
PLATFORM_API BOOL CloseHandle(HANDLE hObject);
PLATFORM_API void Sleep(DWORD dwMilliseconds);

PLATFORM_API void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
PLATFORM_API void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
PLATFORM_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
PLATFORM_API void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
PLATFORM_API void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

}  // extern "C"

#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

// Atomic (sequentially consistent) operations. Increment and Decrement
// return the new value, the others the previous one.
inline LONG InterlockedIncrement(LONG volatile* addend) {
  return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(LONG volatile* addend) {
  return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(LONG volatile* addend, LONG value) {
  return __atomic_fetch_add(addend, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                              __ATOMIC_SEQ_CST);
  return comparand;
}

#endif  // !_WIN32

// Holds a critical section for the life of the guard: enters it when built
// (waiting for another owner to leave) and leaves it when destroyed, on
// every path out of the scope. Not copyable.
// REQUIRES: *section is initialised and outlives the guard.
class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(LPCRITICAL_SECTION section) noexcept : section_(section) {
    EnterCriticalSection(section_);
  }
  ~CriticalSectionLock() { LeaveCriticalSection(section_); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  LPCRITICAL_SECTION section_;
};
