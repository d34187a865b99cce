// The community a scalar element starts with, for reads and writes alike,
// until a settings parent gives it one.
//
// It is a setting, "harbor" unless the environment variable
// ORVALINK_DEFAULT_COMMUNITY names another; it is read once, on first use,
// and a value that is empty or does not fit a community field (63 bytes) is
// ignored. Safe to call from any thread.
#pragma once

#include <cstddef>

namespace orvalink {

inline constexpr char kBuiltInDefaultCommunity[] = "harbor";
inline constexpr char kDefaultCommunityVariable[] = "ORVALINK_DEFAULT_COMMUNITY";

// Zero-terminated, at most 63 bytes, valid for the life of the process.
const char* DefaultCommunity() noexcept;

}  // namespace orvalink
