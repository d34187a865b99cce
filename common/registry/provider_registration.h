// Registration of the provider's two classes, DSE_Provider and
// DSE_SNMPElement, with their ProgIDs and descriptions: all that the
// module's DllRegisterServer and DllUnregisterServer do.
#pragma once

#include "platform/com.h"
#include "platform/module.h"

// Writes the keys of both classes with module's full path as their server
// (see class_registration.h). S_OK, or SELFREG_E_CLASS when a key could not
// be written; every key is tried.
HRESULT RegisterServer(HMODULE module);

// Removes the keys of both classes. S_OK when they are gone or were absent,
// SELFREG_E_CLASS when a key could not be removed; every key is tried.
HRESULT UnregisterServer();
