// Reading ahead; see read_ahead.h.
#include "elements/read_ahead.h"

#include <vector>

#include "elements/element_context.h"
#include "elements/element_object.h"
#include "elements/scalar_element.h"
#include "engine/provider_engine.h"
#include "platform/no_throw_call.h"
#include "snmp/snmp_operations.h"

namespace orvalink {

namespace {

// The module's own scalar behind element, or null.
ScalarElement* OwnScalar(IDSE_ELEMENT* element) noexcept {
  ElementObject* own = FromInterface(element);
  if (own == nullptr || own->Type() != DSE_SCALAR) return nullptr;
  return static_cast<ScalarElement*>(own);
}

// One scalar being read ahead: the element and its part in the operation.
struct Reader {
  ScalarElement* scalar;
  ReadAhead* ahead;
  SnmpRead read;
};

// An operation of the engine on several elements.
using ReadAll = void (ProviderEngine::*)(std::span<SnmpRead>, ExchangeTally*);

void ReadGroups(ProviderEngine& engine, ReadAll readAll, std::vector<Reader>& readers,
                ExchangeTally* total) {
  std::vector<bool> done(readers.size(), false);
  std::vector<SnmpRead> reads;
  std::vector<size_t> members;
  for (size_t first = 0; first < readers.size(); ++first) {
    if (done[first]) continue;
    members.clear();
    for (size_t i = first; i < readers.size(); ++i) {
      if (!done[i] && readers[i].ahead->settings.SameReadAs(readers[first].ahead->settings)) {
        members.push_back(i);
        done[i] = true;
      }
    }
    if (members.size() < 2) {
      readers[first].scalar->EndReadAhead();  // reads alone
      continue;
    }
    reads.clear();
    for (size_t i : members) reads.push_back(readers[i].read);
    ExchangeTally group;
    (engine.*readAll)(reads, &group);
    *total += group;
    for (size_t k = 0; k < members.size(); ++k) {
      readers[members[k]].ahead->outcome = reads[k].outcome;
      readers[members[k]].ahead->exchanges = reads[k].exchanges;
    }
  }
}

// Reads ahead the scalars among elements that read with a walk (columns)
// or with a get.
void ReadAheadOf(ElementContext& context, std::span<IDSE_ELEMENT* const> elements, bool columns,
                 ExchangeTally* total) noexcept {
  ProviderEngine* engine = context.engine;
  if (engine == nullptr) return;
  std::vector<Reader> readers;
  const bool read = NoThrowCall([&] {
    // The elements are copied first: refreshing settings asks the host's
    // settings parent, which must not pull the span from under the loop.
    const std::vector<IDSE_ELEMENT*> copy(elements.begin(), elements.end());
    readers.reserve(copy.size());
    for (IDSE_ELEMENT* element : copy) {
      ScalarElement* scalar = OwnScalar(element);
      if (scalar == nullptr) continue;
      Reader reader{scalar, nullptr, {}};
      reader.ahead = scalar->BeginReadAhead(columns, &reader.read.call);
      if (reader.ahead == nullptr) continue;
      reader.read.lists = &reader.ahead->lists;
      readers.push_back(reader);
    }
    ReadGroups(*engine, columns ? &ProviderEngine::SnmpWalkAll : &ProviderEngine::SnmpGetAll,
               readers, total);
  });
  if (!read) {
    for (Reader& reader : readers) reader.scalar->EndReadAhead();  // each reads alone
  }
}

}  // namespace

void ReadScalarsAhead(ElementContext& context, std::span<IDSE_ELEMENT* const> elements,
                      ExchangeTally* total) noexcept {
  ReadAheadOf(context, elements, false, total);
}

void ReadColumnsAhead(ElementContext& context, std::span<IDSE_ELEMENT* const> elements,
                      ExchangeTally* total) noexcept {
  ReadAheadOf(context, elements, true, total);
}

void AddExchangesOf(std::span<IDSE_ELEMENT* const> elements, ExchangeTally* total) noexcept {
  for (IDSE_ELEMENT* element : elements) {
    if (ElementObject* own = FromInterface(element)) *total += own->UncountedExchanges();
  }
}

void DropReadAhead(std::span<IDSE_ELEMENT* const> elements) noexcept {
  for (IDSE_ELEMENT* element : elements) {
    if (ScalarElement* scalar = OwnScalar(element)) scalar->EndReadAhead();
  }
}

}  // namespace orvalink
