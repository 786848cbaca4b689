// df[key]: the selection of columns (a label, a list of labels, a MultiIndex prefix), of
// rows (a boolean mask, a slice of positions), and the column at a position as a Series.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// A new Series, DataFrame or value; KeyError for labels the frame lacks.
nb::object py_frame_getitem(const frame::DataFrame& frame, nb::handle key);
// The column at a position as an engine Series named by its label, over the row index;
// IndexError "column position {} is out of range" past the last column.
frame::Series py_frame_column_at(const frame::DataFrame& frame, std::uint64_t position);
// A row mask from a Series of Bool or BoolNullable dtype (by position): a Bool Series with
// missing values is refused, a missing entry of a BoolNullable one selects nothing. None for
// any other key and for a Series being changed.
std::optional<std::vector<std::uint8_t>> series_bool_mask(nb::handle key);

}  // namespace qv::py
