// How FreeLibraryAndExitThread ends a thread of CreateThread's: back in the
// stand-in's thread routine, past every frame of the thread's own function,
// none of which is returned into (its module may be unmapped by then), as
// ExitThread leaves them. Internal to libplatform.
#pragma once

#include "platform/com.h"

namespace platform_internal {

// Frees hModule (FreeLibrary; none when null) and ends the calling thread
// with exitCode, without running the destructors of its frames. A thread
// that CreateThread did not start is ended by pthread_exit after the free.
[[noreturn]] void ExitThreadFreeing(HMODULE hModule, DWORD exitCode);

}  // namespace platform_internal
