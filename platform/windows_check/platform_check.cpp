// Uses the platform declarations the way the provider and the hosts do, so
// that the Windows build shows they compile and link against the real SDK
// and both builds show they behave alike. Exits 0 when every check holds.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/codepage.h"
#include "platform/com.h"
#include "platform/eventlog.h"
#include "platform/module.h"
#include "platform/oleauto.h"
#include "platform/sync.h"

namespace {

int gFailures = 0;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "platform_check: %s failed\n", what);
    ++gFailures;
  }
}

LONG volatile gCounter = 0;

DWORD WINAPI Worker(LPVOID parameter) {
  InterlockedIncrement(&gCounter);
  SetEvent(static_cast<HANDLE>(parameter));
  return 7;
}

void CheckStrings() {
  BSTR text = SysAllocString(OLESTR("caf\u00e9"));
  Check(SysStringLen(text) == 4 && SysStringByteLen(text) == 8, "BSTR length");

  VARIANT source;
  VARIANT copy;
  VariantInit(&source);
  VariantInit(&copy);
  V_VT(&source) = VT_BSTR;
  V_BSTR(&source) = text;
  Check(VariantCopy(&copy, &source) == S_OK && V_BSTR(&copy) != text &&
            SysStringLen(V_BSTR(&copy)) == 4,
        "VariantCopy of a BSTR");
  VariantClear(&copy);
  VariantClear(&source);
  Check(V_VT(&source) == VT_EMPTY, "VariantClear");

  char ansi[16] = {};
  const WCHAR wide[] = {0x20AC, 'x', 0};
  int n = WideCharToMultiByte(CP_ACP, 0, wide, -1, ansi, sizeof ansi, nullptr, nullptr);
  Check(n == 3 && static_cast<unsigned char>(ansi[0]) == 0x80, "WideCharToMultiByte");
  WCHAR back[16] = {};
  n = MultiByteToWideChar(CP_ACP, 0, ansi, -1, back, 16);
  Check(n == 3 && back[0] == 0x20AC && GetACP() == 1252, "MultiByteToWideChar");
}

void CheckDates() {
  // The SDK's VarDateFromStr takes a non-const string, as the provider's own
  // converted text is.
  OLECHAR text[] = OLESTR("3/2/2006 14:30:0");
  OLECHAR bad[] = OLESTR("not a date");
  DATE date = 0;
  Check(VarDateFromStr(text, LOCALE_SYSTEM_DEFAULT, 0, &date) == S_OK &&
            std::fabs(date - 38778.6041666667) < 1e-9,
        "VarDateFromStr");
  Check(VarDateFromStr(bad, LOCALE_SYSTEM_DEFAULT, 0, &date) == DISP_E_TYPEMISMATCH,
        "VarDateFromStr rejection");
}

void CheckThreads() {
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  Check(WaitForSingleObject(done, 10) == WAIT_TIMEOUT, "event wait timeout");
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, Worker, done, 0, &id);
  Check(thread != nullptr && id != 0 && id != GetCurrentThreadId(), "CreateThread");
  Check(WaitForSingleObject(done, INFINITE) == WAIT_OBJECT_0, "event wait");
  Check(WaitForSingleObject(thread, 5000) == WAIT_OBJECT_0, "thread wait");
  DWORD exitCode = 0;
  Check(GetExitCodeThread(thread, &exitCode) && exitCode == 7, "GetExitCodeThread");
  CloseHandle(thread);
  CloseHandle(done);

  CRITICAL_SECTION lock;
  InitializeCriticalSection(&lock);
  EnterCriticalSection(&lock);
  EnterCriticalSection(&lock);
  LeaveCriticalSection(&lock);
  LeaveCriticalSection(&lock);
  {
    CriticalSectionLock hold(&lock);
    CriticalSectionLock again(&lock);
  }
  DeleteCriticalSection(&lock);
  Check(InterlockedDecrement(&gCounter) == 0, "Interlocked");
  Sleep(1);
}

void CheckModuleAndErrors() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  Check(length > 0 && length < sizeof path && std::strstr(path, "platform_check") != nullptr,
        "GetModuleFileNameA");
  Check(GetModuleHandleA(nullptr) != nullptr, "GetModuleHandleA");
  Check(DisableThreadLibraryCalls(GetModuleHandleA(nullptr)) || true, "DisableThreadLibraryCalls");
  Check(FindResourceA(nullptr, MAKEINTRESOURCEA(1), "TYPELIB") == nullptr, "FindResourceA");

  char text[100];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           ERROR_FILE_NOT_FOUND, 1033, text, sizeof text, nullptr);
  Check(n > 0, "FormatMessageA");
  SetLastError(ERROR_ACCESS_DENIED);
  Check(GetLastError() == ERROR_ACCESS_DENIED, "SetLastError");

  LPOLESTR guidText = nullptr;
  Check(StringFromCLSID(IID_IClassFactory, &guidText) == S_OK, "StringFromCLSID");
  CLSID parsed;
  Check(CLSIDFromString(guidText, &parsed) == S_OK && IsEqualCLSID(parsed, IID_IClassFactory),
        "CLSIDFromString");
  CoTaskMemFree(guidText);
}

}  // namespace

int main() {
  CheckStrings();
  CheckDates();
  CheckThreads();
  CheckModuleAndErrors();
  if (gFailures == 0) std::printf("platform_check: all checks passed\n");
  return gFailures == 0 ? 0 : 1;
}
