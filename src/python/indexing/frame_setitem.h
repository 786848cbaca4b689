// df[key] = value: what the key sets (one column by label, several named columns, rows by
// a boolean mask, cells by a boolean frame, MultiIndex column prefixes) and how a value
// becomes the column of a name. Every operation works on the caller's frame value and
// replaces it only when it succeeds as a whole.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

void py_frame_setitem(frame::DataFrame& frame, nb::handle key, nb::handle value);
// One column named by its text from any value; a Series is aligned on the row labels
// (series_values_for_labels). The caller checks the name against the existing labels.
void py_set_frame_column(frame::DataFrame& frame, std::string name, nb::handle value);
// df[[names]] = value: a new frame whose named columns come from a frame value (its columns
// by position, each aligned on the row labels), a sized value read as rows of len(names)
// values, or a scalar repeated in every row. ValueError "Columns must be same length as
// key" on a shape mismatch.
frame::DataFrame set_columns_from_value(const frame::DataFrame& frame, const std::vector<std::string>& names,
                                        nb::handle value);
// The Series' values at the target labels: its own values when its labels are those, else
// looked up (missing of kind NaN where it lacks one); ValueError "cannot reindex on an axis
// with duplicate labels" when it has to look up and its index repeats a label.
std::vector<types::Scalar> series_values_for_labels(const frame::Series& series,
                                                    std::span<const types::IndexLabel> labels);
// NotImplementedError when a column stored under the text bears another label than `label`:
// two labels cannot share one text.
void check_column_label_clash(const frame::DataFrame& frame, std::string_view name, const types::IndexLabel& label);
// The NotImplementedError for a frame value that has no column for the key's label.
nb::python_error frame_lacking_column_error(const types::IndexLabel& label);

}  // namespace qv::py
