// ProviderEngine: the one module-wide object that everything the element
// objects share hangs from: the SNMP session, the schema read from the map
// files, the definition tree built from it, and the request queue with its
// worker thread.
//
// The module constructs it at attach (members only), runs Initialise with
// its own folder on the first request for the provider's class object (the
// engine knows no module: it is given the folder), and calls Shutdown at
// detach before destroying it. Initialise, Shutdown and the accessors run on
// the host's thread; the SNMP operations run on whichever thread calls them
// (the host's, or the worker for a queued request). The schema and the tree
// do not change after Initialise.
//
// The session, the schema, the queue, the lock and the wake-up event live in
// a core that the engine shares with its worker thread: if the worker is
// still busy when Shutdown stops waiting for it, the worker frees the core
// when it ends, so nothing it uses is freed under it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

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

// How long Shutdown waits for the worker thread to end.
constexpr DWORD kShutdownWaitMilliseconds = 500;

class ProviderEngine {
 public:
  // Members only: no file, session, event, lock or thread is made.
  ProviderEngine() noexcept;
  // Destroys the session, the schema, any requests still queued, then the
  // tree. REQUIRES: Shutdown was called if Initialise started the worker.
  // A worker that outlived Shutdown keeps what it uses and frees it itself.
  ~ProviderEngine();
  ProviderEngine(const ProviderEngine&) = delete;
  ProviderEngine& operator=(const ProviderEngine&) = delete;

  // Starts the engine with the map files of mapDirectory (the module passes
  // its own folder; null is taken as the empty text): creates the SNMP
  // session (its construction status becomes the last SNMP status and is not
  // examined), loads the five map files, builds the tree, creates the
  // wake-up event and the lock and starts the worker. S_OK;
  // E_OUTOFMEMORY when the session cannot be allocated (nothing else is
  // made); E_FAIL when a map file is missing or holds an invalid line (the
  // session and the definitions read so far stay; no tree, event, lock or
  // worker), or when the event or the worker cannot be created.
  // REQUIRES: called at most once.
  HRESULT Initialise(const char* mapDirectory);

  // Queues the stop request (once), wakes the worker and waits for it to
  // end, at most kShutdownWaitMilliseconds. True when no worker runs any
  // more: none was started, or it ended within the wait. False when it is
  // still busy with a slow exchange; it then ends on its own once that
  // exchange and the requests queued before the stop are over, and a later
  // call waits for it again. The module calls this at unload, and before it
  // tells COM it may be unloaded (on Windows a thread cannot end while the
  // loader lock is held, so the worker must be gone before the unload).
  bool Shutdown();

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
  int32_t SnmpGet(const SnmpCall& call, ValueLists* lists, SnmpOutcome* outcome = nullptr);
  int32_t SnmpWalk(const SnmpCall& call, ValueLists* lists, SnmpOutcome* outcome = nullptr);
  int32_t SnmpSet(const SnmpCall& call, const ValueLists* lists, SnmpOutcome* outcome = nullptr);
  // The status of the latest library call: the session's construction, then
  // every get and get-next.
  int32_t LastSnmpStatus() const;

  // Appends a request for operation to the queue under the lock, with
  // copies of the call's texts (which may be null). Does not wake the
  // worker: the caller sets the wake-up event (WakeWorker). False when the
  // engine is not running (no Initialise, a failed one, or after Shutdown)
  // or a text does not fit a request field (never cut).
  bool Enqueue(SnmpOperation operation, const SnmpCall& call, ValueLists* lists,
               IDSECallback* completion);
  // Takes the oldest request out of the queue under the lock; nullopt when
  // it is empty or the engine is not running. The worker serves the queue:
  // a caller that takes requests out races with it.
  std::optional<SnmpRequest> Dequeue();
  // Sets the wake-up event, when there is one.
  void WakeWorker();

  // True while a worker thread started by Initialise has not been seen to end.
  bool Running() const { return worker_ != nullptr; }

 private:
  DefinitionNode root_;
  std::shared_ptr<EngineCore> core_;
  HANDLE worker_ = nullptr;
  bool stopQueued_ = false;
};

}  // namespace orvalink
