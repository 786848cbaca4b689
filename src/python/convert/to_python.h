// Engine values to Python objects: scalars, labels and the element conversions that walk
// MultiIndex rows, frame rows, spreadsheet columns and column-name lists.
//
// Every function runs with the interpreter lock held and raises Python errors
// (nb::python_error); results are new references owned by the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "frame/model/data_frame.h"
#include "index/multi_index.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// None, float NaN, NaT, bool, int, float, str, Timedelta, Timestamp, Period, Interval, list,
// bytes, or the held Python object itself.
nb::object engine_scalar_to_py(const types::Scalar& value);
// As engine_scalar_to_py; every float NaN comes back as the positive quiet NaN.
nb::object label_to_py(const types::IndexLabel& label);

// The numpy scalar of a value: with no type name numpy.int64 / float64 / bool_ by kind and a
// float64 NaN for a NaN Null; `numpy_type` names another numpy scalar type to call. Other
// kinds as engine_scalar_to_py.
nb::object numpy_scalar_of(const types::Scalar& value, const char* numpy_type = nullptr);
// A cell of a column: NA for the missing values of nullable and string columns, a zoned
// Timestamp for a zone-aware datetime column; otherwise engine_scalar_to_py.
nb::object scalar_to_py(const columnar::Column& column, const types::Scalar& value);

// The labels of one MultiIndex row, level by level (the caller keeps `row` below the height).
std::vector<nb::object> multiindex_row_to_py(const index::MultiIndex& mi, std::uint64_t row);
// The same with Int64 / Float64 labels as numpy.int64 / numpy.float64.
std::vector<nb::object> multiindex_row_to_py_numpy(const index::MultiIndex& mi, std::uint64_t row);
// The row label (when with_index) and then the named columns' values at `row`.
std::vector<nb::object> frame_row_values(const frame::DataFrame& frame, std::uint64_t row,
                                         bool with_index, std::span<const std::string> names);
// Whole floats become Int64; non-NaT datetimes become datetime.datetime objects held as
// Object values; everything else is kept.
std::vector<types::Scalar> spreadsheet_scalar_normalise(std::span<const types::Scalar> values);
// The Python label of each named column of a DataFrame object (borrowed for reading per name).
std::vector<nb::object> column_labels_for_names(nb::handle frame_obj,
                                                std::span<const std::string> names);

}  // namespace qv::py
