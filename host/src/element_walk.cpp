// Walking element trees; see host/element_walk.h.
#include "host/element_walk.h"

#include "host/variant.h"

namespace host {

using platform::ComPtr;

std::vector<ComPtr<IDSE_ELEMENT>> RemainingElements(IDSE_EP_ITERATOR* iterator) {
  std::vector<ComPtr<IDSE_ELEMENT>> elements;
  if (iterator == nullptr) return elements;
  for (;;) {
    // Declared inside the loop so that each pass starts at VT_EMPTY and its destructor releases
    // the reference Next handed out.
    Variant next;
    ULONG fetched = 0;  // not every iterator writes it
    // S_FALSE passes this test, so an exhausted iterator is recognised by the VARIANT that holds
    // no VT_UNKNOWN, not by the result code.
    if (FAILED(iterator->Next(1, next.get(), &fetched))) break;
    IUnknown* element = next.AsUnknown();
    if (element == nullptr) break;
    // Takes the list's own reference before next releases the iterator's.
    elements.push_back(ComPtr<IDSE_ELEMENT>::Retain(static_cast<IDSE_ELEMENT*>(element)));
  }
  return elements;
}

std::vector<ComPtr<IDSE_ELEMENT>> AllElements(IDSE_EP_ITERATOR* iterator) {
  if (iterator == nullptr) return {};
  // Moves the caller's iterator: it is left at its end afterwards, not where it stood.
  iterator->Reset();
  return RemainingElements(iterator);
}

std::optional<DSE_ELEMENT_TYPE> TypeOf(IDSE_ELEMENT* element) {
  DSE_ELEMENT_TYPE type = DSE_SCALAR;
  if (element == nullptr || FAILED(element->get_ElementType(&type))) return std::nullopt;
  return type;
}

ComPtr<IDSE_EP_ITERATOR> IteratorOf(IDSE_ELEMENT* element) {
  ComPtr<IDSE_EP_ITERATOR> iterator;
  const std::optional<DSE_ELEMENT_TYPE> type = TypeOf(element);
  auto held = ComPtr<IDSE_ELEMENT>::Retain(element);
  // A null element or a failed type query leaves type empty, which equals neither constant, so the
  // empty iterator is returned.
  if (type == DSE_COMPOSITE) {
    if (auto composite = held.As<IDSE_COMPOSITE>(IID_IDSE_COMPOSITE)) {
      composite->get_ElementIterator(iterator.put());
    }
  } else if (type == DSE_COLLECTION) {
    if (auto collection = held.As<IDSE_COLLECTION>(IID_IDSE_COLLECTION)) {
      collection->get_ElementIterator(iterator.put());
    }
  }
  return iterator;
}

}  // namespace host
