// Column-wise reductions of a DataFrame by operation name (axis 0): one value per
// column, column-parallel for large frames, in a Series indexed by the column labels.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/scalar.h"

namespace qv::frame {

// Reduces every column by `op` ("sum", "min", "max", "std", "var", "sem", "mean",
// "prod", "skew", "median", "kurtosis"). Except for sum, min and max, a non-numeric
// column holding a value is refused first: "could not convert column '{name}' to
// numeric for {op}". A numeric column met with another name: "unknown reduce function:
// {op}".
Series reduce_columns_by_name(const DataFrame& frame, std::string_view op);
// The reduction of the column at `position`; a missing position is a panic.
types::Scalar reduce_column_by_name(const DataFrame& frame, std::uint64_t position, std::string_view op);
// As reduce_columns_by_name, over the numeric columns only when numeric_only is set.
Series frame_reduce_columns_named(const DataFrame& frame, std::string_view op, bool numeric_only);

// The no-skip reductions (skipna off): only the BoolNullable, Int64, Int64Nullable,
// Float64, Float64Nullable and Timedelta64 columns take part; a column with a missing
// row gives its missing marker (NaT for durations, NaN otherwise). Names: "sum",
// "mean", "median", "prod", "min", "max", "std", "var".
Series reduce_columns_no_skip(const DataFrame& frame, std::string_view op);
// None for a column outside the no-skip set.
std::optional<types::Scalar> reduce_column_no_skip(const DataFrame& frame, std::uint64_t position,
                                                   std::string_view op);
// reduce_columns_no_skip under the name the Python layer calls; `unused` is always 0.
Series frame_reduce_columns_noskip(const DataFrame& frame, std::string_view op, std::uint64_t unused);

}  // namespace qv::frame
