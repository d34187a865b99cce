// orvalink: the command-line host of the element provider. See
// `orvalink --help` and the README.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "console.h"
#include "element_tree.h"
#include "host/completion_callback.h"
#include "host/settings_parent.h"
#include "host/variant.h"
#include "map_check.h"
#include "provider_loader.h"
#include "schema/element_definition.h"
#include "schema_names.h"
#include "tree_output.h"
#include "value_text.h"

namespace orvalink::cli {
namespace {

void Fail(const std::string& message) { std::fprintf(stderr, "orvalink: %s\n", message.c_str()); }

int UsageError(Command command, const std::string& message) {
  Fail(message);
  std::string name(CommandName(command));
  std::fprintf(stderr, "Try 'orvalink %s--help'.\n", name.empty() ? "" : (name + " ").c_str());
  return kExitUsage;
}

void Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// A community from the command line or, when absent there, from the
// environment, so that it need not show in the process list.
bool Community(const std::optional<std::string>& given, const char* variable, std::optional<std::string>* out,
               std::string* error) {
  *out = given;
  if (!*out) {
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') *out = std::string(value);
  }
  if (*out && (*out)->size() > kMaxSettingText) {
    *error = std::string("$") + variable + " is longer than " + std::to_string(kMaxSettingText) + " characters";
    return false;
  }
  return true;
}

// Everything a command that talks to the provider holds, released in the
// right order: the element tree, then the settings parent, then the
// schema, then the provider and its module.
struct Session {
  std::unique_ptr<LoadedProvider> loaded;
  std::unique_ptr<SchemaNames> names;
  host::ComPtr<IDSE_EP_ITERATOR> schema;
  host::ComPtr<host::SettingsParent> settings;
  ElementNode root;

