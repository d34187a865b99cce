/*
 * Fills a device's tree in stages, each needing the one before: provider, schema, element nodes,
 * then the settings handed to the root. A failed stage returns at once, and what was already
 * obtained stays in the tree until the next Close.
 */
#include "device_tree.h"

#include <cstdio>

namespace orvalink::cli {

void DeviceTree::Close() {
  root = ElementNode();
  settings.reset();
  schema.reset();
  provider.reset();
}

bool OpenDeviceTree(host::ProviderModule* module, const host::DeviceSettings& device,
                    DeviceTree* tree, std::string* error) {
  tree->Close();
  HRESULT hr = module->CreateProvider(tree->provider.put());
  // A success code with a null pointer counts as failure too, so the message can read 0x00000000.
  if (FAILED(hr) || !tree->provider) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    *error = std::string("the provider module gave no provider object (") + code + ")";
    return false;
  }
  hr = tree->provider->GetSchema(tree->schema.put());
  if (FAILED(hr) || !tree->schema) {
    *error = "the provider holds no schema: its map files did not load";
    return false;
  }
  if (!BuildElementTree(tree->schema.get(), &tree->root, error)) return false;
  tree->settings = host::SettingsParent::Create(device);
  if (!tree->settings) {
    *error = "out of memory";
    return false;
  }
  if (FAILED(tree->root.element()->SetParent(tree->settings->element()))) {
    *error = "the element tree did not take the device address";
    return false;
  }
  return true;
}

}  // namespace orvalink::cli
