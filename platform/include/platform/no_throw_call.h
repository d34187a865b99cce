// NoThrowCall, our own: runs a piece of code that allocates and turns running
// out of memory into a false answer, so that no std::bad_alloc leaves a
// noexcept function or crosses the COM surface. The caller maps false to its
// own answer (false, null, E_OUTOFMEMORY). Header only, the same on both
// platforms; any thread.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

// Calls f(). False when it threw std::bad_alloc; otherwise what f returned
// when that is a bool, and true when f returns nothing. Any other exception
// is not caught (and ends the process, as it would have in a noexcept
// caller).
template <typename F>
bool NoThrowCall(F&& f) noexcept {
  using Result = std::invoke_result_t<F&&>;
  static_assert(std::is_void_v<Result> || std::is_same_v<Result, bool>,
                "NoThrowCall runs code that returns nothing or a bool");
  try {
    if constexpr (std::is_void_v<Result>) {
      std::forward<F>(f)();
      return true;
    } else {
      return std::forward<F>(f)();
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
}
