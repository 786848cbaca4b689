// The column-wise reduction core the DataFrame reduction chains share: which columns take
// part, the dtype a result keeps, the refusals of temporal and masked data, and the
// all-values reduction of axis=None.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "index/index.h"
#include "types/dtype.h"

namespace qv::py {

namespace nb = nanobind;

std::optional<std::vector<types::DType>> selected_numeric_dtypes(const frame::DataFrame& frame, bool numeric_only,
                                                                 bool require_masked);
bool rows_bool_mix_eligible(const frame::DataFrame& frame, int axis, bool numeric_only);
std::optional<types::DType> common_numeric_dtype(std::span<const types::DType> dtypes);
// The dtype a value reduced by `op` from a column of `dtype` has; none when it keeps none.
std::optional<types::DType> reduction_result_dtype_rule(const types::DType& dtype, std::string_view op);
frame::Series restore_reduction_dtype(frame::Series result, const frame::DataFrame& frame, std::string_view op,
                                      int axis, bool numeric_only);
frame::Series series_as_object(frame::Series series);
bool frame_has_non_numeric_column(const frame::DataFrame& frame);
index::Index frame_columns_as_index(const frame::DataFrame& frame);
// Raise TypeError; return normally to go on.
void check_temporal_reduction(const types::DType& dtype, std::string_view op);
void check_temporal_reductions(const frame::DataFrame& frame, std::string_view op, int axis, bool numeric_only);
// Raises NotImplementedError; returns normally to go on.
void check_masked_row_reduction(const frame::DataFrame& frame, std::string_view op, int axis, bool numeric_only);
// {"skipna": skipna} plus the optional (name, value) entry.
nb::dict reduction_kwargs_dict(bool skipna, std::optional<std::pair<std::string_view, std::uint64_t>> extra);
nb::object call_method_kwargs(nb::handle obj, std::string_view method, nb::handle kwargs);
// axis=None: one value over every cell; none when the step does not apply. `axis` is the
// argument as given (an invalid handle when absent).
std::optional<nb::object> reduce_all_values(const frame::DataFrame& frame, std::string_view op, nb::handle axis,
                                            bool skipna, const std::vector<std::string>* selection);
// The FutureWarning of axis=None for sum, prod, std, var and sem; raises when filtered into an
// error.
void warn_axis_none_deprecated(std::string_view op, nb::handle axis);

}  // namespace qv::py
