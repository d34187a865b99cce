// DeviceTree: one device's own element tree, for hosts that read several
// devices at once (the fleet read, the exporter). Each tree comes from a
// provider object of its own, created through the module's class object, so
// trees on different threads share nothing but the module, which runs their
// exchanges side by side.
//
// The tree owns, in the order it releases them, the element nodes, the
// settings parent, the schema and the provider object; the module must
// outlive it. A tree belongs to the thread that opened it.
#pragma once

#include <string>

#include "element_tree.h"
#include "host/provider_module.h"
#include "host/settings_parent.h"
#include "platform/com_ptr.h"

namespace orvalink::cli {

struct DeviceTree {
  platform::ComPtr<IDSE_EP> provider;
  platform::ComPtr<IDSE_EP_ITERATOR> schema;
  platform::ComPtr<host::SettingsParent> settings;
  ElementNode root;

  DeviceTree() = default;
  DeviceTree(const DeviceTree&) = delete;
  DeviceTree& operator=(const DeviceTree&) = delete;
  ~DeviceTree() { Close(); }

  // Releases everything the tree holds; it may be opened again.
  void Close();
};

// Opens *tree on the calling thread: a new provider object from module, its
// schema's element tree (each element naming itself), and the device's
// settings given to the tree's top element. False with *error saying why (the provider or
// its schema could not be had, the tree did not take the settings); the
// message never holds a community.
bool OpenDeviceTree(host::ProviderModule* module, const host::DeviceSettings& device,
                    DeviceTree* tree, std::string* error);

}  // namespace orvalink::cli
