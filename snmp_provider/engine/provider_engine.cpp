// The provider engine: its start, its stop, and the worker that serves the
// request queue while requests are queued.
#include "engine/provider_engine.h"

#include <new>

#include "contract/dse_interfaces.h"
#include "engine/engine_core.h"
#include "platform/module.h"
#include "platform/no_throw_call.h"
#include "platform/sync.h"

namespace orvalink {

namespace {
std::atomic<int> liveCores{0};
}  // namespace

int LiveEngineCores() { return liveCores.load(); }

EngineCore::EngineCore() { ++liveCores; }

EngineCore::~EngineCore() {
  session.reset();
  schema.reset();
  queue = RequestQueue();
  if (hasLock) DeleteCriticalSection(&lock);
  --liveCores;
}

bool EngineCore::Push(const SnmpRequest& request) {
  CriticalSectionLock hold(&lock);
  return NoThrowCall([&] { queue.Push(request); });
}

std::optional<SnmpRequest> EngineCore::Pop() {
  CriticalSectionLock hold(&lock);
  return queue.Pop();
}

std::optional<SnmpRequest> EngineCore::TakeOrRetire() {
  CriticalSectionLock hold(&lock);
  std::optional<SnmpRequest> oldest = queue.Pop();
  if (oldest && oldest->operation != SnmpOperation::kStop) return oldest;
  serving = false;
  return std::nullopt;
}

void WorkerLoop(EngineCore& core) {
  while (std::optional<SnmpRequest> request = core.TakeOrRetire()) {
    SnmpContext context = core.Context();
    const SnmpCall call = request->Call();
    switch (request->operation) {
      case SnmpOperation::kWalk: SnmpWalk(context, call, request->lists); break;
      case SnmpOperation::kGet: SnmpGet(context, call, request->lists); break;
      case SnmpOperation::kSet: SnmpSet(context, call, request->lists); break;
      default: break;
    }
    if (request->completion != nullptr) request->completion->Complete(nullptr);
  }
}

namespace {

// What a worker starts with: its reference to the core, and to the module
// its code is in.
struct WorkerStart {
  std::shared_ptr<EngineCore> core;
  HMODULE module;
};

// The worker thread's entry. It lets go of the core when the queue is done
// and of the module as it ends (FreeLibraryAndExitThread, so no code of the
// module runs after the module's last reference is gone).
DWORD WINAPI WorkerMain(LPVOID parameter) {
  HMODULE module = nullptr;
  {
    std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(parameter));
    module = start->module;
    WorkerLoop(*start->core);
  }
  FreeLibraryAndExitThread(module, 0);
  return 0;
}

}  // namespace

ProviderEngine::ProviderEngine() noexcept = default;

ProviderEngine::~ProviderEngine() {
  // A worker still serving holds the core and the module: it is let go.
  if (worker_ != nullptr) CloseHandle(worker_);
  // The session, the schema and the queue go with the core (unless a worker
  // still holds it), then the tree with root_.
  core_.reset();
}

HRESULT ProviderEngine::Initialise(const char* mapDirectory) {
  EngineCore* core = new (std::nothrow) EngineCore;
  if (core == nullptr) return E_OUTOFMEMORY;
  if (!NoThrowCall([&] { core_.reset(core); })) return E_OUTOFMEMORY;  // reset deleted the core

  // One session for IPv6 that reaches IPv4 devices too; IPv4 alone where
  // the system has no IPv6.
  int status = 0;
  core_->session.reset(new (std::nothrow) snmp_client::Snmp(status, 0, true));
  if (core_->session && status != 0)
    core_->session.reset(new (std::nothrow) snmp_client::Snmp(status, 0, false));
  core_->lastStatus.store(status);
  if (!core_->session) return E_OUTOFMEMORY;

  core_->schema.reset(new (std::nothrow) SchemaTable());
  if (!core_->schema) return E_OUTOFMEMORY;
  if (!core_->schema->LoadSchema(mapDirectory != nullptr ? mapDirectory : "")) return E_FAIL;
  if (!BuildTree(*core_->schema, &root_)) return E_OUTOFMEMORY;

  InitializeCriticalSection(&core_->lock);
  core_->hasLock = true;
  accepting_.store(true);
  return S_OK;
}

void ProviderEngine::Shutdown() { accepting_.store(false); }

const SchemaTable* ProviderEngine::Schema() const { return core_ ? core_->schema.get() : nullptr; }

