// The registry of resources built into modules by platform_embed_resource
// (see platform/module.h). Only the sources that function generates call it.
#pragma once

#ifndef _WIN32

#include "platform/com.h"

extern "C" {

// Registers size bytes at data as resource (type, name) of the module that
// contains the address `anchor`. type and name are strings or
// MAKEINTRESOURCEA numbers; strings are copied, data must stay valid until
// PlatformUnregisterResource(anchor).
PLATFORM_API void PlatformRegisterResource(const void* anchor, const char* type, const char* name,
                                           const void* data, DWORD size);
// Forgets every resource registered with this anchor.
PLATFORM_API void PlatformUnregisterResource(const void* anchor);

}  // extern "C"

#endif  // !_WIN32
