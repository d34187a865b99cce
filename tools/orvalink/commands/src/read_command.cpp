// `orvalink read`: reads the device's elements through the provider and
// prints them, tables as tables; several devices at once when several are
// named (fleet.h), each printed whole in the order given.
#include <algorithm>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/fleet.h"
#include "device/device.h"
#include "device/element_tree.h"
#include "device/label_table.h"
#include "device/read_outcome.h"
#include "output/command_output.h"
#include "render/console.h"
#include "render/tree_output.h"

namespace orvalink::cli {
namespace {

// Resolves all names first, then connects, reads and prints, so a mistyped element or column ends
// in a usage error before Connect is called. With several set, the output is marked as one
// device's among others.
ExitCode ReadDevice(const Options& options, const std::string& device, const Auth* auth,
                    bool several) {
  Device opened;
  if (ExitCode code = OpenDevice(options, &opened); code != kExitOk) return code;

  // What to print, and the nodes to read for it. Columns named alone print
  // as their table with those columns: several of one table, as one table.
  std::vector<Selection> selections;
  // These pointers, like those in the selections, lead into the tree under opened.root, so opened
  // has to outlive them.
  std::vector<ElementNode*> toRead;
  std::vector<ElementNode*> tablesOfColumns;
  if (options.elements.empty()) {
    selections.push_back({&opened.root, {}});
    toRead.push_back(&opened.root);
  }
  for (const std::string& element : options.elements) {
    ElementNode* table = nullptr;
    std::string error;
    ElementNode* node = FindNamedNode(opened.root, element, &table, &error);
    if (node == nullptr) return UsageError(options.command, error);
    toRead.push_back(node);
    if (table == nullptr) {
      selections.push_back({node, {}});
      continue;
    }
    // A table named whole has no columns in its selection and is passed over here. Naming table T
    // and then its columns A and B gives two selections: T whole, and T with A and B.
    auto same = std::find_if(selections.begin(), selections.end(), [&](const Selection& s) {
      return s.node == table && !s.columns.empty();
    });
    if (same != selections.end()) {
      same->columns.push_back(node);
    } else {
      selections.push_back({table, {node}});
      // Reached once for a table, when its first column is named; later columns join the selection
      // found above, so ReadRows runs once for it.
      tablesOfColumns.push_back(table);
    }
  }
  // Only checks the names, and drops the nodes found; the text output gets the names themselves
  // further down.
  for (const std::string& column : options.columns) {
    ElementNode* table = nullptr;
    std::string error;
    if (FindNamedNode(opened.root, column, &table, &error) == nullptr || table == nullptr) {
      return UsageError(
          options.command,
          "--columns: " +
              (table == nullptr && error.empty() ? column + " is not a column of a table" : error));
    }
  }
  if (ExitCode code = Connect(options, device, auth, &opened); code != kExitOk) return code;

  size_t total = 0;
  // Summed over the same list the loop below reads, so an element named twice counts twice in
  // both.
  for (ElementNode* node : toRead) total += CountScalars(*node);
  ProgressLine progress;
  TreeReader reader(total, [&](size_t done, size_t all) { progress.Update(done, all); });
  reader.SetProbe(FirstScalar(opened.root));
  bool complete = true;
  for (ElementNode* node : toRead) {
    // A false result stops the loop and leaves the remaining nodes unread; what has come in so far
    // may still be printed.
    complete = reader.Read(node);
    if (!complete) break;
  }
  progress.Finish();
  ReadTally tally = TallyOf(reader, complete, total);
  tally.marked = true;
  const ReadOutcome outcome = OutcomeOfRead(&opened, tally);
  if (!outcome.shown) {
    Fail(outcome.message);
    return outcome.exit;
  }
  // Columns read alone: their tables' rows, once every column is in.
  for (ElementNode* table : tablesOfColumns) {
    // None of the table's children was read, as when reading stopped before reaching them, so
    // there are no rows to build.
    if (std::all_of(table->children.begin(), table->children.end(),
                    [](const ElementNode& c) { return !c.read; })) {
      continue;
    }
    ReadRows(table);
  }

  const LabelTable labels = LabelTable::Load(opened.mapFolder);
  for (const std::string& warning : labels.warnings()) WarnOnce(warning);
  if (options.json) {
    Json document = ReadJson(device, selections, outcome.complete, &labels);
    AddProviderJson(opened, &document);
    Print(JsonText(document, several));
  } else {
    TextOptions text;
    text.width = OutputWidth();
    text.wide = options.wide;
    text.columns = options.columns;
    text.labels = &labels;
    text.raw = options.raw;
    Print((several ? "device " + EscapeControls(device) + "\n" : "") + ReadText(selections, text));
  }
  // A read can be shown and still carry a message, for instance when it is incomplete; it then
  // follows the output, and the exit code is the outcome's.
  if (!outcome.message.empty()) Fail(outcome.message);
  return outcome.exit;
}

}  // namespace

ExitCode RunRead(const Options& options) {
  // A devices file takes the other path even if it names a single device, so its text output still
  // gets the "device" heading.
  if (options.devices.size() == 1 && options.devicesFile.empty())
    return ReadDevice(options, options.devices[0], nullptr, false);
  return RunForDevices(options,
                       [](const Options& own, const std::string& device, const Auth* auth) {
                         // Uses the options handed to the callback, not the outer ones, as these
                         // are the ones meant for this device.
                         return ReadDevice(own, device, auth, true);
                       });
}

}  // namespace orvalink::cli
