// `orvalink set`: writes values typed on the command line to the device's
// elements, each read back to tell whether the device took it.
//
// Every assignment is checked against the tree (an element that holds a
// value, an instance for a table's cell, a value its syntax takes) and the
// tables of the cells are read, their instances checked, before anything is
// written: a cell is written to the row of the instance it names, as read.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "device/device.h"
#include "device/element_tree.h"
#include "device/read_outcome.h"
#include "host/completion_callback.h"
#include "host/variant.h"
#include "output/command_output.h"
#include "platform/com_ptr.h"
#include "render/json_document.h"
#include "render/tree_output.h"
#include "render/value_text.h"
#include "schema/element_definition.h"
#include "snmp_client/error_status_names.h"

namespace orvalink::cli {
namespace {

// What became of one assignment.
enum class SetOutcome {
  kSet,        // written, and reads back as written
  kReadsBack,  // written, but reads back otherwise
  kRefused,    // the device refused the write
  kNoAnswer,   // the device did not answer the write
};

// The outcome as the JSON output names it.
const char* OutcomeName(SetOutcome outcome) {
  switch (outcome) {
    case SetOutcome::kSet: return "set";
    case SetOutcome::kReadsBack: return "reads back";
    case SetOutcome::kRefused: return "refused";
    case SetOutcome::kNoAnswer: return "no answer";
  }
  return "";
}

// "sysLocation (706)", "prtInputMediaName (2562@1.5)": the element as the
// messages of its assignment name it.
std::string TargetLabel(const Assignment& assignment, const ElementNode& node) {
  return EscapeForTerminal(node.name) + " (" + std::to_string(node.id) +
         (assignment.instance ? "@" + *assignment.instance : std::string()) + ")";
}

// The VARIANT `set` puts for a value typed on the command line, typed by
// the element's syntax; false with *error when it does not fit.
bool TypedValue(const Assignment& assignment, const ElementNode& node, host::Variant* variant,
                Value* expected, std::string* error) {
  if (node.syntax == kMapSyntaxDateAndTime) {
    *error = TargetLabel(assignment, node) + " holds a DateAndTime, which cannot be written";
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
  const long long high =
      isUnsigned ? std::numeric_limits<uint32_t>::max() : std::numeric_limits<int32_t>::max();
  char* end = nullptr;
  errno = 0;
  long long number = std::strtoll(assignment.value.c_str(), &end, 10);
  if (assignment.value.empty() || *end != '\0' || errno != 0 || number < low || number > high) {
    *error = TargetLabel(assignment, node) + " takes a number from " + std::to_string(low) +
             " to " + std::to_string(high) + ", not \"" + assignment.value + "\"";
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
  SetOutcome outcome = SetOutcome::kNoAnswer;
  Value readBack;
  // A refusal's error status, where the element keeps its exchange's
  // counts; 0 when not known.
  int errorStatus = 0;
  // A write that got no answer where a read of the element got one: the
  // device drops the set, as agents do with a wrong write community.
  bool answersReads = false;
};

// The error status of the element's last operation, from IDSE_ELEMENT_INFO's
// exchange counts; 0 when the element keeps none (E_NOTIMPL) or got none.
int LastErrorStatus(IDSE_SCALAR* scalar) {
  platform::ComPtr<IDSE_ELEMENT_INFO> info;
  if (FAILED(scalar->QueryInterface(IID_IDSE_ELEMENT_INFO, info.put_void())) || !info) return 0;
  DSE_ELEMENT_EXCHANGE exchange{};
  return info->get_ElementExchange(&exchange) == S_OK ? exchange.errorStatus : 0;
}

// "notWritable (error status 17)", or "error status 42" for a status without
// a name.
std::string ErrorStatusText(int status) {
  const char* name = snmp_client::KnownErrorStatusName(status);
  const std::string number = "error status " + std::to_string(status);
  return name != nullptr ? std::string(name) + " (" + number + ")" : number;
}

// Places the table's cursor on the cell's row, the rows read anew from the
// cursor (a read of one column may have changed them). False when the table
// no longer holds the instance.
bool SeekCell(SetPlan* plan) {
  if (plan->table == nullptr) return true;
  ReadRows(plan->table);
  return SeekInstance(plan->table, *plan->assignment->instance);
}

// Puts the value into the element (into the row's record for a cell),
// writes it, and reads it back.
SetResult WriteOne(SetPlan* plan) {
  SetResult result;
  IDSE_SCALAR* scalar = plan->node->scalar.get();
  host::CompletionCallback callback;
  if (!SeekCell(plan) || FAILED(scalar->put_ElementValue(plan->variant.get()))) {
    result.outcome = SetOutcome::kRefused;  // no row to write to
    return result;
  }
  scalar->SetValue(&callback);
  DSE_ELEMENT_STATE state = DSE_ELEMENT_NO_ERROR;
  scalar->get_ElementState(&state);
  if (state != DSE_ELEMENT_NO_ERROR) {
    result.outcome = IsNoAnswer(state) ? SetOutcome::kNoAnswer : SetOutcome::kRefused;
    if (result.outcome == SetOutcome::kRefused) result.errorStatus = LastErrorStatus(scalar);
    if (result.outcome == SetOutcome::kNoAnswer) {
      scalar->GetValue(&callback);
      scalar->get_ElementState(&state);
      result.answersReads = !IsNoAnswer(state);
    }
    return result;
  }
  scalar->GetValue(&callback);
  scalar->get_ElementState(&state);
  SeekCell(plan);
  host::Variant value;
  scalar->get_ElementValue(value.get());
  result.readBack = ValueFromVariant(*value.get(), plan->node->syntax);
  result.outcome = result.readBack == plan->expected ? SetOutcome::kSet : SetOutcome::kReadsBack;
  return result;
}

// The text line of one assignment's outcome.
std::string ResultLine(const SetPlan& plan, const SetResult& result, const std::string& device) {
  std::string head = TargetLabel(*plan.assignment, *plan.node) + " = " +
                     ValueCell(plan.expected, plan.node->syntax) + ": ";
  switch (result.outcome) {
    case SetOutcome::kSet: return head + "set\n";
    case SetOutcome::kReadsBack:
      return head + "the device answered, but reads back " +
             (result.readBack.empty()
                  ? "nothing"
                  : "\"" + ValueCell(result.readBack, plan.node->syntax) + "\"") +
             "\n";
    case SetOutcome::kRefused:
      return head + "refused by the device" +
             (result.errorStatus != 0 ? ": " + ErrorStatusText(result.errorStatus)
                                      : std::string()) +
             "\n";
    case SetOutcome::kNoAnswer: break;
  }
  if (result.answersReads) {
    return head + "no answer from " + device +
           " to the set, though it answers reads: check the write community\n";
  }
  return head + "no answer from " + device + "\n";
}

// One assignment's outcome as an item of the JSON "results".
Json ResultJson(const SetPlan& plan, const SetResult& result) {
  return {
      {"id", plan.node->id},
      {"instance", plan.assignment->instance ? Json(*plan.assignment->instance) : Json(nullptr)},
      {"name", plan.node->name},
      {"value", JsonValue(plan.expected)},
      {"result", OutcomeName(result.outcome)},
      {"errorStatus", result.errorStatus != 0 ? Json(result.errorStatus) : Json(nullptr)},
      {"readBack", JsonValue(result.readBack)}};
}

// Why a cell's instance cannot be written: the table's instances as read,
// the first kShownInstances of them.
std::string NoSuchRowMessage(const ElementNode& table, const std::string& instance) {
  constexpr size_t kShownInstances = 20;
  std::string message = table.name + " (" + std::to_string(table.id) + ") has no row " + instance;
  if (table.rows.empty()) return message + "; it holds no rows";
  message += "; its " + std::to_string(table.rows.size()) +
             (table.rows.size() == 1 ? " row is " : " rows are ");
  for (size_t r = 0; r < table.rows.size() && r < kShownInstances; ++r) {
    message += (r == 0 ? "" : ", ") + table.rows[r].instance;
  }
  if (table.rows.size() > kShownInstances) message += ", ...";
  return message;
}

}  // namespace

ExitCode RunSet(const Options& options) {
  Device opened;
  if (ExitCode code = OpenDevice(options, &opened); code != kExitOk) return code;

  // Every assignment is checked before anything is written.
  std::vector<SetPlan> plans;
  for (const Assignment& assignment : options.assignments) {
    SetPlan plan{&assignment, nullptr, nullptr, host::Variant(), Value()};
    std::string error;
    plan.node = FindNamedNode(opened.root, assignment.element, &plan.table, &error);
    if (plan.node == nullptr) return UsageError(options.command, error);
    const std::string label = plan.node->name + " (" + std::to_string(plan.node->id) + ")";
    if (plan.node->type != DSE_SCALAR) {
      return UsageError(options.command,
                        label + " is a " + (plan.node->type == DSE_COLLECTION ? "table" : "group") +
                            ", not a value");
    }
    if (plan.table != nullptr && !assignment.instance) {
      return UsageError(options.command, label + " is a column of " + plan.table->name + " (" +
                                             std::to_string(plan.table->id) +
                                             "): name the row by its instance, as " +
                                             assignment.element + "@INSTANCE=VALUE");
    }
    if (plan.table == nullptr && assignment.instance) {
      return UsageError(options.command,
                        label + " is not in a table: write " + assignment.element + "=VALUE");
    }
    if (!options.force &&
        (plan.node->access == kAccessReadOnly || plan.node->access == kAccessNotAccessible)) {
      return UsageError(options.command,
                        label + " is " +
                            std::string(KeywordText(AccessKeywords(), plan.node->access)) +
                            " in the map files; --force sends the value all the same");
    }
    if (!TypedValue(assignment, *plan.node, &plan.variant, &plan.expected, &error)) {
      return UsageError(options.command, error);
    }
    plans.push_back(std::move(plan));
  }
  const std::string& device = options.devices.front();
  if (ExitCode code = Connect(options, device, nullptr, &opened); code != kExitOk) return code;

  // The cells' tables are read, once each, and every instance checked before
  // anything is written.
  std::vector<ElementNode*> tablesRead;
  for (SetPlan& plan : plans) {
    if (plan.table == nullptr) continue;
    if (std::find(tablesRead.begin(), tablesRead.end(), plan.table) == tablesRead.end()) {
      TreeReader reader(plan.table->children.size(), nullptr);
      if (!reader.Read(plan.table) || !reader.answered()) {
        Fail(NoAnswerMessage(opened, reader.failure(), reader.exchanges()));
        return kExitFailed;
      }
      tablesRead.push_back(plan.table);
    }
    if (!SeekInstance(plan.table, *plan.assignment->instance)) {
      return UsageError(options.command, NoSuchRowMessage(*plan.table, *plan.assignment->instance));
    }
  }

  bool allTaken = true;
  std::string text;
  Json json = JsonDocument();
  json["device"] = device;
  Json results = Json::array();
  for (SetPlan& plan : plans) {
    SetResult result = WriteOne(&plan);
    allTaken = allTaken && result.outcome == SetOutcome::kSet;
    text += ResultLine(plan, result, device);
    results.push_back(ResultJson(plan, result));
  }
  json["results"] = std::move(results);
  AddProviderJson(opened, &json);
  Print(options.json ? JsonText(json) : text);
  return allTaken ? kExitOk : kExitFailed;
}

}  // namespace orvalink::cli
