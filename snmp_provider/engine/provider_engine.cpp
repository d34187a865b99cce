// The provider engine: its start, its stop, and the worker that serves the
// request queue.
#include "engine/provider_engine.h"

#include <new>

#include "contract/dse_interfaces.h"
#include "engine/engine_core.h"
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
  FreeSync();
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

bool EngineCore::QueueEmpty() {
  CriticalSectionLock hold(&lock);
  return queue.empty();
}

void EngineCore::FreeSync() {
  if (wakeEvent != nullptr) {
    CloseHandle(wakeEvent);
    wakeEvent = nullptr;
  }
  if (hasLock) {
    DeleteCriticalSection(&lock);
    hasLock = false;
  }
}

void WorkerLoop(EngineCore& core) {
  bool running = true;
  while (running) {
    if (core.QueueEmpty()) WaitForSingleObject(core.wakeEvent, INFINITE);
    ResetEvent(core.wakeEvent);
    std::optional<SnmpRequest> request = core.Pop();
    if (!request) continue;
    SnmpContext context = core.Context();
    const SnmpCall call = request->Call();
    switch (request->operation) {
      case SnmpOperation::kWalk:
        SnmpWalk(context, call, request->lists);
        break;
      case SnmpOperation::kGet:
        SnmpGet(context, call, request->lists);
        break;
      case SnmpOperation::kSet:
        SnmpSet(context, call, request->lists);
        break;
      case SnmpOperation::kStop:
        running = false;
        break;
      default:
        break;
    }
    if (request->operation != SnmpOperation::kStop && request->completion != nullptr) {
      request->completion->Complete(nullptr);
    }
  }
}

namespace {

// The worker thread's entry: it owns one reference to the core for as long
// as it runs.
DWORD WINAPI WorkerMain(LPVOID parameter) {
  std::shared_ptr<EngineCore> core(std::move(*static_cast<std::shared_ptr<EngineCore>*>(parameter)));
  delete static_cast<std::shared_ptr<EngineCore>*>(parameter);
  SetEvent(core->started);
  WorkerLoop(*core);
  return 0;
}

}  // namespace

ProviderEngine::ProviderEngine() noexcept = default;

ProviderEngine::~ProviderEngine() {
  // A worker that outlived Shutdown is let go; it holds the core.
  if (worker_ != nullptr) CloseHandle(worker_);
  // The session, the schema and the queue go with the core (unless a worker
  // that outlived Shutdown still holds it), then the tree with root_.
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
  if (core_->session && status != 0) core_->session.reset(new (std::nothrow) snmp_client::Snmp(status, 0, false));
  core_->lastStatus.store(status);
  if (!core_->session) return E_OUTOFMEMORY;

  core_->schema.reset(new (std::nothrow) SchemaTable());
  if (!core_->schema) return E_OUTOFMEMORY;
  if (!core_->schema->LoadSchema(mapDirectory != nullptr ? mapDirectory : "")) return E_FAIL;
  if (!BuildTree(*core_->schema, &root_)) return E_OUTOFMEMORY;

  core_->wakeEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (core_->wakeEvent == nullptr) return E_FAIL;
  InitializeCriticalSection(&core_->lock);
  core_->hasLock = true;

  auto* reference = new (std::nothrow) std::shared_ptr<EngineCore>(core_);
  if (reference == nullptr) return E_OUTOFMEMORY;
  core_->started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (core_->started == nullptr) {
    delete reference;
    return E_FAIL;
  }
  worker_ = CreateThread(nullptr, 0, WorkerMain, reference, 0, nullptr);
  if (worker_ != nullptr) {
    // Returns only once the worker runs. On Windows a new thread begins only
    // when it gets the loader lock, which an unloading module holds while
    // Shutdown waits: a worker not yet begun would outlast that wait and
    // then begin in the unmapped module.
    WaitForSingleObject(core_->started, INFINITE);
  }
  CloseHandle(core_->started);
  core_->started = nullptr;
  if (worker_ == nullptr) {
    delete reference;
    return E_FAIL;
  }
  return S_OK;
}

bool ProviderEngine::Shutdown() {
  if (worker_ == nullptr) return true;
  if (!stopQueued_) {
    stopQueued_ = Enqueue(SnmpOperation::kStop, SnmpCall{}, nullptr, nullptr);
    WakeWorker();
  }
  // The worker lets go of the core when it ends; if it is still busy when
  // the wait ends, the event and the lock stay for it and go with the core.
  if (WaitForSingleObject(worker_, kShutdownWaitMilliseconds) != WAIT_OBJECT_0) {
    return false;
  }
  core_->FreeSync();
  CloseHandle(worker_);
  worker_ = nullptr;
  return true;
}

const SchemaTable* ProviderEngine::Schema() const {
  return core_ ? core_->schema.get() : nullptr;
}

std::unique_ptr<DefinitionNode> ProviderEngine::FindDefinition(int32_t id) const {
  std::unique_ptr<DefinitionNode> copy;
  if (!orvalink::FindDefinition(root_, id, &copy)) return nullptr;
  return copy;
}

namespace {

bool NoSession(const std::shared_ptr<EngineCore>& core, SnmpOutcome* outcome) {
  if (core && core->session) return false;
  if (outcome != nullptr) *outcome = SnmpOutcome::kTransportError;
  return true;
}

}  // namespace

int32_t ProviderEngine::SnmpGet(const SnmpCall& call, ValueLists* lists, SnmpOutcome* outcome) {
  if (NoSession(core_, outcome)) return 0;
  return orvalink::SnmpGet(core_->Context(), call, lists, outcome);
}

int32_t ProviderEngine::SnmpWalk(const SnmpCall& call, ValueLists* lists, SnmpOutcome* outcome) {
  if (NoSession(core_, outcome)) return 1;
  return orvalink::SnmpWalk(core_->Context(), call, lists, outcome);
}

int32_t ProviderEngine::SnmpSet(const SnmpCall& call, const ValueLists* lists,
                                SnmpOutcome* outcome) {
  if (NoSession(core_, outcome)) return 1;
  return orvalink::SnmpSet(core_->Context(), call, lists, outcome);
}

int32_t ProviderEngine::LastSnmpStatus() const { return core_ ? core_->lastStatus.load() : 0; }

bool ProviderEngine::Enqueue(SnmpOperation operation, const SnmpCall& call, ValueLists* lists,
                             IDSECallback* completion) {
  if (worker_ == nullptr || !core_->hasLock) return false;
  SnmpRequest request;
  if (!MakeRequest(operation, call, lists, completion, &request)) return false;
  return core_->Push(request);
}

std::optional<SnmpRequest> ProviderEngine::Dequeue() {
  if (worker_ == nullptr || !core_->hasLock) return std::nullopt;
  return core_->Pop();
}

void ProviderEngine::WakeWorker() {
  if (core_ && core_->wakeEvent != nullptr) SetEvent(core_->wakeEvent);
}

}  // namespace orvalink
