// Writing Python values into cells: the shared core of every indexer assignment. Each
// operation builds new columns (or a new frame) and never changes its inputs, so a failure
// at any point leaves the caller's value as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/dtype.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// The value written into the rows `positions` of the columns named `names` (a name that
// names no column becomes a new column, appended); a name given twice is written twice.
frame::DataFrame assign_frame_cells(const frame::DataFrame& frame, std::span<const std::uint64_t> positions,
                                    std::span<const std::string> names, nb::handle value);
// The same, the columns given by position (each below the column count), so that a write to
// one of two columns of one name leaves the other alone.
frame::DataFrame assign_frame_cells_at(const frame::DataFrame& frame, std::span<const std::uint64_t> positions,
                                       std::span<const std::uint64_t> columns, nb::handle value);
// One scalar per position: a scalar broadcast, a list or array item by item, a Series
// aligned by label (missing where it lacks a row's label).
std::vector<types::Scalar> values_for_rows(std::span<const types::IndexLabel> row_labels,
                                           std::span<const std::uint64_t> positions, nb::handle value);
// The value as one scalar; none for a Series, a list or an array-like.
std::optional<types::Scalar> value_as_scalar(nb::handle value);
// The column with values[i] at positions[i], in the dtype that can hold them.
columnar::Column write_column_values(const columnar::Column& column, std::span<const std::uint64_t> positions,
                                     std::vector<types::Scalar> values);
// The column in the dtype one written scalar would give it; no value changes.
columnar::Column coerce_column_for_scalar(const columnar::Column& column, const types::Scalar& scalar);
// A plain int64 column about to receive floats from a list, as float64; none: unchanged.
std::optional<columnar::Column> widen_int_column_for_floats(const columnar::Column& column, nb::handle value,
                                                            std::span<const types::Scalar> values);
bool dtype_accepts_scalar(const types::DType& dtype, const types::Scalar& scalar);
// The nullable dtype a nullable column takes so that the scalar fits; none otherwise.
std::optional<types::DType> nullable_dtype_for_scalar(const types::DType& dtype, const types::Scalar& scalar);

// A Series value keyed by its labels (typed, compared with label_eq; the last of repeated
// labels wins). Built once per assignment, then asked once per row or column.
struct SeriesLabelValues {
  columnar::Column values;
  absl::flat_hash_map<types::IndexLabel, std::uint64_t, types::IndexLabelHash, types::IndexLabelEq> positions;
};
SeriesLabelValues series_label_values(const frame::Series& series);
// The Series' value at the label; the missing value of kind NaN when it has no such label.
types::Scalar series_value_for_label(const SeriesLabelValues& series, const types::IndexLabel& label);
// The value for the frame's column of this name, matched by the column's typed label (a
// column labelled 0 takes the Series' value at the integer 0, not at the text "0").
types::Scalar series_value_for_column_label(const SeriesLabelValues& series, const frame::DataFrame& frame,
                                            std::string_view name);

}  // namespace qv::py
