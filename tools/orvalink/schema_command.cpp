// `orvalink schema`: the provider's element tree with what the map files say
// of each element, read from no device.
#include "command_output.h"
#include "commands.h"
#include "schema_names.h"
#include "session.h"
#include "tree_output.h"

namespace orvalink::cli {

ExitCode RunSchema(const Options& options) {
  Session session;
  if (ExitCode code = OpenSession(options, &session); code != kExitOk) return code;
  if (!options.json) {
    Print(SchemaText(session.root));
    return kExitOk;
  }
  // The kind of each definition is the map files' alone: only here are
  // they read beside the provider.
  const SchemaNames names(session.mapFolder);
  Json document = SchemaJson(session.root, names);
  AddProviderJson(session, &document);
  Print(JsonText(document));
  return kExitOk;
}

}  // namespace orvalink::cli
