// `orvalink read`: reads the device's elements through the provider and
// prints them, tables as tables.
#include <algorithm>
#include <string>
#include <vector>

#include "command_output.h"
#include "commands.h"
#include "console.h"
#include "element_tree.h"
#include "session.h"
#include "tree_output.h"

namespace orvalink::cli {

ExitCode RunRead(const Options& options) {
  Session session;
  if (ExitCode code = OpenSession(options, &session); code != kExitOk) return code;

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
  if (ExitCode code = ConnectDevice(options, &session); code != kExitOk) return code;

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

}  // namespace orvalink::cli
