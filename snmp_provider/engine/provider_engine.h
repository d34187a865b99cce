// ProviderEngine: the one module-wide object that everything the element
// objects share hangs from: the SNMP session, the schema read from the map
// files, the definition tree built from it, and the request queue with the
// worker thread that serves it.
//
// The module constructs it at attach (members only), runs Initialise with
// its own folder on the first request for the provider's class object (the
// engine knows no module: it is given the folder), and calls Shutdown at
// detach before destroying it. Initialise, Shutdown and the accessors run on
// the host's thread; the SNMP operations run on whichever thread calls them
// (the host's, or the worker for a queued request). The schema and the tree
// do not change after Initialise.
//
// The worker runs only while requests are queued: WakeWorker starts it, and
// it ends once the queue is empty. It holds a reference to the core (the
// session, the schema, the queue and the lock) and to the module its code
// is in, and lets go of the module as it ends (FreeLibraryAndExitThread).
// So nothing it uses is freed or unmapped under it, an idle engine has no
// thread, and no unload ever waits for one: the module is unmapped by its
// last reference, which a busy worker may hold.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "engine/request_queue.h"
#include "platform/com.h"
#include "schema/definition_tree.h"
#include "schema/schema_table.h"
#include "snmp/snmp_call.h"
#include "snmp/snmp_operations.h"
#include "snmp/snmp_outcome.h"
#include "snmp/value_list.h"

namespace orvalink {

struct EngineCore;

class ProviderEngine {
 public:
  // Members only: no file, session, lock or thread is made.
  ProviderEngine() noexcept;
  // Destroys the session, the schema, any requests still queued, then the
  // tree. A worker still serving the queue keeps what it uses and frees it
  // itself once it is done.
  ~ProviderEngine();
  ProviderEngine(const ProviderEngine&) = delete;
  ProviderEngine& operator=(const ProviderEngine&) = delete;

  // Starts the engine with the map files of mapDirectory (the module passes
  // its own folder; null is taken as the empty text): creates the SNMP
  // session (its construction status becomes the last SNMP status and is not
  // examined), loads the five map files, builds the tree and creates the
  // lock; from then on the engine takes requests. No thread is started. S_OK;
  // E_OUTOFMEMORY when the session cannot be allocated (nothing else is
  // made); E_FAIL when a map file is missing or holds an invalid line (the
  // session and the definitions read so far stay; no tree or lock, and no
  // request is taken). REQUIRES: called at most once.
  HRESULT Initialise(const char* mapDirectory);

  // Stops taking requests: Enqueue and Dequeue fail from then on. It never
  // waits (the module calls it at detach, under the loader lock): a worker
  // still serving goes on until the requests queued before are served, then
  // ends and lets go of the core and the module.
  void Shutdown();

  // The root of the definition tree; it carries no definition until the
  // tree was built (a failed or missing Initialise).
  const DefinitionNode& Root() const { return root_; }
  // The schema table, or null before Initialise.
  const SchemaTable* Schema() const;
  // A copy of the node bearing id, with its subtree (caller owns it); null
  // when the tree was not built or no node bears id.
  std::unique_ptr<DefinitionNode> FindDefinition(int32_t id) const;

  // The SNMP operations (snmp/snmp_operations.h) through the engine's
  // session, from any thread. Without a session (no Initialise, or one that
  // ran out of memory) they send nothing, report kTransportError and return
  // what a failed exchange returns (0 for a get, 1 otherwise).
  int32_t SnmpGet(const SnmpCall& call, ValueLists* lists, SnmpOutcome* outcome = nullptr,
                  ExchangeTally* exchanges = nullptr);
  void SnmpGetAll(std::span<SnmpRead> reads, ExchangeTally* total = nullptr);
  int32_t SnmpWalk(const SnmpCall& call, ValueLists* lists, SnmpOutcome* outcome = nullptr,
                   ExchangeTally* exchanges = nullptr);
  void SnmpWalkAll(std::span<SnmpRead> reads, ExchangeTally* total = nullptr);
  int32_t SnmpSet(const SnmpCall& call, const ValueLists* lists, SnmpOutcome* outcome = nullptr,
                  ExchangeTally* exchanges = nullptr);
  // The status of the latest library call: the session's construction, then
  // every get and get-next.
  int32_t LastSnmpStatus() const;

  // Appends a request for operation to the queue under the lock, with
  // copies of the call's texts (which may be null). Does not start the
  // worker: the caller does (WakeWorker). False when the engine takes no
  // requests (no Initialise, a failed one, or after Shutdown) or a text does
  // not fit a request field (never cut).
  bool Enqueue(SnmpOperation operation, const SnmpCall& call, ValueLists* lists,
               IDSECallback* completion);
  // Takes the oldest request out of the queue under the lock; nullopt when
  // it is empty or the engine takes no requests. A worker serves the queue:
  // a caller that takes requests out races with it.
  std::optional<SnmpRequest> Dequeue();
  // Has a worker thread serve the queue: starts one when requests are
  // queued and none serves them. The worker serves them in order and ends
  // once the queue is empty, or at a stop request (those behind it wait for
  // the next WakeWorker). False when a worker was needed but could not be
  // started (the requests stay queued); true otherwise.
  bool WakeWorker();

  // True while the last worker thread started has not ended.
  bool Running() const;

 private:
  DefinitionNode root_;
  std::shared_ptr<EngineCore> core_;
  // The last worker thread started, or null.
  HANDLE worker_ = nullptr;
  std::atomic<bool> accepting_{false};
};

}  // namespace orvalink
