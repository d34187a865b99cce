// ElementObject; see element_object.h.
#include "elements/element_object.h"

namespace orvalink {

const IID IID_OrvalinkElementObject = {
    0xB09939E7, 0x066A, 0x4BA1, {0xA9, 0x37, 0x93, 0x77, 0xBE, 0x6C, 0x7C, 0xC9}};

ElementObject::ElementObject(ElementContext& context, IDSE_ELEMENT* owner) noexcept
    : context_(context), parent_(owner), isTopLevel_(owner == nullptr) {}

ElementObject::~ElementObject() = default;

bool ElementObject::AnswerElementObject(REFIID riid, void** ppv) noexcept {
  if (!IsEqualIID(riid, IID_OrvalinkElementObject)) return false;
  *ppv = this;
  return true;
}

ElementObject* FromInterface(IUnknown* element) noexcept {
  if (element == nullptr) return nullptr;
  void* object = nullptr;
  if (element->QueryInterface(IID_OrvalinkElementObject, &object) != S_OK) return nullptr;
  return static_cast<ElementObject*>(object);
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

}  // namespace orvalink
