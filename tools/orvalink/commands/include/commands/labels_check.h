// The labels-file checker of check-maps: reads the labels file beside each
// of the five map files of a folder (labels_file.h) and reports what a host
// reading it would trip over.
//
// Errors: a line that does not parse (four tab-separated columns of a
// well-formed OID, a kind, a value of that kind and a name). Warnings: a
// label whose OID no line of the map files names (column 3), and the same
// value of the same object named twice (the first name is the one a host
// shows). A missing labels file is no fault: the files are optional.
// check-maps checks labels only beside map files that load without error. Line
// numbers count every line from 1. Any thread; reads files only.
#pragma once

#include <string>
#include <vector>

#include "commands/map_check.h"

namespace orvalink::cli {

// Diagnostics for the labels files of directory, in the order of the map
// files, then of their lines.
std::vector<MapDiagnostic> CheckLabels(const std::string& directory);

}  // namespace orvalink::cli
