// Whole-axis edits of a frame: new row or column labels, the duplicate-label flag, and
// taking a column out. Each returns a new frame and leaves its input as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "frame/model/column_store.h"
#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/index_label.h"

namespace qv::frame {

// Axis 0: a row index from the labels under the old index's name (no row MultiIndex).
// Axis 1: column names from the labels' texts, typed labels kept, no column
// MultiIndex. Errors: "set_axis: axis must be 0 or 1, got {}", LengthMismatch (labels,
// axis length), and while the frame refuses duplicate labels "set_axis: duplicate
// labels are present"; two labels of one text (1 and "1") cannot both key a column.
DataFrame frame_set_axis(const DataFrame& frame, std::vector<types::IndexLabel> labels, std::int64_t axis);

// A clone with the flag set (none keeps it). Setting false on a frame with a repeated
// row label, MultiIndex row or column name: "set_flags: duplicate labels are present".
DataFrame frame_set_flags(const DataFrame& frame, std::optional<bool> allows_duplicate_labels);

// The popped column as a Series, or every column of a repeated name as a frame.
struct PoppedColumns {
  std::variant<Series, DataFrame> popped;
  DataFrame rest;  // the frame without every column of the name
};
// KeyError-category "column '{}' not found" when no column bears the name.
PoppedColumns frame_pop(const DataFrame& frame, std::string_view name);

// Walks a store's columns in name order (byte order of the names), a repeated name's
// columns by position. The store must outlive the iterator.
class ColumnStoreIter {
 public:
  explicit ColumnStoreIter(const ColumnStore& store);

 private:
  friend std::optional<StoreEntry> column_store_iter_next(ColumnStoreIter& it);
  const EagerParts* parts_;
  NameIndex::const_iterator name_;
  std::uint64_t k_ = 0;
};
// The next (name, column) entry; none at the end.
std::optional<StoreEntry> column_store_iter_next(ColumnStoreIter& it);

}  // namespace qv::frame
