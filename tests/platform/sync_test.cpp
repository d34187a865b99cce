// Events, thread handles, critical sections and interlocked counts.
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Lives on the test's stack while the thread uses it through a pointer, so a test must wait for
// the thread or for done before it returns.
struct Handoff {
  HANDLE go;
  HANDLE done;
  std::atomic<int> steps{0};
};

// Counts the step before it signals done, so whoever wakes on done already reads steps as 1. The
// exit code 42 lets a test tell a finished thread from one that is STILL_ACTIVE.
DWORD WINAPI WaitThenSignal(LPVOID parameter) {
  auto* h = static_cast<Handoff*>(parameter);
  WaitForSingleObject(h->go, INFINITE);
  h->steps.fetch_add(1);
  SetEvent(h->done);
  return 42;
}

// The parameter is the number itself, not a pointer: 7 passed in comes back as exit code 7.
DWORD WINAPI ReturnAtOnce(LPVOID parameter) {
  return static_cast<DWORD>(reinterpret_cast<uintptr_t>(parameter));
}

TEST(Event, WaitTimesOutThenSucceeds) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  // A timeout of 0 only polls; 50 makes the call really block and then give up.
  EXPECT_EQ(WaitForSingleObject(event, 50), WAIT_TIMEOUT);
  ASSERT_TRUE(SetEvent(event));
  // Manual reset: it stays signalled for every wait until reset.
  EXPECT_EQ(WaitForSingleObject(event, 50), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(ResetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(CloseHandle(event));
}

TEST(Event, AutoResetReleasesOneWait) {
  HANDLE event = CreateEventA(nullptr, FALSE, TRUE, nullptr);  // initially signalled
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  SetEvent(event);
  SetEvent(event);  // signals do not add up
  // The two signals left the event set just once, so this wait returns at once and uses it up, and
  // the next one times out.
  EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 10), WAIT_TIMEOUT);
  CloseHandle(event);
}

TEST(Thread, HandleIsWaitableBeforeAndAfterTheThreadEnds) {
  Handoff h;
  h.go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  h.done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, WaitThenSignal, &h, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());

  // The thread cannot end before go is set, so this times out however the threads are scheduled.
  EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));

  SetEvent(h.go);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(h.steps.load(), 1);
  // Still valid, still signalled, long after the end.
  Sleep(20);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_TRUE(CloseHandle(thread));
  CloseHandle(h.go);
  CloseHandle(h.done);
}

TEST(Thread, WaitedOnlyAfterItEnded) {
  HANDLE thread =
      CreateThread(nullptr, 64 * 1024, ReturnAtOnce, reinterpret_cast<LPVOID>(7), 0, nullptr);
  ASSERT_NE(thread, nullptr);
  // Gives the thread time to end before the first wait on it. Should it be slower, the wait below
  // still allows it a second.
  Sleep(50);
  EXPECT_EQ(WaitForSingleObject(thread, 1000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_TRUE(CloseHandle(thread));
}

TEST(Thread, ClosingTheHandleOfARunningThreadLetsItRun) {
  Handoff h;
  h.go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  h.done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, WaitThenSignal, &h, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(CloseHandle(thread));
  SetEvent(h.go);
  // With the thread's handle closed, done is the only sign that it ran on. The limit turns a lost
  // thread into a failure instead of a hang.
  EXPECT_EQ(WaitForSingleObject(h.done, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(h.steps.load(), 1);
  CloseHandle(h.go);
  CloseHandle(h.done);
}

#ifndef _WIN32
// Windows may answer a stale handle in other ways; the stand-in checks its table.
TEST(Handle, UnknownHandlesFail) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(CloseHandle(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
  // Read straight after the failed wait, before another call can replace the last error.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CloseHandle(event));
  EXPECT_FALSE(SetEvent(event));
  EXPECT_FALSE(CloseHandle(nullptr));
}
#endif

// Two counters for two means of exclusion: total is a plain long that relies on the lock, while
// count is changed outside it by interlocked calls.
struct Shared {
  CRITICAL_SECTION lock;
  long total = 0;  // guarded by lock
  LONG volatile count = 0;
};

DWORD WINAPI AddMany(LPVOID parameter) {
  auto* s = static_cast<Shared*>(parameter);
  for (int i = 0; i < 10000; ++i) {
    EnterCriticalSection(&s->lock);
    EnterCriticalSection(&s->lock);  // recursive, as on Windows
    ++s->total;
    // The first leave only undoes the inner entry; other threads stay out until the second.
    LeaveCriticalSection(&s->lock);
    LeaveCriticalSection(&s->lock);
    InterlockedIncrement(&s->count);
  }
  return 0;
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
  Shared s;
  InitializeCriticalSection(&s.lock);
  HANDLE threads[4];
  for (HANDLE& t : threads) t = CreateThread(nullptr, 0, AddMany, &s, 0, nullptr);
  // Every thread must have ended before the counts are read without the lock and the section is
  // deleted. Four threads of 10000 rounds give 40000; a lost update would leave less.
  for (HANDLE t : threads) {
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    CloseHandle(t);
  }
  EXPECT_EQ(s.total, 40000);
  EXPECT_EQ(s.count, 40000);
  // The interlocked calls return the new value, not the old one.
  EXPECT_EQ(InterlockedDecrement(&s.count), 39999);
  EXPECT_EQ(InterlockedIncrement(&s.count), 40000);
  DeleteCriticalSection(&s.lock);
}

// Exit code 1 means it got in, 0 that the section was held. It leaves only what it entered.
DWORD WINAPI TryEnterOnce(LPVOID parameter) {
  auto* lock = static_cast<CRITICAL_SECTION*>(parameter);
  if (!TryEnterCriticalSection(lock)) return 0;
  LeaveCriticalSection(lock);
  return 1;
}

// Whether a thread other than the caller can enter *lock now.
bool OtherThreadCanEnter(CRITICAL_SECTION* lock) {
  // A new thread has to ask, since the owner's own attempt would succeed by recursion. Waiting for
  // it to end makes its exit code final, and by then it has left the section again.
  HANDLE thread = CreateThread(nullptr, 0, TryEnterOnce, lock, 0, nullptr);
  EXPECT_NE(thread, nullptr);
  // EXPECT_NE does not stop the function, so a null handle has to be turned away here.
  if (thread == nullptr) return false;
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD entered = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &entered));
  CloseHandle(thread);
  return entered == 1;
}

TEST(CriticalSection, LockHoldsTheSectionForItsScope) {
  CRITICAL_SECTION lock;
  InitializeCriticalSection(&lock);
  {
    CriticalSectionLock hold(&lock);
    EXPECT_FALSE(OtherThreadCanEnter(&lock));
    {
      CriticalSectionLock again(&lock);  // the owner enters again
    }
    EXPECT_FALSE(OtherThreadCanEnter(&lock));  // the inner guard left once only
  }
  EXPECT_TRUE(OtherThreadCanEnter(&lock));
  DeleteCriticalSection(&lock);
}

}  // namespace
