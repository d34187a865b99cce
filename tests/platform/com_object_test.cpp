// ComObject, the one IUnknown of every COM class: its QueryInterface table,
// its lifetimes and their counts, the pass-on hooks of a composite, and
// HandOut; then ComPtr's reference handling on top of it.
#include "platform/com_object.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/com.h"
#include "platform/com_ptr.h"

namespace {

using platform::ComObject;
using platform::ComPtr;
using platform::DeclaredObject;
using platform::Exposes;
using platform::HeapObject;
using platform::Implements;

void* const kJunk = reinterpret_cast<void*>(static_cast<uintptr_t>(0xdeadbeef));

const IID kIidFirst = {
    0x5A0C1E01, 0x2B3D, 0x4C5E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0x01}};
const IID kIidFirstBase = {
    0x5A0C1E02, 0x2B3D, 0x4C5E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0x02}};
const IID kIidSecond = {
    0x5A0C1E03, 0x2B3D, 0x4C5E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0x03}};
const IID kIidHidden = {
    0x5A0C1E04, 0x2B3D, 0x4C5E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0x04}};
const IID kIidUnlisted = {
    0x5A0C1E05, 0x2B3D, 0x4C5E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0x05}};
const IID kIidRefusedWithJunk = {
    0x5A0C1E06, 0x2B3D, 0x4C5E, {0x8F, 0x90, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0x06}};

struct IFirst : IUnknown {
  virtual int STDMETHODCALLTYPE First() = 0;
};
struct ISecond : IUnknown {
  virtual int STDMETHODCALLTYPE Second() = 0;
};
struct IHidden : IUnknown {
  virtual int STDMETHODCALLTYPE Hidden() = 0;
};

// Counts the live objects of the classes that use it.
struct Tally : HeapObject {
  static inline LONG live = 0;
  static void Created() noexcept { ++live; }
  static void Destroyed() noexcept { --live; }
};

// Two interfaces handed out (the first also for its base's identifier), one
// implemented only, and an answer of its own for kIidUnlisted.
class Sample final : public ComObject<Tally, Exposes<IFirst, kIidFirst, kIidFirstBase>,
                                      Exposes<ISecond, kIidSecond>, Implements<IHidden>> {
 public:
  int STDMETHODCALLTYPE First() override { return 1; }
  int STDMETHODCALLTYPE Second() override { return 2; }
  int STDMETHODCALLTYPE Hidden() override { return 3; }

 private:
  HRESULT QueryUnlisted(REFIID riid, void** ppv) noexcept override {
    if (IsEqualIID(riid, kIidUnlisted)) {
      *ppv = static_cast<IHidden*>(this);  // no reference, as a private answer may
      return S_OK;
    }
    if (IsEqualIID(riid, kIidRefusedWithJunk)) {
      *ppv = kJunk;
      return E_ACCESSDENIED;
    }
    return E_NOINTERFACE;
  }
};

class Declared final : public ComObject<DeclaredObject, Exposes<IFirst, kIidFirst>> {
 public:
  int STDMETHODCALLTYPE First() override { return 1; }
};

TEST(ComObject, QueryInterfaceAnswersFromItsTable) {
  auto* object = new Sample;
  object->AddRef();
  void* first = static_cast<IFirst*>(object);
  void* second = static_cast<ISecond*>(object);
  ASSERT_NE(first, second);
  struct Case {
    const IID* iid;
    HRESULT hr;
    void* out;
    LONG added;  // references the answer added
  };
  const Case cases[] = {
      {&IID_IUnknown, S_OK, first, 1},
      {&kIidFirst, S_OK, first, 1},
      {&kIidFirstBase, S_OK, first, 1},
      {&kIidSecond, S_OK, second, 1},
      {&kIidHidden, E_NOINTERFACE, nullptr, 0},                 // implemented, never handed out
      {&IID_IClassFactory, E_NOINTERFACE, nullptr, 0},          // not implemented
      {&kIidUnlisted, S_OK, static_cast<IHidden*>(object), 0},  // QueryUnlisted's own answer
      {&kIidRefusedWithJunk, E_ACCESSDENIED, nullptr, 0},       // its junk is not kept
  };
  // Asked through either handed-out interface, the answers are the same.
  for (IUnknown* asked : {static_cast<IUnknown*>(static_cast<IFirst*>(object)),
                          static_cast<IUnknown*>(static_cast<ISecond*>(object))}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
      void* out = kJunk;
      const LONG before = object->references();
      EXPECT_EQ(asked->QueryInterface(*c.iid, &out), c.hr);
      EXPECT_EQ(out, c.out);
      EXPECT_EQ(object->references(), before + c.added);
      for (LONG i = 0; i < c.added; ++i) object->Release();
    }
    EXPECT_EQ(asked->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  }
  EXPECT_EQ(object->Release(), 0u);
}

