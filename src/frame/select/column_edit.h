// Whole-column edits of a frame: removing, popping, inserting and building a column from
// values. Each returns a new frame; the source and every
// frame sharing its store are left as they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/model/data_frame.h"
#include "frame/select/axis_edits.h"  // frame_set_axis, for the callers that reach it here
#include "frame/model/series.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::frame {

// Every column bearing the name goes; KeyError-category "column '{}' not found" when none does.
DataFrame frame_without_column(const DataFrame& frame, std::string_view name);

// A column inferred from the values, set as frame_set_column sets it (every namesake
// replaced, or appended last).
DataFrame frame_set_column_from_scalars(const DataFrame& frame, std::string name, std::vector<types::Scalar> values);

// The column at position `loc`, later ones shifted right. Checks in order: the length, the
// duplicate rules, the position.
DataFrame frame_insert_column(const DataFrame& frame, std::uint64_t loc, std::string name, Column column,
                              bool allow_duplicates);

}  // namespace qv::frame