  ~Session() {
    root = ElementNode();
    settings.reset();
    schema.reset();
    loaded.reset();
  }
};

// Loads the provider and its tree; the exit code on failure (after saying
// why), kExitOk on success.
int OpenSession(const Options& options, Session* session) {
  std::string error;
  bool moduleLoaded = false;
  session->loaded = LoadedProvider::Load(options.modulePath, &error, &moduleLoaded);
  std::string modulePath =
      session->loaded ? session->loaded->modulePath() : AbsolutePath(ResolveModulePath(options.modulePath));
  std::string mapFolder = DirectoryOf(modulePath);
  if (!session->loaded) {
    Fail(error);
    // The usual reason a module gives no provider is its map files.
    if (moduleLoaded && !SchemaNames(mapFolder).loaded()) {
      Fail("its map files in " + mapFolder + " do not load; see `orvalink check-maps " + mapFolder + "`");
      return kExitInvalidMaps;
    }
    return kExitNoProvider;
  }
  session->names = std::make_unique<SchemaNames>(mapFolder);
  HRESULT hr = session->loaded->provider()->GetSchema(session->schema.put());
  if (FAILED(hr) || !session->schema) {
    Fail("the provider (" + modulePath + ") holds no schema: its map files in " + mapFolder +
         " did not load; see `orvalink check-maps " + mapFolder + "`");
    return kExitInvalidMaps;
  }
  if (!BuildElementTree(session->schema.get(), *session->names, &session->root, &error)) {
    Fail(error);
    return kExitNoProvider;
  }
  return kExitOk;
}

// Gives the tree its device.
int ConnectDevice(const Options& options, Session* session) {
  host::DeviceSettings device;
  device.address = options.device;
  std::string error;
  if (!Community(options.community, "ORVALINK_COMMUNITY", &device.readCommunity, &error) ||
      !Community(options.writeCommunity, "ORVALINK_WRITE_COMMUNITY", &device.writeCommunity, &error)) {
    return UsageError(options.command, error);
  }
  if (!device.writeCommunity) device.writeCommunity = device.readCommunity;
  device.timeout = options.timeout;
  device.retries = options.retries;
  session->settings = host::SettingsParent::Create(device);
  if (!session->settings) {
    Fail("out of memory");
    return kExitFailed;
  }
  if (FAILED(session->root.element()->SetParent(session->settings->element()))) {
    Fail("the element tree did not take the device address " + options.device);
    return kExitFailed;
  }
  return kExitOk;
}

std::string NoAnswerMessage(const Options& options, DSE_ELEMENT_STATE state) {
  if (state == DSE_ELEMENT_OP_TRANSPORT_ERROR) {
    return "cannot talk to " + options.device + ": the address cannot be resolved or used";
  }
  char timeout[32];
  std::snprintf(timeout, sizeof timeout, "%g s", (options.timeout ? *options.timeout : 100) / 100.0);
  return "no answer from " + options.device + " (waited " + timeout + " per try, " +
         std::to_string(options.retries ? *options.retries : 2) +
         " retries): check the address, the port and the community";
}

int RunRead(const Options& options) {
  Session session;
  if (int code = OpenSession(options, &session); code != kExitOk) return code;

  // What to print, and the nodes to read for it. Columns named by id print
  // as their table with those columns: several of one table, as one table.
  std::vector<Selection> selections;
  std::vector<ElementNode*> toRead;
  std::vector<ElementNode*> tablesOfColumns;
  if (options.ids.empty()) {
    selections.push_back({&session.root, {}});
    toRead.push_back(&session.root);
  }
  for (INT id : options.ids) {
    ElementNode* table = nullptr;
    ElementNode* node = FindNode(session.root, id, &table);
    if (node == nullptr) return UsageError(options.command, "no element with id " + std::to_string(id));
    toRead.push_back(node);
    if (table == nullptr) {
      selections.push_back({node, {}});
      continue;
    }
    auto same = std::find_if(selections.begin(), selections.end(),
                             [&](const Selection& s) { return s.node == table && !s.columns.empty(); });
    if (same != selections.end()) {
      same->columns.push_back(node);
    } else {
      selections.push_back({table, {node}});
      tablesOfColumns.push_back(table);
    }
  }
  if (int code = ConnectDevice(options, &session); code != kExitOk) return code;

  size_t total = 0;
  for (ElementNode* node : toRead) total += CountScalars(*node);
  ProgressLine progress;
  TreeReader reader(total, [&](size_t done, size_t all) { progress.Update(done, all); });
  for (ElementNode* node : toRead) {
    if (!reader.Read(node)) {
      progress.Finish();
      Fail(reader.answered() ? options.device + " stopped answering: " +
                                   std::to_string(TreeReader::kMaxUnansweredInARow) +
                                   " reads in a row got no answer"
                             : NoAnswerMessage(options, reader.failure()));
      return kExitFailed;
    }
  }
  // Columns read alone: their tables' rows, once every column is in.
  for (ElementNode* table : tablesOfColumns) ReadRows(table);
  progress.Finish();

  Print(options.json ? ReadJson(options.device, selections) : ReadText(selections));
  if (reader.unanswered() > 0) {
    Fail(std::to_string(reader.unanswered()) + " of " + std::to_string(total) + " elements got no answer from " +
         options.device);
  }
  return kExitOk;
}

// The VARIANT `set` puts for a value typed on the command line, typed by
// the element's syntax; false with *error when it does not fit.
bool TypedValue(const Assignment& assignment, const ElementNode& node, host::Variant* variant, Value* expected,
                std::string* error) {
  if (node.syntax == kSyntaxDateAndTime) {
    *error = assignment.target + " (" + node.name + ") holds a DateAndTime, which cannot be written";
    return false;
  }
  if (!IsNumberSyntax(node.syntax)) {
    *variant = host::Variant(std::string_view(assignment.value));
    expected->kind = Value::Kind::kText;
    expected->text = assignment.value;
    return true;
  }
  const bool isUnsigned = IsUnsignedSyntax(node.syntax);
  const long long low = isUnsigned ? 0 : std::numeric_limits<int32_t>::min();
  const long long high = isUnsigned ? std::numeric_limits<uint32_t>::max() : std::numeric_limits<int32_t>::max();
  char* end = nullptr;
  errno = 0;
  long long number = std::strtoll(assignment.value.c_str(), &end, 10);
  if (assignment.value.empty() || *end != '\0' || errno != 0 || number < low || number > high) {
    *error = assignment.target + " (" + node.name + ") takes a number from " + std::to_string(low) + " to " +
             std::to_string(high) + ", not \"" + assignment.value + "\"";
    return false;
  }
  // Unsigned values travel in VT_I4 with their bits, as the provider reads them.
  *variant = host::Variant(static_cast<int32_t>(static_cast<uint32_t>(number)));
  expected->kind = Value::Kind::kNumber;
  expected->number = number;
  return true;
}

struct SetPlan {
  const Assignment* assignment;
  ElementNode* node;
  ElementNode* table;  // the table of a cell, else null
  host::Variant variant;
  Value expected;
};

struct SetResult {
  bool taken = false;
  std::string outcome;  // "set", "refused", "no answer", "reads back"
  Value readBack;
};

// Puts the value into the element (into the row's record for a cell),
// writes it, and reads it back.
SetResult WriteOne(SetPlan* plan) {
  SetResult result;
  IDSE_SCALAR* scalar = plan->node->scalar.get();
  host::CompletionCallback callback;
  if (plan->table != nullptr) SeekRow(plan->table, *plan->assignment->row - 1);
  scalar->put_ElementValue(plan->variant.get());
  scalar->SetValue(&callback);
  DSE_ELEMENT_STATE state = DSE_ELEMENT_NO_ERROR;
  scalar->get_ElementState(&state);
  if (state != DSE_ELEMENT_NO_ERROR) {
    result.outcome = IsNoAnswer(state) ? "no answer" : "refused";
    return result;
  }
  scalar->GetValue(&callback);
  scalar->get_ElementState(&state);
  if (plan->table != nullptr) SeekRow(plan->table, *plan->assignment->row - 1);
  host::Variant value;
  scalar->get_ElementValue(value.get());
  result.readBack = ValueFromVariant(*value.get(), plan->node->syntax);
  result.taken = result.readBack == plan->expected;
  result.outcome = result.taken ? "set" : "reads back";
  return result;
}

int RunSet(const Options& options) {
  Session session;
  if (int code = OpenSession(options, &session); code != kExitOk) return code;

  // Every assignment is checked before anything is written.
  std::vector<SetPlan> plans;
  for (const Assignment& assignment : options.assignments) {
    SetPlan plan{&assignment, nullptr, nullptr, host::Variant(), Value()};
    plan.node = FindNode(session.root, assignment.id, &plan.table);
    if (plan.node == nullptr || plan.node->type != DSE_SCALAR) {
      return UsageError(options.command, "no value element with id " + std::to_string(assignment.id));
    }
    if (plan.table != nullptr && !assignment.row) {
      return UsageError(options.command, std::to_string(assignment.id) + " is a column of " + plan.table->name +
                                             " (" + std::to_string(plan.table->id) + "): name the row, as " +
                                             std::to_string(assignment.id) + "@ROW=VALUE");
    }
    if (plan.table == nullptr && assignment.row) {
      return UsageError(options.command, std::to_string(assignment.id) + " is not in a table: write " +
                                             std::to_string(assignment.id) + "=VALUE");
    }
    std::string error;
    if (!TypedValue(assignment, *plan.node, &plan.variant, &plan.expected, &error)) {
      return UsageError(options.command, error);
    }
    plans.push_back(std::move(plan));
  }
  if (int code = ConnectDevice(options, &session); code != kExitOk) return code;

  bool allTaken = true;
  std::string text;
  std::string json = "{\n  \"device\": " + JsonString(options.device) + ",\n  \"results\": [";
  for (size_t i = 0; i < plans.size(); ++i) {
    SetPlan& plan = plans[i];
    if (plan.table != nullptr) {
      // The table's rows are read first, so the cell is written back to the
      // row it was read from.
      TreeReader reader(plan.table->children.size(), nullptr);
      if (!reader.Read(plan.table)) {
        Fail(NoAnswerMessage(options, reader.failure()));
        return kExitFailed;
      }
      if (static_cast<size_t>(*plan.assignment->row) > plan.table->rows.size()) {
        Fail(plan.table->name + " has " + std::to_string(plan.table->rows.size()) + " rows; there is no row " +
             std::to_string(*plan.assignment->row));
        return kExitFailed;
      }
    }
    SetResult result = WriteOne(&plan);
    allTaken = allTaken && result.taken;
    std::string label = EscapeForTerminal(plan.node->name) + " (" + plan.assignment->target + ")";
    std::string shown = ValueCell(plan.expected, plan.node->syntax, false);
    if (result.outcome == "set") {
      text += label + " = " + shown + ": set\n";
    } else if (result.outcome == "reads back") {
      text += label + " = " + shown + ": the device answered, but reads back " +
              (result.readBack.empty() ? "nothing" : "\"" + ValueCell(result.readBack, plan.node->syntax, false) + "\"") +
              "\n";
    } else if (result.outcome == "refused") {
      text += label + " = " + shown + ": refused by the device\n";
    } else {
      text += label + " = " + shown + ": no answer from " + options.device + "\n";
    }
    json += std::string(i == 0 ? "" : ",") + "\n    {\"id\": " + std::to_string(plan.node->id) +
            ", \"row\": " + (plan.assignment->row ? std::to_string(*plan.assignment->row) : "null") +
            ", \"name\": " + JsonString(plan.node->name) + ", \"value\": " + JsonValue(plan.expected) +
            ", \"result\": " + JsonString(result.outcome) + ", \"readBack\": " + JsonValue(result.readBack) + "}";
  }
  json += plans.empty() ? "]\n}\n" : "\n  ]\n}\n";
  Print(options.json ? json : text);
  return allTaken ? kExitOk : kExitFailed;
}

int RunSchema(const Options& options) {
  Session session;
  if (int code = OpenSession(options, &session); code != kExitOk) return code;
  Print(options.json ? SchemaJson(session.root, *session.names) : SchemaText(session.root, *session.names));
  return kExitOk;
}

int RunRegister(const Options& options, bool remove) {
  std::string path = options.modulePath;
  if (path.empty() && remove) path = RegisteredModulePath();
  if (path.empty()) path = DefaultModulePath();
  path = AbsolutePath(path);
  std::string error;
  std::unique_ptr<host::ProviderModule> module = host::ProviderModule::Load(path, &error);
  if (!module) {
    Fail(error);
    return kExitNoProvider;
  }
  HRESULT hr = remove ? module->UnregisterServer() : module->RegisterServer();
  module.reset();
  if (FAILED(hr)) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    Fail(std::string(remove ? "DllUnregisterServer" : "DllRegisterServer") + " of " + path + " failed (" + code +
         "); the registry is " + RegistryLocation());
    return kExitFailed;
  }
  Print(remove ? "unregistered " + path + " from " + RegistryLocation() + "\n"
               : "registered " + path + " in " + RegistryLocation() + "\n");
  return kExitOk;
}

int RunCheckMaps(const Options& options) {
  std::string folder = options.mapDirectory;
  if (folder.empty()) folder = DirectoryOf(ResolveModulePath(""));
  MapCheckResult result = CheckMaps(folder);
  Print(FormatMapCheck(result));
  return result.errors > 0 ? kExitInvalidMaps : kExitOk;
}

int Run(const std::vector<std::string>& args) {
  Options options;
  std::string error;
  if (!ParseCommandLine(args, &options, &error)) return UsageError(options.command, error);
  if (options.help) {
    Print(HelpText(options.command));
    return kExitOk;
  }
  if (options.version) {
    Print("orvalink " ORVALINK_VERSION "\n");
    return kExitOk;
  }
  switch (options.command) {
    case Command::kRead: return RunRead(options);
    case Command::kSet: return RunSet(options);
    case Command::kSchema: return RunSchema(options);
    case Command::kRegister: return RunRegister(options, false);
    case Command::kUnregister: return RunRegister(options, true);
    case Command::kCheckMaps: return RunCheckMaps(options);
    case Command::kNone: break;
  }
  return UsageError(options.command, "no command given");
}

}  // namespace
}  // namespace orvalink::cli

int main(int argc, char** argv) {
  orvalink::cli::UseUtf8Console();
  std::vector<std::string> args(argv + 1, argv + argc);
  return orvalink::cli::Run(args);
}