TEST(ComObject, HeapObjectsCountWhileTheyLiveAndGoAtTheLastRelease) {
  ASSERT_EQ(Tally::live, 0);
  auto* object = new Sample;
  EXPECT_EQ(Tally::live, 1);
  EXPECT_EQ(object->references(), 0);
  EXPECT_EQ(object->AddRef(), 1u);
  EXPECT_EQ(object->AddRef(), 2u);
  EXPECT_EQ(object->Release(), 1u);
  EXPECT_EQ(Tally::live, 1);
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(Tally::live, 0);
}

// Counts the live objects in the count it was given, as a module counts in
// a context of its own.
struct CountedIn : HeapObject {
  explicit CountedIn(LONG* counter) : count(counter) {}
  LONG* count;
  void Created() const noexcept { ++*count; }
  void Destroyed() const noexcept { --*count; }
};

class Counted final : public ComObject<CountedIn, Exposes<IFirst, kIidFirst>> {
 public:
  explicit Counted(LONG* count) : ComObject(CountedIn(count)) {}
  int STDMETHODCALLTYPE First() override { return 1; }
};

TEST(ComObject, EachObjectCountsInTheCountItsPolicyNames) {
  LONG one = 0, other = 0;
  auto first = ComPtr<IFirst>::Retain(new Counted(&one));
  auto second = ComPtr<IFirst>::Retain(new Counted(&one));
  auto third = ComPtr<IFirst>::Retain(new Counted(&other));
  EXPECT_EQ(one, 2);
  EXPECT_EQ(other, 1);
  first.reset();
  third.reset();
  EXPECT_EQ(one, 1);
  EXPECT_EQ(other, 0);
  second.reset();
  EXPECT_EQ(one, 0);
}

// The count and the over-release mark are read while other threads change
// them (the tsan preset runs this): the count never shows a reference that
// was not taken, nor one below zero for a refused Release.
TEST(ComObject, CountsStayExactWhileThreadsShareTheObject) {
  Declared object;
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  std::atomic<bool> done = false;
  std::atomic<LONG> lowest = 0;
  std::atomic<LONG> highest = 0;
  std::thread reader([&] {
    while (!done.load()) {
      const LONG count = object.references();
      if (count < lowest.load()) lowest.store(count);
      if (count > highest.load()) highest.store(count);
      (void)object.overReleased();
    }
  });
  std::vector<std::thread> users;
  for (int t = 0; t < kThreads; ++t) {
    users.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        object.AddRef();
        object.Release();
        if (t == 0 && i % 64 == 0) object.Release();  // one too many now and then
      }
    });
  }
  for (std::thread& user : users) user.join();
  done.store(true);
  reader.join();
  EXPECT_EQ(object.references(), 0);
  EXPECT_GE(lowest.load(), 0);
  EXPECT_LE(highest.load(), kThreads);
  EXPECT_TRUE(object.overReleased());
}

TEST(ComObject, DeclaredObjectsOutliveTheirCountAndRefuseAnExtraRelease) {
  Declared object;
  EXPECT_EQ(object.AddRef(), 1u);
  EXPECT_EQ(object.Release(), 0u);
  EXPECT_FALSE(object.overReleased());
  EXPECT_EQ(object.Release(), 0u);  // nothing outstanding
  EXPECT_TRUE(object.overReleased());
  EXPECT_EQ(object.references(), 0);
  EXPECT_EQ(object.First(), 1);  // still alive
}

// A composite that passes its counting on to the child it owns, so that the
// child's count is its own references plus those on the group.
class Group final : public ComObject<Tally, Exposes<IFirst, kIidFirst>> {
 public:
  explicit Group(Sample* child) : child_(child) {}
  int STDMETHODCALLTYPE First() override { return 1; }
  LONG lastLeft = -1;  // the count Release left last

 private:
  void OnAddRef() noexcept override { child_->AddRef(); }
  void OnRelease(LONG left) noexcept override {
    lastLeft = left;
    child_->Release();
  }
  Sample* child_;
};

