// The bodies of the DataFrame members that hand the frame's data out: numpy arrays and
// records, pickling, memory usage and iteration; and the helpers other members share.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "index/index.h"
#include "types/index_label.h"
#include "python/indexing/column_scalar.h"

namespace qv::py {

namespace nb = nanobind;

// ---- numpy attributes and records ----
nb::object frame_to_numpy(nb::handle self, nb::args args, nb::kwargs kwargs);
nb::object frame_array_protocol(nb::handle self, nb::args args, nb::kwargs kwargs);
nb::object frame_values(nb::handle self);
nb::object frame_to_records(nb::handle self, nb::args args, nb::kwargs kwargs);
nb::object frame_dtypes(nb::handle self);

// ---- pickling ----
nb::object frame_reduce(nb::handle self);
// _restore of the kind "DataFrame": both payload forms.
nb::object restore_dataframe(nb::handle payload);
// None, the dtype name a column's values alone would not bring back, or
// ("category", categories, ordered).
nb::object pickled_dtype(const columnar::Column& column);
// A list of bool, int or float objects for an all-valid Bool, Int64 or Float64 column held
// as a typed array without a width tag; none otherwise.
std::optional<nb::list> column_plain_values_list(const columnar::Column& column);

// ---- memory usage ----
frame::Series frame_memory_usage(const frame::DataFrame& frame, bool index, bool deep);
std::optional<std::uint64_t> column_deep_bytes(const columnar::Column& column);
std::optional<std::uint64_t> index_deep_bytes(const index::Index& idx);
std::uint64_t range_deep_bytes(std::int64_t start, std::int64_t stop, std::int64_t step);
std::uint64_t py_getsizeof(nb::handle sys, nb::handle obj);
nb::object frame_memory_usage_method(nb::handle self, nb::args args, nb::kwargs kwargs);

// ---- iteration, squeeze, truth value ----
// The Python label of every row: tuples of level values under a row MultiIndex.
std::vector<nb::object> py_row_labels(const frame::DataFrame& f);
// Column j's key: a tuple of level values under a column MultiIndex, else labels[j] as a
// Python value (labels: frame_column_labels of the frame).
nb::object py_column_label_at(const frame::DataFrame& f, std::uint64_t j, std::span<const types::IndexLabel> labels);
// The first column bearing the name as a Series; KeyError with the name when none does.
// A row's values cast back to the frame's one dtype when every column shares it.
frame::Series row_series_common_dtype(const frame::DataFrame& f, frame::Series row);
frame::Series py_frame_column_series(const frame::DataFrame& frame, std::string_view name_text);
bool series_truth_value(const frame::Series& series);
nb::object frame_items(nb::handle self);
nb::object frame_iterrows(nb::handle self);
nb::object frame_itertuples(nb::handle self, nb::args args, nb::kwargs kwargs);
nb::object frame_squeeze(nb::handle self, nb::args args, nb::kwargs kwargs);
nb::object frame_bool(nb::handle self);

// ---- object-cell totals ----
nb::object frame_object_cell_totals(nb::handle self, nb::args args, nb::kwargs kwargs);

}  // namespace qv::py
