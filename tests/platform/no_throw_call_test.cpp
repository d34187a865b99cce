// NoThrowCall: out of memory becomes false, any other outcome is the code's.
#include "platform/no_throw_call.h"

#include <gtest/gtest.h>

#include <new>

namespace {

TEST(NoThrowCall, AnswersWhatTheCodeDidOrFalseWhenMemoryRanOut) {
  int runs = 0;
  EXPECT_TRUE(NoThrowCall([&] { ++runs; }));
  EXPECT_TRUE(NoThrowCall([&] { return ++runs > 0; }));
  EXPECT_FALSE(NoThrowCall([&] { return ++runs < 0; }));  // a false of the code's own
  EXPECT_FALSE(NoThrowCall([&] {
    ++runs;
    throw std::bad_alloc();
  }));
  EXPECT_FALSE(
      NoThrowCall([]() -> bool { throw std::bad_array_new_length(); }));  // a bad_alloc too
  EXPECT_EQ(runs, 4);
}

}  // namespace
