// EngineCore: what the engine shares with its worker thread. The engine and
// a worker serving the queue each hold a reference; the last one to let go
// frees the session, the schema, the queue and the lock, so a worker still
// busy when the engine goes never finds them freed. Internal to the engine.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/request_queue.h"
#include "platform/sync.h"
#include "schema/schema_table.h"
#include "snmp/snmp_operations.h"
#include "snmp_client/snmp.h"

namespace orvalink {

struct EngineCore {
  EngineCore();
  // Frees in the engine's order: the session, the schema, the queue; then
  // the event and the lock if they still exist.
  ~EngineCore();
  EngineCore(const EngineCore&) = delete;
  EngineCore& operator=(const EngineCore&) = delete;

  SnmpContext Context() { return SnmpContext{session.get(), &lastStatus, schema.get()}; }

  // Under the lock. REQUIRES: hasLock. Push is false when memory runs out.
  bool Push(const SnmpRequest& request);
  std::optional<SnmpRequest> Pop();
  // The oldest request for the worker; when the queue is empty, or the
  // request is the stop request, the worker is no longer serving (serving
  // false) and must end: nullopt.
  std::optional<SnmpRequest> TakeOrRetire();

  std::atomic<int32_t> lastStatus{0};
  std::unique_ptr<snmp_client::Snmp> session;
  std::unique_ptr<SchemaTable> schema;
  RequestQueue queue;
  CRITICAL_SECTION lock;
  bool hasLock = false;
  // A worker thread serves the queue; under the lock.
  bool serving = false;
};

// Cores alive in the process: the engine's, and one a worker still holds
// after its engine is gone. For tests that check a worker let go.
int LiveEngineCores();

// The worker thread's body: serves the queue in arrival order until it is
// empty or the stop request comes, telling the completion of every other
// request.
void WorkerLoop(EngineCore& core);

}  // namespace orvalink
