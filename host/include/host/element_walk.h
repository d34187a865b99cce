// Walking element trees from the host: the elements an iterator hands out,
// and the iterator of a composite or collection element.
//
// An iterator hands out each element as a VT_UNKNOWN holding the element's
// primary interface (IDSE_SCALAR, IDSE_COMPOSITE or IDSE_COLLECTION), which
// begins with IDSE_ELEMENT's slots; the module's elements do not answer
// QueryInterface for IDSE_ELEMENT, so these helpers take that pointer as the
// element as it is. Used on the host's apartment thread.
#pragma once

#include <optional>
#include <vector>

#include "contract/dse_interfaces.h"
#include "platform/com_ptr.h"

namespace host {

// The elements from the iterator's position to its end, each with one
// reference, in order. The end is the first VARIANT that holds no
// VT_UNKNOWN, or a failed Next.
std::vector<platform::ComPtr<IDSE_ELEMENT>> RemainingElements(IDSE_EP_ITERATOR* iterator);
// Reset, then RemainingElements: every element below the iterator's own.
std::vector<platform::ComPtr<IDSE_ELEMENT>> AllElements(IDSE_EP_ITERATOR* iterator);

// The element's type; nothing when it does not say.
std::optional<DSE_ELEMENT_TYPE> TypeOf(IDSE_ELEMENT* element);
// The iterator of a composite or collection (through QueryInterface for
// IDSE_COMPOSITE or IDSE_COLLECTION, then get_ElementIterator), with one
// reference; empty for a scalar or an element that answers neither.
platform::ComPtr<IDSE_EP_ITERATOR> IteratorOf(IDSE_ELEMENT* element);

}  // namespace host
