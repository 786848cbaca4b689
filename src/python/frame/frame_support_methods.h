// Helpers with fixed contracts for the bodies of fillna, asof, apply, sample, groupby,
// query/eval, item assignment, reindex, clip and drop.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "index/index.h"
#include "index/label_name.h"
#include "index/multi_index.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// Per column in [start, end): a copy of its values; a position without a column panics
// "col in bounds".
std::vector<std::vector<types::Scalar>> columns_values_owned(const frame::DataFrame& frame, std::uint64_t start,
                                                             std::uint64_t end);
// Per Series: its value at `row` as a Python object (a row past a Series panics).
std::vector<nb::object> row_values_as_py(std::span<const frame::Series> series, std::uint64_t row);
// Per item of the iterable: the frame's row as of that label (engine errors raised).
std::vector<frame::Series> asof_rows_for_labels(const frame::DataFrame& frame, nb::handle labels,
                                                const std::optional<std::vector<std::string>>& subset);
// numpy.asarray(obj) per object.
std::vector<nb::object> results_to_arrays(std::span<const nb::object> objects, nb::handle numpy);
// obj.ndim per object, as a non-negative integer.
std::vector<std::uint64_t> result_ndims(std::span<const nb::object> objects);
// Per result, a copy of its values column: a Series whose index equals `expected`, or any
// other result wrapped by the Series class whose length is `expected_len`. None at the first
// mismatch.
std::optional<std::vector<columnar::Column>> result_values_aligned(std::span<const nb::object> results,
                                                                   const index::Index& expected,
                                                                   std::uint64_t expected_len);

// Names repeated in `counts` become "{name}\x1f{position}\x1f" at position start + i of `out`
// (grown as needed); returns the (temporary, given) pairs.
using NameCounts = absl::flat_hash_map<std::string, std::uint64_t>;
std::vector<std::pair<std::string, std::string>> dedupe_group_names(std::span<const std::string> names,
                                                                    const NameCounts& counts, std::uint64_t start,
                                                                    std::vector<std::string>& out);


// Per value held by the variable `@name`: its text as an exact Python literal. Values with
// none raise NotImplementedError "query/eval with @{} holding {} is not supported by
// quorvin yet".
std::vector<std::string> query_literal_texts(std::string_view name, nb::handle values);
std::string query_literal_text(std::string_view name, nb::handle value);

// Per level in [start, end): its name and full-height labels.
std::vector<std::pair<std::optional<index::LabelName>, std::vector<types::IndexLabel>>> multiindex_level_pairs(
    const index::MultiIndex& mi, std::uint64_t start, std::uint64_t end);

// Per wanted key: the name of the frame's column with that key in its column MultiIndex,
// else the key's label texts joined by "_".
std::vector<std::string> flat_column_names_for_keys(const frame::DataFrame& frame, const index::MultiIndex& keys);

// A clip bound: none, a float, or a frame of bounds with, per clipped row, its aligned row.
struct ClipBound {
  std::optional<double> scalar;
  const frame::DataFrame* frame = nullptr;
  std::span<const std::optional<std::uint64_t>> aligned_rows;
};
// 0: no bound value there; 1: a missing or non-numeric bound; 2: a numeric bound.
std::uint8_t clip_bound_state(const ClipBound& bound, std::string_view column, std::uint64_t row);

// (labels naming a column of the frame, the others), each in label order.
std::pair<std::vector<types::IndexLabel>, std::vector<types::IndexLabel>> partition_labels_by_column(
    const frame::DataFrame& frame, std::span<const types::IndexLabel> labels);

}  // namespace qv::py
