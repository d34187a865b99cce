/*
 * Builds the text of one map file in passes over a single list: choose the objects, give each its
 * position, add lines for index objects found nowhere else, sort by OID, hand out ids, then
 * format. Ids are complete before formatting starts, because a table's line names the ids of
 * objects that stand later in the list. What ReadExistingMaps collects reaches WriteMapLines
 * through the options. A line counts only once the schema library's ParseLine accepts it, and
 * LabelsText formats the labels gathered along the way.
 */
#include "mib/map_writer.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "schema/map_file_parser.h"
#include "schema/schema_table.h"

namespace orvalink::cli::mib {
namespace {

// The format's promise (maps/README.md).
constexpr size_t kMaxLineLength = 255;
// Id 1 is the root of the tree (HRMap.txt); ids 994 to 999 are the device
// settings a host supplies.
constexpr int32_t kRootId = 1;
constexpr int32_t kFirstSettingId = 994;
constexpr int32_t kLastSettingId = 999;
// A table line has four index entries.
constexpr size_t kIndexEntries = 4;

// The other kinds are containers. The position pass relies on this split: a value never encloses
// another object.
bool IsValue(const MibObject& object) {
  return object.kind == MibObjectKind::kScalar || object.kind == MibObjectKind::kColumn;
}

bool Readable(const MibObject& object) { return object.access != "not-accessible"; }

bool StartsWith(const std::vector<uint32_t>& oid, const std::vector<uint32_t>& prefix) {
  return oid.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), oid.begin());
}

// Used only for an object without a kindKeyword. A scalar leaves the switch and is judged by its
// syntax: gauge32 gives dynamic, integer gives static.
std::string KindKeyword(const MibObject& object) {
  switch (object.kind) {
    case MibObjectKind::kTable: return "table";
    case MibObjectKind::kRow:
    case MibObjectKind::kGroup: return "row";
    case MibObjectKind::kColumn: return "dynamic";
    case MibObjectKind::kScalar: break;
  }
  static const std::set<std::string> kChanging = {"counter32", "gauge32", "timeticks", "counter64"};
  return kChanging.count(object.syntax) ? "dynamic" : "static";
}

// One line to write, before its id is known.
struct Pending {
  // Not owned: it points into mibs.objects or into indexObjects, whose elements must stay where
  // they are while lines are pending.
  const MibObject* object;  // one of the objects read, or an index line's
  bool indexOnly = false;   // an index object of another module, out of the tree
  std::string position;
};

std::string ModuleList(const std::vector<MibModuleInfo>& modules) {
  std::string text;
  for (const MibModuleInfo& module : modules) {
    if (!text.empty()) text += ", ";
    text += module.name +
            (module.revision.empty() ? " (no revision)" : " (revision " + module.revision + ")");
  }
  return text;
}

}  // namespace

std::string FirstSentence(const std::string& description, size_t maxLength) {
  std::string folded;
  for (char c : description) {
    bool blank =
        c == ' ' || c == '\t' || c == '\n' || c == '\r' || static_cast<unsigned char>(c) < 0x20;
    if (blank) {
      // A space is added only after a non-blank, so leading blanks vanish and a run of them
      // becomes one.
      if (!folded.empty() && folded.back() != ' ') folded += ' ';
    } else {
      folded += c;
    }
  }
  while (!folded.empty() && folded.back() == ' ') folded.pop_back();
  // The stop must be followed by a space, so the point in "Version 1.2" does not end the sentence.
  if (size_t stop = folded.find(". "); stop != std::string::npos) folded.resize(stop);
  if (!folded.empty() && folded.back() == '.') folded.pop_back();
  if (folded.size() > maxLength) {
    size_t keep = maxLength >= 3 ? maxLength - 3 : 0;
    // With maxLength 10, "Number of pages" has keep 7; the last blank at or before 7 is at 6, past
    // the middle, so the result is "Number...", 9 bytes. A blank in the first half would lose too
    // much, so the text is then cut at keep.
    size_t blank = folded.rfind(' ', keep);
    folded.resize(blank != std::string::npos && blank > keep / 2 ? blank : keep);
    folded += maxLength >= 3 ? "..." : "";
  }
  return folded;
}

