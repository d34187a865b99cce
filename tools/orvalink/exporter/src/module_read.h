// ModuleRead: the values of an exporter module's elements (configuration.h)
// read from an open device, as the samples of its series:
//
// - a number: a gauge orvalink_NAME, NAME the element's map-file name with
//   every character outside [a-zA-Z0-9_] made '_'; an enumeration's value
//   also with a `label` label holding its name from the labels files;
// - a text (a date, an octet string's hex): orvalink_NAME_info 1, the text
//   in the `value` label;
// - a table's column: one series per row, the row's instance in the
//   `index` label, and a label for each of the module's lookups of the
//   table holding the row's value of the lookup's column.
//
// A scalar is one series, a group its scalars and tables, a table its
// columns, a column the column alone. Runs on the probe's worker thread,
// with the device it was given.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "device/configuration.h"
#include "device/device.h"
#include "device/label_table.h"
#include "device/read_outcome.h"

namespace orvalink::exporter {

struct Sample {
  std::string name;
  std::string help;
  double value = 0;
  std::vector<std::pair<std::string, std::string>> labels;
};

struct ModuleReadResult {
  bool answered = false;  // the device answered the read
  std::vector<Sample> samples;
  std::string error;     // an element or lookup the map files do not hold; nothing read
  cli::ReadTally tally;  // how the read went
};

// Reads module's elements from device until the deadline.
ModuleReadResult ReadModule(cli::Device* device, const cli::ExporterModule& module,
                            const cli::LabelTable& labels,
                            std::chrono::steady_clock::time_point deadline);

// orvalink_ and name with each character outside [a-zA-Z0-9_] made '_'.
std::string SeriesName(const std::string& name);

}  // namespace orvalink::exporter
