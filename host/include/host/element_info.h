// What an element says about itself through IDSE_ELEMENT_INFO, read into
// plain values: the name, OID, syntax and access of its definition and the
// instance of the row it stands on. Hosts read names and instances from the
// element instead of parsing the map files again.
//
// Used on the host's apartment thread; the values are the caller's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "contract/dse_interfaces.h"

namespace host {

struct ElementInfo {
  std::string name;  // UTF-8
  std::string oid;   // dotted decimal, as the map file writes it
  int32_t syntax = -1;
  int32_t access = 3;
};

// The description of element, or nothing when it does not answer
// QueryInterface for IDSE_ELEMENT_INFO (an element of other origin) or a
// getter fails.
std::optional<ElementInfo> InfoOf(IUnknown* element);

// The instance of the row element stands on, as dotted decimal ("1.5");
// nothing when it stands on none or does not answer IDSE_ELEMENT_INFO.
std::optional<std::string> InstanceOf(IUnknown* element);

// What the element's last GetValue or SetValue saw on the wire; nothing
// when it keeps no counts (E_NOTIMPL) or does not answer IDSE_ELEMENT_INFO.
std::optional<DSE_ELEMENT_EXCHANGE> ExchangeOf(IUnknown* element);

}  // namespace host