std::unique_ptr<DefinitionNode> ProviderEngine::FindDefinition(int32_t id) const {
  std::unique_ptr<DefinitionNode> copy;
  if (!orvalink::FindDefinition(root_, id, &copy)) return nullptr;
  return copy;
}

namespace {

// Without a session nothing is sent: the outcome of a failed exchange, and
// no exchanges.
bool NoSession(const std::shared_ptr<EngineCore>& core, SnmpOutcome* outcome,
               ExchangeTally* exchanges) {
  if (core && core->session) return false;
  if (outcome != nullptr) *outcome = SnmpOutcome::kTransportError;
  if (exchanges != nullptr) *exchanges = ExchangeTally();
  return true;
}

// An operation on several elements through the core's session; without one
// every read fails as a failed exchange does, with failedResult.
void ReadAll(const std::shared_ptr<EngineCore>& core,
             void (*all)(const SnmpContext&, std::span<SnmpRead>, ExchangeTally*),
             int32_t failedResult, std::span<SnmpRead> reads, ExchangeTally* total) {
  if (core && core->session) {
    all(core->Context(), reads, total);
    return;
  }
  if (total != nullptr) *total = ExchangeTally();
  for (SnmpRead& read : reads) {
    read.result = failedResult;
    read.outcome = SnmpOutcome::kTransportError;
    read.exchanges = ExchangeTally();
  }
}

}  // namespace

int32_t ProviderEngine::SnmpGet(const SnmpCall& call, ValueLists* lists, SnmpOutcome* outcome,
                                ExchangeTally* exchanges) {
  if (NoSession(core_, outcome, exchanges)) return 0;
  return orvalink::SnmpGet(core_->Context(), call, lists, outcome, exchanges);
}

void ProviderEngine::SnmpGetAll(std::span<SnmpRead> reads, ExchangeTally* total) {
  ReadAll(core_, orvalink::SnmpGetAll, 0, reads, total);
}

int32_t ProviderEngine::SnmpWalk(const SnmpCall& call, ValueLists* lists, SnmpOutcome* outcome,
                                 ExchangeTally* exchanges) {
  if (NoSession(core_, outcome, exchanges)) return 1;
  return orvalink::SnmpWalk(core_->Context(), call, lists, outcome, exchanges);
}

void ProviderEngine::SnmpWalkAll(std::span<SnmpRead> reads, ExchangeTally* total) {
  ReadAll(core_, orvalink::SnmpWalkAll, 1, reads, total);
}

int32_t ProviderEngine::SnmpSet(const SnmpCall& call, const ValueLists* lists, SnmpOutcome* outcome,
                                ExchangeTally* exchanges) {
  if (NoSession(core_, outcome, exchanges)) return 1;
  return orvalink::SnmpSet(core_->Context(), call, lists, outcome, exchanges);
}

int32_t ProviderEngine::LastSnmpStatus() const { return core_ ? core_->lastStatus.load() : 0; }

bool ProviderEngine::Enqueue(SnmpOperation operation, const SnmpCall& call, ValueLists* lists,
                             IDSECallback* completion) {
  if (!accepting_.load()) return false;
  SnmpRequest request;
  if (!MakeRequest(operation, call, lists, completion, &request)) return false;
  return core_->Push(request);
}

std::optional<SnmpRequest> ProviderEngine::Dequeue() {
  if (!accepting_.load()) return std::nullopt;
  return core_->Pop();
}

bool ProviderEngine::WakeWorker() {
  if (!core_ || !core_->hasLock) return false;
  CriticalSectionLock hold(&core_->lock);
  if (core_->serving || core_->queue.empty()) return true;
  // The worker's own reference to the module its code is in: the module
  // stays mapped until the worker has left it, whoever lets go of it first.
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCSTR>(&WorkerMain), &module)) {
    return false;
  }
  auto* start = new (std::nothrow) WorkerStart{core_, module};
  HANDLE thread =
      start != nullptr ? CreateThread(nullptr, 0, WorkerMain, start, 0, nullptr) : nullptr;
  if (thread == nullptr) {
    delete start;
    FreeLibrary(module);
    return false;
  }
  core_->serving = true;
  // The previous worker has retired (it may still be on its way out).
  if (worker_ != nullptr) CloseHandle(worker_);
  worker_ = thread;
  return true;
}

bool ProviderEngine::Running() const {
  return worker_ != nullptr && WaitForSingleObject(worker_, 0) == WAIT_TIMEOUT;
}

}  // namespace orvalink
