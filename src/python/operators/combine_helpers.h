// Series.combine and DataFrame.combine: a Python function applied to pairs of values or
// columns, and the dtype its answers are brought back to.
#pragma once

#include <cstdint>
#include <optional>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// The Series' value at a label as a Python object: a scalar for one row, a new Series of
// the rows for a repeated label.
nb::object series_py_value_at_label(const frame::Series& series, const types::IndexLabel& label);
// The value at the row when the side has it, else the fill (missing NaN without one).
types::Scalar side_value_or_fill(const std::optional<types::Scalar>& fill, const frame::Series& series, bool has_row,
                                 std::uint64_t position);
// The column of func's answers pulled back toward the calling Series' dtype where the
// values allow it; otherwise the result column unchanged.
columnar::Column combine_restore_dtype(columnar::Column result, const columnar::Column& source);

// Series.combine: a new Series from func called once per result row.
frame::Series series_combine_py(const frame::Series& self, nb::handle other, nb::handle func, nb::handle fill_value);
// DataFrame.combine: func called once per column of the outer-aligned frames.
frame::DataFrame frame_combine_py(const frame::DataFrame& self, const frame::DataFrame& other, nb::handle func,
                                  nb::handle fill_value, bool overwrite);

}  // namespace qv::py
