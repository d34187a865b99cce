// ChildProcess in the Windows build: the agent launcher runs the agent on
// the Linux side of Wine, for as long as this side holds the connection
// that asked for it; see child_process.h and agent_launcher.py for the
// exchange. Paths go across as Linux paths, translated by Wine's own
// wine_get_unix_file_name and wine_get_dos_file_name.
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, or windows.h brings in the old winsock.h.
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "agents/child_process.h"

namespace agents {

namespace {

constexpr SOCKET kNoConnection = INVALID_SOCKET;
// How long the launcher may take to answer a request, and an agent to end
// once asked to (the launcher kills it after five seconds).
constexpr auto kAnswerLimit = std::chrono::seconds(15);

// Wine's path translations, exported by its kernel32; null outside Wine.
using UnixNameFn = char*(CDECL*)(const WCHAR*);
using DosNameFn = WCHAR*(CDECL*)(const char*);

template <typename Fn>
Fn WineFunction(const char* name) {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (kernel == nullptr) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, name)));
}

std::basic_string<WCHAR> Widen(const std::string& text) {
  int size = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  if (size <= 0) return std::basic_string<WCHAR>();
  std::basic_string<WCHAR> wide(static_cast<size_t>(size), 0);
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), size);
  wide.resize(static_cast<size_t>(size - 1));
  return wide;
}

std::string Narrow(const WCHAR* wide) {
  int size = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string text(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide, -1, text.data(), size, nullptr, nullptr);
  text.resize(static_cast<size_t>(size - 1));
  return text;
}

// The Windows path of the Linux path |unixPath|; |unixPath| itself outside
// Wine.
std::string DosPath(const std::string& unixPath) {
  auto toDos = WineFunction<DosNameFn>("wine_get_dos_file_name");
  if (toDos == nullptr) return unixPath;
  WCHAR* dos = toDos(unixPath.c_str());
  if (dos == nullptr) return std::string();
  std::string path = Narrow(dos);
  HeapFree(GetProcessHeap(), 0, dos);
  return path;
}

struct Endpoint {
  uint16_t port = 0;
  std::string token;
  std::string error;  // why there is none
};

// The launcher's port and token, from the file ORVALINK_AGENT_LAUNCHER names.
Endpoint FindLauncher() {
  Endpoint endpoint;
  const char* file = std::getenv("ORVALINK_AGENT_LAUNCHER");
  if (file == nullptr || *file == '\0') {
    endpoint.error =
        "no agent launcher: ORVALINK_AGENT_LAUNCHER is not set (ctest starts the launcher for "
        "the Windows tests; by hand, run tests/agents/agent_launcher.py serve DIR and set it to "
        "DIR/endpoint)";
    return endpoint;
  }
  std::ifstream in(DosPath(file));
  int port = 0;
  if (!(in >> port >> endpoint.token) || port <= 0 || port > 65535) {
    endpoint.error = std::string("no agent launcher: cannot read its endpoint in ") + file;
    return endpoint;
  }
  endpoint.port = static_cast<uint16_t>(port);
  return endpoint;
}

bool StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

// A connection to the launcher with the token sent; kNoConnection, with
// *error, when there is none.
SOCKET Connect(std::string* error) {
  Endpoint endpoint = FindLauncher();
  if (endpoint.port == 0) {
    *error = endpoint.error;
    return kNoConnection;
  }
  if (!StartWinsock()) {
    *error = "no agent launcher: Winsock did not start";
    return kNoConnection;
  }
  SOCKET connection = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(endpoint.port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connection == INVALID_SOCKET ||
      connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (connection != INVALID_SOCKET) closesocket(connection);
    *error = "no agent launcher: nothing answers on 127.0.0.1:" + std::to_string(endpoint.port);
    return kNoConnection;
  }
  const std::string hello = "token " + endpoint.token + "\n";
  send(connection, hello.data(), static_cast<int>(hello.size()), 0);
  return connection;
}

bool SendAll(SOCKET connection, const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    int n = send(connection, text.data() + sent, static_cast<int>(text.size() - sent), 0);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

enum class Read { kLine, kEnd, kTimedOut };

// The next line the launcher sends, within |limit|, into *line: kEnd at the
// connection's end, kTimedOut when the limit passes first. Reads one byte at
// a time: the answers are a line or two.
Read ReadLine(SOCKET connection, std::chrono::milliseconds limit, std::string* line) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  line->clear();
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) return Read::kTimedOut;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(connection, &readable);
    timeval wait{static_cast<long>(left.count() / 1000000),
                 static_cast<long>(left.count() % 1000000)};
    const int ready = select(0, &readable, nullptr, nullptr, &wait);
    if (ready == 0) return Read::kTimedOut;
    char c = 0;
    if (ready < 0 || recv(connection, &c, 1, 0) != 1) return Read::kEnd;
    if (c == '\n') return Read::kLine;
    *line += c;
  }
}

