// RowCursor; see row_cursor.h.
#include "elements/row_cursor.h"

#include <algorithm>

#include "platform/no_throw_call.h"

namespace orvalink {

namespace {

// One step on, wrapping as the 32-bit counter it is rather than overflowing.
int32_t StepOn(int32_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value) + 1u); }

}  // namespace

RowCursor::RowCursor(Grouping grouping) noexcept : grouping_(grouping) {
  // The one row of a table not read yet, standing for no instance.
  NoThrowCall([&] { rows_.groups.emplace_back().rows.emplace_back(); });
}

void RowCursor::AddColumn(const ValueLists* lists) noexcept {
  if (!NoThrowCall([&] { columns_.push_back(lists); })) columnMissing_ = true;
}

void RowCursor::RemoveColumn(const ValueLists* lists) noexcept {
  columns_.erase(std::remove(columns_.begin(), columns_.end(), lists), columns_.end());
}

const TableRows& RowCursor::Rows() noexcept {
  if (!stale_) return rows_;
  // Out of memory keeps the rows grouped before, and the next call tries
  // again.
  if (columnMissing_) {
    rows_.groups.clear();
    stale_ = false;
  } else if (NoThrowCall([&] { rows_ = GroupRows(columns_, grouping_); })) {
    stale_ = false;
  }
  return rows_;
}

int32_t RowCursor::RowCount() noexcept {
  return static_cast<int32_t>(std::min<size_t>(Rows().RowCount(), INT32_MAX));
}

const RowGroup* RowCursor::CurrentGroup() noexcept {
  const std::vector<RowGroup>& groups = Rows().groups;
  const int32_t group = groupIndex_ < 0 ? 0 : groupIndex_;
  return static_cast<size_t>(group) < groups.size() ? &groups[static_cast<size_t>(group)] : nullptr;
}

RowCursor::Step RowCursor::Next() noexcept {
  const int32_t lastGroup = LastGroup();
  rowPosition_ = StepOn(rowPosition_);
  if (rowPosition_ == 0 && !groupMarked_ && lastGroup > 0) {
    // A group starts, and there are several: its marker comes first.
    if (groupIndex_ >= lastGroup) return Step::kEnd;
    groupIndex_ = StepOn(groupIndex_);
    groupMarked_ = true;
    return Step::kGroupMarker;
  }
  const RowGroup* group = CurrentGroup();
  const int32_t lastRow = group != nullptr ? static_cast<int32_t>(group->rows.size()) - 1 : -1;
  if (rowPosition_ > lastRow && groupIndex_ < lastGroup) {
    // The end of a group, ready for the next one.
    rowPosition_ = -1;
    groupMarked_ = false;
    return Step::kEnd;
  }
  return rowPosition_ >= 0 && rowPosition_ <= lastRow ? Step::kRow : Step::kEnd;
}

void RowCursor::Skip(uint32_t n) noexcept {
  const std::vector<RowGroup>& groups = Rows().groups;
  size_t before = 0;  // rows of the groups before g
  for (size_t g = 0; g < groups.size(); ++g) {
    if (n - before < groups[g].rows.size()) {
      groupIndex_ = static_cast<int32_t>(g);
      rowPosition_ = static_cast<int32_t>(n - before);
      return;
    }
    before += groups[g].rows.size();
  }
  // Past the last row: just past the end of the last group.
  groupIndex_ = groups.empty() ? 0 : static_cast<int32_t>(groups.size() - 1);
  rowPosition_ = groups.empty() ? 0 : static_cast<int32_t>(groups.back().rows.size());
}

void RowCursor::Reset() noexcept {
  rowPosition_ = -1;
  groupIndex_ = -1;
  groupMarked_ = false;
}

const OidArray* RowCursor::CurrentInstance() noexcept {
  const RowGroup* group = CurrentGroup();
  if (group == nullptr || rowPosition_ < 0 ||
      static_cast<size_t>(rowPosition_) >= group->rows.size()) {
    return nullptr;
  }
  const OidArray& instance = group->rows[static_cast<size_t>(rowPosition_)];
  return instance.empty() ? nullptr : &instance;
}

}  // namespace orvalink
