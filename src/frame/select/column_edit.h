// Whole-column edits of a frame: removing, popping, inserting and building a column from
// values, and replacing the column labels. Each returns a new frame; the source and every
// frame sharing its store are left as they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::frame {

// Every column bearing the name goes; KeyError-category "column '{}' not found" when none does.
DataFrame frame_without_column(const DataFrame& frame, std::string_view name);

struct PoppedColumn {
  Series column;  // the first column of the name, named by its own label
  DataFrame rest;  // the frame without every column of the name
};
PoppedColumn frame_pop_column(const DataFrame& frame, std::string_view name);

// A column inferred from the values, set as frame_set_column sets it (every namesake
// replaced, or appended last).
DataFrame frame_set_column_from_scalars(const DataFrame& frame, std::string name, std::vector<types::Scalar> values);

// New column labels (axis 1): one label per column, else LengthMismatch (new count, column
// count). The column MultiIndex and the axis name go; repeated labels are refused when the
// frame refuses duplicate labels. Axis 0 or other: "set_axis: axis must be 0 or 1, got {}".
DataFrame frame_set_axis(const DataFrame& frame, std::vector<types::IndexLabel> labels, std::int64_t axis);

// The column at position `loc`, later ones shifted right. Checks in order: the length, the
// duplicate rules, the position.
DataFrame frame_insert_column(const DataFrame& frame, std::uint64_t loc, std::string name, Column column,
                              bool allow_duplicates);

}  // namespace qv::frame