ExistingMaps ReadExistingMaps(const std::string& folder, const std::string& replaced) {
  ExistingMaps existing;
  std::error_code ignored;
  for (const char* name : kMapFileNames) {
    std::filesystem::path path = std::filesystem::path(folder) / name;
    // equivalent compares the files themselves, so another spelling of the same path is
    // recognized. If the output does not exist yet the call yields false and nothing is left out.
    if (!replaced.empty() && std::filesystem::equivalent(path, replaced, ignored)) continue;
    // A file that cannot be opened is treated as absent: getline fails at once and the loop body
    // never runs.
    std::ifstream file(path, std::ios::binary);
    for (std::string line; std::getline(file, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (IsCommentLine(line)) continue;
      std::unique_ptr<ElementDefinition> definition = ParseLine(line);
      if (!definition) continue;
      existing.ids.insert(definition->id);
      // try_emplace keeps the first id: if lines with ids 1051 and 1060 bear the same OID, 1051
      // stays. WriteMapLines looks these keys up with OidString, so both functions must spell an
      // OID alike.
      existing.idByOid.try_emplace(OidText(definition->oid), definition->id);
    }
  }
  return existing;
}

// Expects mibs.objects sorted by OID, so that whatever a container holds follows it directly. On
// failure ok stays false and error says why; warnings gathered before that are still returned.
WrittenMaps WriteMapLines(const MibReadResult& mibs, const MapWriterOptions& options) {
  WrittenMaps written;
  // Positions: the chain of containing groups, tables and rows.
  std::vector<Pending> pending;
  // Points into pending, which therefore must not grow until the position pass is over.
  std::vector<const Pending*> open;  // containers enclosing the current object
  std::set<std::vector<uint32_t>> generated;
  const std::vector<MibObject>& objects = mibs.objects;
  for (size_t i = 0; i < objects.size(); ++i) {
    const MibObject& object = objects[i];
    if (object.kind == MibObjectKind::kTable) {
      // A table whose columns are all index objects that cannot be read
      // has nothing to read: it is left out, with its row and columns.
      size_t end = i + 1;
      bool readable = false;
      // Ends at the first object outside the table, so end is also the place to go on from if the
      // table is skipped.
      for (; end < objects.size() && StartsWith(objects[end].oid, object.oid); ++end)
        readable = readable || (IsValue(objects[end]) && Readable(objects[end]));
      if (!readable) {
        // The loop's ++i then lands on end, the first object after the table.
        i = end - 1;
        continue;
      }
    }
    if (OidString(object.oid).size() > kMaxOidTextLength) {
      written.warnings.push_back(object.file + ":" + std::to_string(object.line) + ": " +
                                 object.name +
                                 " left out: its OID is longer than a map file holds");
      continue;
    }
    generated.insert(object.oid);
    pending.push_back({&object, false, ""});
  }
  for (Pending& line : pending) {
    // Leaves the containers that do not hold this object; what remains on the stack is its chain
    // of ancestors, outermost first.
    while (!open.empty() && !StartsWith(line.object->oid, open.back()->object->oid))
      open.pop_back();
    if (IsValue(*line.object) && !Readable(*line.object)) continue;  // out of the tree
    // The leading 1 is the root. A group whose OID ends in 3 gets 1.3, and a scalar ending in 5
    // below it gets 1.3.5.
    std::string position = "1";
    for (const Pending* container : open)
      position += "." + std::to_string(container->object->oid.back());
    line.position = position + "." + std::to_string(line.object->oid.back());
    if (!IsValue(*line.object)) open.push_back(&line);
  }
  // Index objects that neither these lines nor the other map files hold.
  std::deque<MibObject> indexObjects;  // holds the extra lines' objects
  std::vector<Pending> extra;
  for (const Pending& line : pending) {
    if (line.object->kind != MibObjectKind::kRow) continue;
    for (size_t i = 0; i < line.object->indexOids.size(); ++i) {
      const auto& oid = line.object->indexOids[i];
      // generated also holds the index objects added below, so an index shared by several rows
      // gets one line.
      if (generated.count(oid) || options.existing.idByOid.count(OidString(oid))) continue;
      MibObject index;
      index.kind = MibObjectKind::kColumn;
      index.name = line.object->indexNames[i];
      index.oid = oid;
      index.syntax = "integer";
      index.description = "Index of " + line.object->name + ", defined by another module";
      generated.insert(oid);
      // A deque keeps its elements in place when it grows at the end, so the pointer stored in the
      // next line stays valid; a vector could move them.
      indexObjects.push_back(std::move(index));
      extra.push_back({&indexObjects.back(), true, ""});
    }
  }
  for (Pending& e : extra) pending.push_back(std::move(e));
  // The added index lines came last; sorting puts them at their OID, so ids rise with the OID and
  // a table's row follows its table.
  std::stable_sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
    return a.object->oid < b.object->oid;
  });

  if (pending.empty()) {
    std::string names;
    for (const MibModuleInfo& module : mibs.modules)
      names += (names.empty() ? "" : ", ") + module.name;
    written.error = "the modules define no object under the roots asked for (" + names +
                    ": no scalar, table or column to write)";
    return written;
  }
  // Ids, in OID order.
  written.idsNeeded = pending.size();
  std::vector<int32_t> ids;
  // The counter has 64 bits so that a lastId at the int32_t maximum cannot overflow it. For four
  // objects from 992, with no id in use, the ids are 992, 993, 1000 and 1001.
  for (int64_t id = options.firstId; id <= options.lastId && ids.size() < pending.size(); ++id) {
    if (id <= kRootId || (id >= kFirstSettingId && id <= kLastSettingId)) continue;
    if (options.existing.ids.count(static_cast<int32_t>(id))) continue;
    ids.push_back(static_cast<int32_t>(id));
  }
  if (ids.size() < pending.size()) {
    size_t free = ids.size();
    written.error = "the id range " + std::to_string(options.firstId) + "-" +
                    std::to_string(options.lastId) + " has " + std::to_string(free) +
                    " free ids; " + std::to_string(pending.size()) +
                    " are needed: name the subtrees to write with --root (snmpwalk of the"
                    " vendor's subtree shows those a printer answers), or widen the range";
    return written;
  }
  // Starts from the other files' ids and then overwrites: where an OID is in both, a table names
  // the line written here.
  std::map<std::string, int32_t> idByOid = options.existing.idByOid;
  for (size_t i = 0; i < pending.size(); ++i) idByOid[OidString(pending[i].object->oid)] = ids[i];

  std::string text =
      "-- " + options.mapFileName + ": written by `orvalink maps from-mib` from " +
      ModuleList(mibs.modules) + ".\n" + "-- Ids " + std::to_string(ids.front()) + "-" +
      std::to_string(ids.back()) +
      " in OID order. Columns as maps/README.md describes them; kind\n"
      "-- dynamic for counters, gauges, time ticks and table columns, static for other scalars.\n";
  for (size_t i = 0; i < pending.size(); ++i) {
    const Pending& line = pending[i];
    const MibObject& object = *line.object;
    std::vector<std::string> entries;
    if (object.kind == MibObjectKind::kTable) {
      // The table's row is the next object, its entry (OID table.1).
      const MibObject* row =
          i + 1 < pending.size() && pending[i + 1].object->kind == MibObjectKind::kRow
              ? pending[i + 1].object
              : nullptr;
      // Each index OID has an id by now: it was among the objects, in the other files, or was
      // given a line above.
      for (size_t k = 0; row != nullptr && k < row->indexOids.size(); ++k) {
        if (k == kIndexEntries) {
          written.warnings.push_back(object.file + ":" + std::to_string(object.line) + ": " +
                                     object.name + " has " + std::to_string(row->indexOids.size()) +
                                     " index objects; a map line names the first 4");
          break;
        }
        entries.push_back(std::to_string(idByOid[OidString(row->indexOids[k])]));
      }
    }
    std::string columns[15];
    columns[0] = object.name;
    columns[1] = std::to_string(ids[i]);
    columns[2] = OidString(object.oid);
    columns[3] = line.position;
    columns[7] = object.syntax;
    columns[8] = line.indexOnly ? "not-accessible" : object.access;
    columns[10] = line.indexOnly                ? "fixed"
                  : !object.kindKeyword.empty() ? object.kindKeyword
                                                : KindKeyword(object);
    // Entries fill columns 11 to 14; the limit of kIndexEntries keeps this inside the 15 columns.
    for (size_t k = 0; k < entries.size(); ++k) columns[11 + k] = entries[k];
    // Starts with the 14 tabs between 15 columns. The description is still empty here, so if the
    // other columns take 80 characters, length is 94 and 161 remain for it.
    size_t length = 14;
    for (const std::string& column : columns) length += column.size();
    std::string description = object.kind == MibObjectKind::kGroup && object.description.empty()
                                  ? "Objects under " + object.name
                                  : object.description;
    columns[4] = FirstSentence(description, length < kMaxLineLength ? kMaxLineLength - length : 0);
    std::string out;
    for (int c = 0; c < 15; ++c) out += (c ? "\t" : "") + columns[c];
    // The id of a refused line is not given to another, so the written ids can have a gap.
    if (!ParseLine(out)) {
      written.warnings.push_back(object.file + ":" + std::to_string(object.line) + ": " +
                                 object.name + " left out: the provider would refuse its line");
      continue;
    }
    text += out + "\n";
    ++written.lines;
    // Labels are added only after the line is accepted, so a left-out object brings none.
    for (const NamedNumber& n : object.enumeration) {
      written.labels.push_back({columns[2], LabelKind::kEnum, std::to_string(n.value), n.name});
    }
    for (const NamedNumber& n : object.bits) {
      written.labels.push_back({columns[2], LabelKind::kBit, std::to_string(n.value), n.name});
    }
  }
  written.mapText = std::move(text);
  written.ok = true;
  return written;
}

std::string LabelsText(const std::vector<Label>& labels, const std::string& mapFileName,
                       const std::vector<MibModuleInfo>& modules) {
  std::string text =
      "# Labels of " + mapFileName + ": written by `orvalink maps from-mib` from " +
      ModuleList(modules) + ".\n" +
      "# OID, kind (enum, bit, oid), value, name; tab-separated. See maps/README.md.\n";
  for (const Label& label : labels) text += FormatLabelLine(label) + "\n";
  return text;
}

}  // namespace orvalink::cli::mib
