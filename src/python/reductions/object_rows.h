// Reductions of object and mixed columns through Python's own operators, along rows and
// along columns. Each answers none when not handled; Python errors are raised.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

std::optional<std::vector<columnar::Column>> row_object_columns(const frame::DataFrame& frame, int axis,
                                                                bool numeric_only);
std::optional<frame::Series> rows_mean_by_operator(const frame::DataFrame& frame, int axis, bool numeric_only,
                                                   bool skipna);
// `op` "add" or "mul".
std::optional<frame::Series> rows_fold_by_operator(const frame::DataFrame& frame, int axis, bool numeric_only,
                                                   bool skipna, std::uint64_t min_count, std::string_view op);
// `op` "min" or "max".
std::optional<frame::Series> rows_extreme_by_operator(const frame::DataFrame& frame, int axis, bool numeric_only,
                                                      bool skipna, std::string_view op);
// Means of (total, count) pairs; an absent total is no value.
std::vector<double> totals_to_means(std::span<const std::pair<std::optional<nb::object>, std::uint64_t>> totals);
std::optional<frame::DataFrame> rows_object_float_frame(const frame::DataFrame& frame, int axis, bool numeric_only,
                                                        bool skipna, std::string_view op);
std::optional<frame::DataFrame> object_columns_to_float_frame(std::span<const columnar::Column> columns,
                                                              const frame::DataFrame& frame, bool skipna,
                                                              std::string_view op);
std::optional<frame::Series> columns_object_reduce(const frame::DataFrame& frame, int axis, bool numeric_only,
                                                   bool skipna, std::uint64_t ddof, std::string_view op);

}  // namespace qv::py
