// RunProgram on Windows: CreateProcessW with the program's streams on files;
// see run_program.h. Wine gives a child no pseudo-terminal, so a run asked
// for one fails (the tests that need one ask HasTerminals first).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "paths/path_text.h"
#include "run_program.h"

namespace cli_test {

namespace {

using orvalink::WideText;

// arg quoted for a command line as CommandLineToArgvW and the C runtime
// split it: in quotes when it holds a blank, a tab or a quote (or is
// empty), with each quote and the backslashes before it (and before the
// closing quote) escaped.
std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

bool SameName(std::wstring_view a, const std::wstring& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](wchar_t x, wchar_t y) { return std::towupper(x) == std::towupper(y); });
}

// This process's environment block, less unset and with set (names compare
// without regard to case, as Windows has them).
std::wstring ChildEnvironment(const std::vector<std::string>& unset,
                              const std::map<std::string, std::string>& set) {
  std::vector<std::wstring> dropped;
  for (const std::string& name : unset) dropped.push_back(WideText(name));
  for (const auto& [name, value] : set) dropped.push_back(WideText(name));
  std::wstring block;
  if (LPWCH current = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = current; *entry != L'\0'; entry += wcslen(entry) + 1) {
      std::wstring_view text(entry);
      // "=C:=C:\..." entries keep each drive's folder: the name is "=C:".
      const size_t equals = text.find(L'=', 1);
      std::wstring_view name = text.substr(0, equals);
      if (std::any_of(dropped.begin(), dropped.end(),
                      [&](const std::wstring& d) { return SameName(name, d); })) {
        continue;
      }
      block.append(text);
      block += L'\0';
    }
    FreeEnvironmentStringsW(current);
  }
  for (const auto& [name, value] : set) {
    block += WideText(name) + L"=" + WideText(value);
    block += L'\0';
  }
  block += L'\0';
  return block;
}

// A handle of path for the child to write to (or read from), or
// INVALID_HANDLE_VALUE.
HANDLE InheritableFile(const std::wstring& path, bool write) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

CliRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& unset,
                  const std::map<std::string, std::string>& set, const std::string& outPath,
                  const std::string& errPath, Terminal on, int limitMilliseconds) {
  CliRun run;
  if (on != Terminal::kNone) {
    ADD_FAILURE() << "no pseudo-terminal for a child under Wine; check HasTerminals() first";
    return run;
  }
  std::wstring commandLine = Quoted(WideText(program));
  for (const std::string& arg : args) commandLine += L" " + Quoted(WideText(arg));
  std::wstring environment = ChildEnvironment(unset, set);

  HANDLE in = InheritableFile(L"NUL", false);
  HANDLE out = InheritableFile(WideText(outPath), true);
  HANDLE err = InheritableFile(WideText(errPath), true);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const bool started =
      in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
      CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                     CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup, &process);
  for (HANDLE handle : {in, out, err}) {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  if (!started) {
    ADD_FAILURE() << "cannot start " << program << " (error " << GetLastError() << ")";
    return run;
  }
  CloseHandle(process.hThread);
  if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(limitMilliseconds)) !=
      WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
    ADD_FAILURE() << program << " did not end within " << limitMilliseconds << " ms";
  } else {
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) run.exit = static_cast<int>(code);
  }
  CloseHandle(process.hProcess);
  return run;
}

}  // namespace cli_test
