// ElementObject; see element_object.h.
#include "elements/element_object.h"

#include <atomic>
#include <new>
#include <unordered_map>

#include "platform/sync.h"

namespace orvalink {
namespace {

// The live element objects of this module, by primary interface pointer.
// Elements are built and destroyed on whichever thread a host uses, so the
// index is locked.
struct ElementIndex {
  ElementIndex() noexcept { InitializeCriticalSection(&lock); }
  ~ElementIndex();
  ElementIndex(const ElementIndex&) = delete;
  ElementIndex& operator=(const ElementIndex&) = delete;

  CRITICAL_SECTION lock;
  std::unordered_map<const IUnknown*, ElementObject*> objects;
};

// Set once the index is gone with the module's statics: an element a host
// releases later still (from a static of its own, at exit) finds none.
std::atomic<bool> indexClosed = false;

ElementIndex::~ElementIndex() {
  indexClosed.store(true);
  DeleteCriticalSection(&lock);
}

ElementIndex* Index() noexcept {
  static ElementIndex index;
  return indexClosed.load() ? nullptr : &index;
}

}  // namespace

ElementObject::ElementObject(ElementContext& context, IDSE_ELEMENT* owner) noexcept
    : context_(context), parent_(owner), isTopLevel_(owner == nullptr) {}

ElementObject::~ElementObject() {
  ElementIndex* index = indexedAs_ != nullptr ? Index() : nullptr;
  if (index == nullptr) return;
  CriticalSectionLock hold(&index->lock);
  index->objects.erase(indexedAs_);
}

void ElementObject::EnterIndex(IUnknown* primary) noexcept {
  ElementIndex* index = Index();
  if (index == nullptr) return;
  CriticalSectionLock hold(&index->lock);
  try {
    index->objects.insert_or_assign(primary, this);
    indexedAs_ = primary;
  } catch (const std::bad_alloc&) {
    // Taken for an element of other origin (see the header).
  }
}

ElementObject* FromInterface(IUnknown* element) noexcept {
  ElementIndex* index = element != nullptr ? Index() : nullptr;
  if (index == nullptr) return nullptr;
  CriticalSectionLock hold(&index->lock);
  auto found = index->objects.find(element);
  return found != index->objects.end() ? found->second : nullptr;
}

bool OwnsOrIs(IDSE_ELEMENT* element, IDSE_ELEMENT* target) noexcept {
  if (element == target) return true;
  ElementObject* own = FromInterface(element);
  if (own == nullptr) return false;
  for (IDSE_ELEMENT* owned : own->Owned()) {
    if (OwnsOrIs(owned, target)) return true;
  }
  return false;
}

DSE_ELEMENT_STATE StateOf(IDSE_ELEMENT* element) noexcept {
  if (element == nullptr) return DSE_ELEMENT_NO_ERROR;
  if (ElementObject* own = FromInterface(element)) return own->State();
  DSE_ELEMENT_STATE state = DSE_ELEMENT_NO_ERROR;
  if (FAILED(element->get_ElementState(&state))) return DSE_ELEMENT_NO_ERROR;
  return state;
}

ElementOutcome OutcomeOf(IDSE_ELEMENT* element) noexcept {
  if (element == nullptr) return {};
  if (ElementObject* own = FromInterface(element)) return own->Outcome();
  void* asked = nullptr;
  if (element->QueryInterface(IID_IDSE_ELEMENT_INFO2, &asked) == S_OK && asked != nullptr) {
    auto info =
        platform::ComPtr<IDSE_ELEMENT_INFO2>::Adopt(static_cast<IDSE_ELEMENT_INFO2*>(asked));
    ElementOutcome outcome;
    INT errorStatus = 0;
    if (SUCCEEDED(info->get_ElementOutcome(&outcome.code, &errorStatus))) {
      outcome.errorStatus = errorStatus;
      return outcome;
    }
  }
  switch (StateOf(element)) {
    case DSE_ELEMENT_OPTIMEOUT: return {DSE_OUTCOME_NO_ANSWER, 0};
    case DSE_ELEMENT_OP_GEN_ERROR: return {DSE_OUTCOME_DEVICE_ERROR, 0};
    case DSE_ELEMENT_OP_TRANSPORT_ERROR: return {DSE_OUTCOME_NOT_SENT, 0};
    default: return {};
  }
}

ElementOutcome FirstFailedOutcome(std::span<IDSE_ELEMENT* const> elements) noexcept {
  for (IDSE_ELEMENT* element : elements) {
    if (StateOf(element) != DSE_ELEMENT_NO_ERROR) return OutcomeOf(element);
  }
  return {};
}

}  // namespace orvalink
