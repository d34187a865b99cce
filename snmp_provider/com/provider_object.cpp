// ProviderObject; see provider_object.h.
#include "com/provider_object.h"

#include <new>

#include "com/module_state.h"
#include "elements/composite_element.h"
#include "engine/provider_engine.h"
#include "schema/definition_tree.h"

namespace orvalink {

ProviderObject::ProviderObject() noexcept : ComObject(CountedInContext(ModuleContext())) {}

HRESULT ProviderObject::GetSchema(IDSE_EP_ITERATOR** ppSchema) {
  if (ppSchema == nullptr) return E_POINTER;
  *ppSchema = nullptr;
  ProviderEngine* engine = ModuleEngine();
  // The root carries a definition only once the engine built its tree.
  if (engine == nullptr || engine->Root().definition() == nullptr) return E_FAIL;
  auto* top =
      new (std::nothrow) CompositeElement(ModuleContext(), &engine->Root(), nullptr, nullptr);
  if (top == nullptr) return E_OUTOFMEMORY;
  // The composite starts at 0; the iterator reference becomes the tree's only
  // one, so its final Release destroys the tree.
  return top->get_ElementIterator(ppSchema);
}

}  // namespace orvalink
