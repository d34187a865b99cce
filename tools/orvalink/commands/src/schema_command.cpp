// `orvalink schema`: the provider's element tree with what the map files say
// of each element, read from no device.
#include "commands/commands.h"
#include "device/device.h"
#include "device/schema_names.h"
#include "output/command_output.h"
#include "render/tree_output.h"

namespace orvalink::cli {

ExitCode RunSchema(const Options& options) {
  Device opened;
  if (ExitCode code = OpenDevice(options, &opened); code != kExitOk) return code;
  if (!options.json) {
    Print(SchemaText(opened.root));
    return kExitOk;
  }
  // The kind of each definition is the map files' alone: only here are
  // they read beside the provider.
  const SchemaNames names(opened.mapFolder);
  Json document = SchemaJson(opened.root, names);
  AddProviderJson(opened, &document);
  Print(JsonText(document));
  return kExitOk;
}

}  // namespace orvalink::cli
