// LabelTable: the labels files of a map folder loaded for looking names up,
// so that a host can say `toner` where the device sent 3 (labels_file.h
// describes the files).
//
// The table owns copies of every label it read. A value named twice keeps
// its first name, as check-maps warns. Built once, then only read: any
// number of threads may look names up at once.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "labels/labels_file.h"

namespace orvalink::cli {

class LabelTable {
 public:
  LabelTable() = default;

  // The labels files beside the five map files of directory. A missing file
  // is no fault (labels are optional); a line that does not parse is left
  // out, the other lines kept, and the file gets one warning (warnings()).
  static LabelTable Load(const std::string& directory);

  // Adds the labels of one file's text; lines that do not parse are left
  // out. Returns how many were, and the first one's number.
  struct Skipped {
    size_t lines = 0;
    size_t firstLine = 0;
  };
  Skipped AddText(std::string_view text);

  // One line per labels file Load found lines it could not parse in: the
  // file's path, how many lines, and the first one's number.
  const std::vector<std::string>& warnings() const { return warnings_; }

  // The name of a value of the object oid (dotted decimal, as column 3 of
  // a map line writes it); null when the files name none. The pointer lives
  // as long as the table.
  const std::string* Find(std::string_view oid, LabelKind kind, std::string_view value) const;
  const std::string* EnumName(std::string_view oid, int64_t value) const;
  const std::string* BitName(std::string_view oid, int bit) const;

  size_t size() const { return names_.size(); }

 private:
  using Key = std::tuple<std::string, LabelKind, std::string>;
  std::map<Key, std::string, std::less<>> names_;
  std::vector<std::string> warnings_;
};

}  // namespace orvalink::cli
