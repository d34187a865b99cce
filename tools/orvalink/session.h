// Session: what a command that talks to the provider holds while it runs
// (`read`, `set`, `schema`): the loaded provider, the schema, the device's
// settings and the element tree. The elements name themselves
// (IDSE_ELEMENT_INFO): no command that reads or writes a device parses the
// map files a second time.
//
// The session owns all of it and releases it in the right order: the element
// tree, then the settings parent, then the schema, then the provider and its
// module. The program's one thread.
#pragma once

#include <memory>
#include <string>

#include "command_line.h"
#include "element_tree.h"
#include "host/settings_parent.h"
#include "json_document.h"
#include "platform/com_ptr.h"
#include "provider_loader.h"

namespace orvalink::cli {

struct Session {
  std::unique_ptr<LoadedProvider> loaded;
  std::string mapFolder;  // the module's folder, where its map files lie
  platform::ComPtr<IDSE_EP_ITERATOR> schema;
  platform::ComPtr<host::SettingsParent> settings;
  ElementNode root;
  std::string device;             // the address ConnectDevice gave the tree
  bool defaultCommunity = false;  // no read community was given: the provider's default applies

  ~Session() {
    root = ElementNode();
    settings.reset();
    schema.reset();
    loaded.reset();
  }
};

// Loads the provider (--module, --registered, else the module beside the
// program) and builds its element tree into *session; with --verbose says
// on stderr which module and map folder it uses. kExitOk, else the exit
// code after saying why: kExitInvalidMaps when the map files are the reason,
// kExitNoProvider otherwise.
ExitCode OpenSession(const Options& options, Session* session);

// Gives the tree of an opened session its device: the address, the
// communities (from the options, else $ORVALINK_COMMUNITY and
// $ORVALINK_WRITE_COMMUNITY; the write community defaults to the read one),
// the timeout and the retries. kExitOk, else the exit code after saying why.
ExitCode ConnectDevice(const Options& options, const std::string& address, Session* session);

// Why a read of the session's device got no answer, for an element left in
// state after exchanges that saw seen (TreeReader::exchanges): a device that
// answered only with replies that could not be used is told from a silent
// one and from an address that cannot be used. Says so when the provider's
// default community was used (never what it is).
std::string NoAnswerMessage(const Options& options, const Session& session, DSE_ELEMENT_STATE state,
                            const DSE_ELEMENT_EXCHANGE& seen);

// For a device that gave no answer over SNMPv2c (--snmp-version 2c): asks
// scalar, the read that got none, again alone over SNMPv1 (the session's
// device setting 994 becomes 1). True when the device answered it: it
// speaks SNMPv1 only and drops SNMPv2c unanswered, as SNMPv1 agents do.
bool AnswersOnlyVersion1(Session* session, ElementNode* scalar);

// What is said of such a device.
std::string OnlyVersion1Message(const Session& session);

// What is said of a device that answered and then stopped answering:
// TreeReader::kMaxUnansweredInARow exchanges in a row without a reply.
std::string StoppedAnsweringMessage(const std::string& device);

// "beside the program", "named by --module", "registered in REGISTRY".
std::string ModuleSourceDescription(ModuleSource source);

// Adds "module" ({"path", "source"}) and "maps" (the map folder) to a
// document.
void AddProviderJson(const Session& session, Json* document);

}  // namespace orvalink::cli
