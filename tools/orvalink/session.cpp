/*
 * Opens the provider, points its element tree at a device and words the messages for what can go
 * wrong on the way. OpenSession comes first, because ConnectDevice hands the device's settings to
 * the tree that OpenSession built. Both report their own failures and return an exit code, while
 * the message functions only build text for the caller to print. The Session carries the state
 * between these steps, including whether the provider's default community is in use, which later
 * shapes the message for a silent device.
 */
#include "session.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "command_output.h"
#include "host/completion_callback.h"
#include "host/variant.h"
#include "schema_names.h"

namespace orvalink::cli {
namespace {

// A community from the command line or, when absent there, from the
// environment, so that it need not show in the process list.
bool Community(const std::optional<std::string>& given, const char* variable,
               std::optional<std::string>* out, std::string* error) {
  *out = given;
  // A community given as an option wins, even an empty one; a variable that is set but empty
  // counts as absent.
  if (!*out) {
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0')
      *out = std::string(value);
  }
  if (*out && (*out)->size() > kMaxSettingText) {
    *error = std::string("$") + variable + " is longer than " + std::to_string(kMaxSettingText) +
             " characters";
    return false;
  }
  return true;
}

}  // namespace

// The registry choice takes precedence over a module path when both are set.
ModuleSource SourceOf(const Options& options) {
  if (options.registered) return ModuleSource::kRegistry;
  return options.modulePath.empty() ? ModuleSource::kBeside : ModuleSource::kOption;
}

ExitCode OpenSession(const Options& options, Session* session) {
  std::string error;
  bool moduleLoaded = false;
  const ModuleSource source = SourceOf(options);
  session->loaded = LoadedProvider::Load(source, options.modulePath, &error, &moduleLoaded);
  // After a failed load there is no provider to ask for its path, so it is worked out from the
  // options; the messages below still need the folder.
  const std::string modulePath =
      session->loaded ? session->loaded->modulePath() : ModulePathOf(source, options.modulePath);
  const std::string mapFolder = DirectoryOf(modulePath);
  session->mapFolder = mapFolder;
  // Comes before the failure check, so the verbose line also appears when the load failed.
  if (options.verbose && !modulePath.empty()) {
    Fail("module " + modulePath + " (" + ModuleSourceDescription(source) + "), map files in " +
         mapFolder);
  }
  if (!session->loaded) {
    // The loader's reason is printed first. The map files are then parsed here only if the module
    // itself loaded, to tell bad maps from other causes and choose the exit code.
    Fail(error);
    // The usual reason a module gives no provider is its map files.
    if (moduleLoaded && !SchemaNames(mapFolder).loaded()) {
      Fail("its map files in " + mapFolder + " do not load; see `orvalink check-maps " + mapFolder +
           "`");
      return kExitInvalidMaps;
    }
    return kExitNoProvider;
  }
  HRESULT hr = session->loaded->provider()->GetSchema(session->schema.put());
  // A call that succeeds but hands back no schema is treated like a failed one.
  if (FAILED(hr) || !session->schema) {
    Fail("the provider (" + modulePath + ") holds no schema: its map files in " + mapFolder +
         " did not load; see `orvalink check-maps " + mapFolder + "`");
    return kExitInvalidMaps;
  }
  if (!BuildElementTree(session->schema.get(), &session->root, &error)) {
    Fail(error);
    return kExitNoProvider;
  }
  return kExitOk;
}

ExitCode ConnectDevice(const Options& options, const std::string& address, Session* session) {
  host::DeviceSettings device;
  device.address = address;
  std::string error;
  if (!Community(options.community, "ORVALINK_COMMUNITY", &device.readCommunity, &error) ||
      !Community(options.writeCommunity, "ORVALINK_WRITE_COMMUNITY", &device.writeCommunity,
                 &error)) {
    return UsageError(options.command, error);
  }
  session->defaultCommunity = !device.readCommunity;
  // The fallback goes one way: a write community given alone leaves the read one unset, so
  // defaultCommunity stays true and the provider's default is used for reading.
  if (!device.writeCommunity) device.writeCommunity = device.readCommunity;
  device.timeout = options.timeout;
  device.retries = options.retries;
  device.version = options.snmpVersion;
  session->device = address;
  // The session keeps the settings parent because AnswersOnlyVersion1 later changes the version
  // through it.
  session->settings = host::SettingsParent::Create(device);
  if (!session->settings) {
    Fail("out of memory");
    return kExitFailed;
  }
  if (FAILED(session->root.element()->SetParent(session->settings->element()))) {
    Fail("the element tree did not take the device address " + address);
    return kExitFailed;
  }
  return kExitOk;
}

std::string NoAnswerMessage(const Options& options, const Session& session, DSE_ELEMENT_STATE state,
                            const DSE_ELEMENT_EXCHANGE& seen) {
  const INT unusable = seen.repliesMalformed + seen.repliesWrongId + seen.repliesWrongObjects;
  // Checked before the state, so unusable replies are reported as such whatever state the element
  // ended in. With 2 malformed and 1 wrong id the text says "answered 3 times" and "(2 malformed,
  // 1 wrong request id)". A single usable reply skips this branch.
  if (unusable > 0 && seen.repliesUsed == 0) {
    std::string why;
    for (auto [count, what] : {std::pair{seen.repliesMalformed, "malformed"},
                               std::pair{seen.repliesWrongId, "wrong request id"},
                               std::pair{seen.repliesWrongObjects, "wrong objects"}}) {
      if (count > 0) why += (why.empty() ? "" : ", ") + std::to_string(count) + " " + what;
    }
    return "the device at " + session.device + " answered " + std::to_string(unusable) +
           (unusable == 1 ? " time" : " times") + ", but no reply could be used (" + why + ")";
  }
  if (state == DSE_ELEMENT_OP_TRANSPORT_ERROR) {
    return "cannot talk to " + session.device + ": the address cannot be resolved or used";
  }
  char timeout[32];
  // The timeout is in hundredths of a second, and %g drops trailing zeros: 250 prints as "2.5 s",
  // 200 as "2 s".
  std::snprintf(timeout, sizeof timeout, "%g s", options.timeout.value_or(kDefaultTimeout) / 100.0);
  std::string message = "no answer from " + session.device + " (waited " + timeout + " per try, " +
                        std::to_string(options.retries.value_or(kDefaultRetries)) +
                        " retries): check the address, the port and the community";
  if (session.defaultCommunity) {
    message +=
        "; no community was given, so the provider's default one was used (give the device's with "
        "--community or $ORVALINK_COMMUNITY)";
  }
  return message;
}

bool AnswersOnlyVersion1(Session* session, ElementNode* scalar) {
  if (!session->settings || scalar == nullptr || !scalar->scalar) return false;
  // The version must change before the read below, or the request would repeat the one that got no
  // answer. It is not put back: the session's setting remains 1 after this call.
  if (!session->settings->WriteSetting(kSettingVersionId, host::Variant(int32_t{1}))) return false;
  host::CompletionCallback callback;
  scalar->scalar->GetValue(&callback);
  DSE_ELEMENT_STATE state = DSE_ELEMENT_NO_ERROR;
  scalar->scalar->get_ElementState(&state);
  // An error state also counts as an answer here, provided it is not one that IsNoAnswer
  // recognises; the value itself is not looked at.
  return !IsNoAnswer(state);
}

std::string OnlyVersion1Message(const Session& session) {
  return session.device +
         " answers SNMPv1 only: it gave no answer over SNMPv2c and answered the same request "
         "over SNMPv1; read it over SNMPv1 (without --snmp-version 2c, or with version 1 in its "
         "auth)";
}

std::string StoppedAnsweringMessage(const std::string& device) {
  // Takes the count from the reader's own limit, so the message follows if that limit changes.
  return device + " stopped answering: " + std::to_string(TreeReader::kMaxUnansweredInARow) +
         " exchanges in a row got no answer, after their retries";
}

std::string ModuleSourceDescription(ModuleSource source) {
  switch (source) {
    case ModuleSource::kOption: return "named by --module";
    case ModuleSource::kRegistry: return "registered in " + RegistryLocation();
    // Leaves the switch for the shared return below, which also covers a value outside the
    // enumerators.
    case ModuleSource::kBeside: break;
  }
  return "beside the program";
}

void AddProviderJson(const Session& session, Json* document) {
  // Without a loaded provider the document is left as it was, with neither key added.
  if (!session.loaded) return;
  (*document)["module"] = {{"path", session.loaded->modulePath()},
                           {"source", ModuleSourceName(session.loaded->source())}};
  (*document)["maps"] = session.mapFolder;
}

}  // namespace orvalink::cli
