// MapWriter: turns the objects MibReader read into map-file lines (the
// format of maps/README.md) and labels-file lines (labels_file.h).
//
//   name  id  OID  position  description  -  -  syntax  access  -  kind  index...
//
// - ids come from the range asked for, in OID order, skipping ids the other
//   map files already use, the root's id 1 and the settings' ids 994 to 999;
//   the same objects and used ids always give the same ids;
// - position: a group, table or row is a level below the nearest such object
//   that contains it (the tree's root is level 1, so a top-level group is at
//   level 2), each component the object's last sub-identifier; objects that
//   cannot be read (not-accessible, accessible-for-notify) have none, so they
//   name an index without standing in the tree;
// - kind: `table`, `row` (for rows and groups of scalars); for a value, a
//   MIB cannot say whether it changes, so: `dynamic` for counters, gauges,
//   time ticks and every table column, `static` for the other scalars,
//   unless the object's kindKeyword says otherwise;
// - a table whose columns are all index objects that cannot be read has
//   nothing to read and is left out;
// - index entries: the ids of the row's INDEX objects, found among the
//   objects written, else in the other map files (hrDeviceIndex is 1051);
//   an index object found in neither gets a line of its own without a
//   position, so the table can still name it;
// - the description is the DESCRIPTION's first sentence, on one line,
//   shortened so the line stays within 255 characters.
// Pure functions of their arguments; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "labels/labels_file.h"
#include "mib/mib_reader.h"

namespace orvalink::cli::mib {

// What the map files of a folder already hold.
struct ExistingMaps {
  std::set<int32_t> ids;
  std::map<std::string, int32_t> idByOid;  // OID text (column 3) to the first id bearing it
};

// Reads the five map files of folder (those present), leaving out the one
// whose path is replaced (its lines are about to be written anew).
ExistingMaps ReadExistingMaps(const std::string& folder, const std::string& replaced);

struct MapWriterOptions {
  int32_t firstId = 0;
  int32_t lastId = 0;
  ExistingMaps existing;
  std::string mapFileName;  // for the header, e.g. "VessMap.txt"
};

struct WrittenMaps {
  bool ok = false;
  std::string error;  // when !ok: why (the range too small says how many ids are needed)
  size_t idsNeeded = 0;
  std::string mapText;  // header and lines, each ending in a line feed
  std::vector<Label> labels;
  std::vector<std::string> warnings;
  size_t lines = 0;  // definition lines written
};

WrittenMaps WriteMapLines(const MibReadResult& mibs, const MapWriterOptions& options);

// The labels file's text for labels, with a header naming the map file.
std::string LabelsText(const std::vector<Label>& labels, const std::string& mapFileName,
                       const std::vector<MibModuleInfo>& modules);

// The first sentence of a DESCRIPTION on one line: blanks and line ends
// folded to single spaces, cut before the first ". " (its full stop
// dropped), at most maxLength bytes (cut at a blank, ending in "...").
std::string FirstSentence(const std::string& description, size_t maxLength);

}  // namespace orvalink::cli::mib