// The launcher's answer line within kAnswerLimit; "" when none came.
std::string Answer(SOCKET connection) {
  std::string line;
  return ReadLine(connection, kAnswerLimit, &line) == Read::kLine ? line : std::string();
}

// The status of an "exited STATUS" line; -1 for any other line.
int ExitStatusOf(const std::string& line) {
  if (line.rfind("exited ", 0) != 0) return -1;
  return std::atoi(line.c_str() + 7);
}

// The launcher's one-line answer to |question| on a connection of its own;
// "" with *error when there is none.
std::string Ask(const std::string& question, std::string* error) {
  SOCKET connection = Connect(error);
  if (connection == kNoConnection) return std::string();
  std::string answer;
  if (SendAll(connection, question + "\n")) answer = Answer(connection);
  closesocket(connection);
  if (answer.empty()) *error = "no agent launcher: no answer to \"" + question + "\"";
  return answer;
}

bool HasLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool ChildProcess::Start(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& environment,
                         const std::string& logPath) {
  Stop();
  error_.clear();
  std::ostringstream request;
  request << "program " << argv.at(0) << "\n";
  bool lineBreak = HasLineBreak(argv[0]) || HasLineBreak(logPath);
  for (size_t i = 1; i < argv.size(); ++i) {
    request << "arg " << argv[i] << "\n";
    lineBreak = lineBreak || HasLineBreak(argv[i]);
  }
  for (const auto& [name, value] : environment) {
    request << "env " << name << "=" << value << "\n";
    lineBreak = lineBreak || HasLineBreak(name) || HasLineBreak(value);
  }
  request << "log " << logPath << "\nstart\n";
  if (lineBreak) {
    error_ = "cannot start " + argv[0] + ": an argument holds a line break";
    return false;
  }
  SOCKET connection = Connect(&error_);
  if (connection == kNoConnection) return false;
  const std::string answer =
      SendAll(connection, request.str()) ? Answer(connection) : std::string();
  if (!StartsWith(answer, "started ")) {
    closesocket(connection);
    error_ = "cannot start " + argv[0] + ": the agent launcher " +
             (answer.empty() ? std::string("did not answer") : "answered: " + answer);
    return false;
  }
  connection_ = static_cast<uintptr_t>(connection);
  exitStatus_ = -1;
  return true;
}

bool ChildProcess::Running() {
  if (connection_ == static_cast<uintptr_t>(kNoConnection)) return false;
  // The launcher sends nothing while the agent runs: anything readable is
  // its "exited" line or the connection's end.
  int status = 0;
  return !WaitForExit(std::chrono::milliseconds(0), &status);
}

bool ChildProcess::WaitForExit(std::chrono::milliseconds wait, int* status) {
  if (connection_ != static_cast<uintptr_t>(kNoConnection)) {
    const auto connection = static_cast<SOCKET>(connection_);
    std::string line;
    if (ReadLine(connection, wait, &line) == Read::kTimedOut) return false;
    // "exited STATUS", or the launcher's end: either way the agent is gone.
    closesocket(connection);
    connection_ = static_cast<uintptr_t>(kNoConnection);
    exitStatus_ = ExitStatusOf(line);
    if (exitStatus_ < 0) exitStatus_ = 255;
  }
  *status = exitStatus_;
  return exitStatus_ >= 0;
}

void ChildProcess::Stop() {
  if (connection_ == static_cast<uintptr_t>(kNoConnection)) return;
  const auto connection = static_cast<SOCKET>(connection_);
  // The launcher answers "exited" once the agent has gone.
  if (SendAll(connection, "stop\n")) exitStatus_ = ExitStatusOf(Answer(connection));
  closesocket(connection);
  connection_ = static_cast<uintptr_t>(kNoConnection);
}

std::string AgentPath(const std::string& path) {
  auto toUnix = WineFunction<UnixNameFn>("wine_get_unix_file_name");
  if (toUnix == nullptr) return std::string();
  char* unixPath = toUnix(Widen(path).c_str());
  if (unixPath == nullptr) return std::string();
  std::string result = unixPath;
  HeapFree(GetProcessHeap(), 0, unixPath);
  return result;
}

std::string LocalPath(const std::string& linuxPath) { return DosPath(linuxPath); }

bool AgentsRunAsRoot() {
  std::string error;
  return Ask("user", &error) == "root";
}

bool OpenToAgents(const std::string& path) {
  const std::string agentPath = AgentPath(path);
  std::string error;
  return !agentPath.empty() && !HasLineBreak(agentPath) &&
         Ask("share " + agentPath, &error) == "shared";
}

std::string WhyAgentCannotRun(const std::string& program, const std::string& package) {
  std::string error;
  const std::string answer = Ask("find " + program, &error);
  if (StartsWith(answer, "found ")) return std::string();
  if (answer.empty()) return error;
  return program + " is not installed on the Linux side of Wine (Debian package " + package + ")";
}

}  // namespace agents