TEST(ComObject, PassOnHooksFollowEveryCountChange) {
  auto* child = new Sample;
  auto* group = new Group(child);
  ASSERT_EQ(Tally::live, 2);
  ComPtr<IFirst> held = ComPtr<IFirst>::Retain(group);
  EXPECT_EQ(child->references(), 1);
  ComPtr<ISecond> childHeld = ComPtr<ISecond>::Retain(child);
  ComPtr<IUnknown> second;
  ASSERT_EQ(held->QueryInterface(IID_IUnknown, second.put_void()), S_OK);
  EXPECT_EQ(group->references(), 2);
  EXPECT_EQ(child->references(), 3);
  second.reset();
  EXPECT_EQ(group->lastLeft, 1);
  held.reset();  // the group goes, and takes back what it passed on
  EXPECT_EQ(Tally::live, 1);
  EXPECT_EQ(child->references(), 1);
  childHeld.reset();
  EXPECT_EQ(Tally::live, 0);
}

TEST(ComObject, HandOutLeavesTheCallerTheOnlyReferenceOrDestroysTheObject) {
  ASSERT_EQ(Tally::live, 0);
  void* out = kJunk;
  ASSERT_EQ(platform::HandOut(new Sample, kIidSecond, &out), S_OK);
  auto* second = static_cast<ISecond*>(out);
  EXPECT_EQ(second->Second(), 2);
  EXPECT_EQ(Tally::live, 1);
  EXPECT_EQ(second->Release(), 0u);
  EXPECT_EQ(Tally::live, 0);

  out = kJunk;
  EXPECT_EQ(platform::HandOut(new Sample, kIidHidden, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(platform::HandOut(new Sample, kIidFirst, nullptr), E_POINTER);
  EXPECT_EQ(Tally::live, 0);

  out = kJunk;
  EXPECT_EQ(platform::HandOut(static_cast<Sample*>(nullptr), kIidFirst, &out), E_OUTOFMEMORY);
  EXPECT_EQ(out, nullptr);
}

TEST(ComPtr, HoldsExactlyOneReference) {
  Declared object;
  {
    auto held = ComPtr<IFirst>::Retain(&object);
    EXPECT_EQ(object.references(), 1);
    ComPtr<IFirst> moved(std::move(held));
    EXPECT_EQ(held.get(), nullptr);
    EXPECT_EQ(object.references(), 1);
    ComPtr<IFirst> copy = moved.Copy();
    EXPECT_EQ(object.references(), 2);
    copy = std::move(moved);  // releases copy's own reference first
    EXPECT_EQ(object.references(), 1);
  }
  EXPECT_EQ(object.references(), 0);
  EXPECT_FALSE(object.overReleased());
}

TEST(ComPtr, AdoptDetachAndPutDoNotLeak) {
  Declared object;
  object.AddRef();
  {
    auto adopted = ComPtr<IFirst>::Adopt(&object);
    EXPECT_EQ(object.references(), 1);
    IFirst* raw = adopted.detach();
    EXPECT_EQ(object.references(), 1);
    adopted.attach(raw);
    adopted.attach(ComPtr<IFirst>::Retain(&object).detach());  // same pointer again
    EXPECT_EQ(object.references(), 1);
    // put() for an out parameter gives up what is held before the callee writes.
    ComPtr<IUnknown> out = ComPtr<IUnknown>::Retain(&object);
    EXPECT_EQ(object.references(), 2);
    EXPECT_EQ(object.QueryInterface(IID_IUnknown, out.put_void()), S_OK);
    EXPECT_EQ(object.references(), 2);
    EXPECT_EQ(object.QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out.put())), S_OK);
    EXPECT_EQ(object.references(), 2);
  }
  // Taking a ComPtr's address gives up nothing: that is put() alone.
  static_assert(std::is_same_v<decltype(&std::declval<ComPtr<IUnknown>&>()), ComPtr<IUnknown>*>);
  EXPECT_EQ(object.references(), 0);
  EXPECT_FALSE(object.overReleased());
}

TEST(ComPtr, AsQueriesAndLeavesEmptyOnFailure) {
  Declared object;
  {
    auto unknown = ComPtr<IUnknown>::Retain(&object);
    ComPtr<IFirst> first = unknown.As<IFirst>(kIidFirst);
    EXPECT_EQ(first.get(), &object);
    EXPECT_EQ(object.references(), 2);

    // A refused query empties the target, giving back what it held.
    ComPtr<IFirst> stale = first.Copy();
    EXPECT_EQ(object.references(), 3);
    EXPECT_EQ(unknown.As(kIidSecond, stale), E_NOINTERFACE);
    EXPECT_FALSE(stale);

    EXPECT_EQ(unknown.As(IID_IUnknown, unknown), S_OK);  // into itself
    EXPECT_EQ(unknown.get(), static_cast<IUnknown*>(&object));
    EXPECT_EQ(object.references(), 2);
    EXPECT_EQ(ComPtr<IUnknown>().As<IUnknown>(IID_IUnknown).get(), nullptr);
  }
  EXPECT_EQ(object.references(), 0);
}

}  // namespace
