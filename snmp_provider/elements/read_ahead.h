// Reading ahead: a group element reads the values of several of its scalars
// with shared requests before it passes GetValue on to them, and each
// scalar's GetValue then takes what was read for it instead of making an
// exchange of its own: a composite its scalars that read with a get (one
// GetRequest for several), a collection its row's columns (one lockstep
// walk). The host sees what it sees when each
// element reads alone (the same values and states, the same Completes in
// the same order); only the number of requests changes.
//
// What was read for one scalar is a ReadAhead, owned by the scalar from the
// moment the group begins until the scalar's next GetValue takes it or the
// group drops it. A scalar takes it only when its settings, refreshed as
// every GetValue refreshes them, are still those it was read with; else it
// reads alone. Host's apartment thread only.
#pragma once

#include <span>

#include "contract/dse_interfaces.h"
#include "elements/device_settings.h"
#include "snmp/exchange_tally.h"
#include "snmp/snmp_outcome.h"
#include "snmp/value_list.h"

namespace orvalink {

struct ElementContext;

struct ReadAhead {
  DeviceSettings settings;  // those the read was made with
  ValueLists lists;
  SnmpOutcome outcome = SnmpOutcome::kSuccess;
  ExchangeTally exchanges;  // the requests that carried this scalar's bindings
};

// Reads ahead, through context's engine, the scalars among elements that
// read with a get (the module's own scalars outside tables), one SnmpGetAll
// for each set of two or more whose settings are equal (SameReadAs); a
// scalar whose settings no other shares is left to read alone, and so is
// every element of other origin, composite or collection. Does nothing
// without an engine or when memory runs out. The requests go into *total,
// each once.
void ReadScalarsAhead(ElementContext& context, std::span<IDSE_ELEMENT* const> elements,
                      ExchangeTally* total) noexcept;

// The same for the columns among elements (the module's own scalars inside
// a table, which read with a walk), with one SnmpWalkAll for each set.
void ReadColumnsAhead(ElementContext& context, std::span<IDSE_ELEMENT* const> elements,
                      ExchangeTally* total) noexcept;

// The exchanges of an owner's operation on elements after they completed:
// each module element's UncountedExchanges(), added to *total.
void AddExchangesOf(std::span<IDSE_ELEMENT* const> elements, ExchangeTally* total) noexcept;

// Drops what was read ahead for elements and not taken, so that a later
// GetValue reads anew.
void DropReadAhead(std::span<IDSE_ELEMENT* const> elements) noexcept;

}  // namespace orvalink
