// The summary table of describe: per numeric column count, mean, std, min, the chosen
// percentiles and max; or, for columns chosen by dtype names when any is not a plain
// number, count, unique, top and freq.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "columnar/storage/column.h"
#include "frame/model/data_frame.h"
#include "types/dtype.h"
#include "types/scalar.h"

namespace qv::frame {

// Rows count, mean, std, min, 25%, 50%, 75%, max; one Float64 (Float64Nullable for a
// nullable source) column per Int64, Int64Nullable, Float64 or Float64Nullable column.
DataFrame describe_numeric_default(const DataFrame& frame);
// As above with the caller's percentiles, checked and labelled first; every column is
// sorted, so the last bits may differ from the default route.
DataFrame describe_numeric_percentiles(const DataFrame& frame, std::span<const double> percentiles);

// The numbers of the non-missing values, in order; values of other kinds are left out.
std::vector<double> collect_scalar_numbers(std::span<const types::Scalar> values);

// The statistics column of the column at `position` (8 rows).
Column describe_column_default(const DataFrame& sub, std::uint64_t position);
// The statistics column for validated percentiles: `rows` = percentiles + 5.
Column describe_column_percentiles(const DataFrame& sub, std::uint64_t position,
                                   std::span<const double> percentiles, std::uint64_t rows);

// (mean, variance with ddof 1) read as the column's standard error reads it; none for
// other dtypes and for a value of another kind.
std::optional<std::pair<double, double>> column_mean_var_fast(const Column& column);
// A Float64 column of the statistics, cast to Float64Nullable for a nullable source.
Column stat_column_from_scalars(const Column& source, std::vector<types::Scalar> statistics);
// The statistics columns under the sub-frame's column labels and column MultiIndex.
DataFrame frame_from_stat_columns(const DataFrame& sub, index::Index rows, std::vector<Column> statistics);

// Columns chosen by dtype names ("all", "number", "object", ...). When every chosen
// column is Int64 or Float64 the numeric table; else count, unique, top and freq of
// every chosen column. Namesakes are each described, by position.
DataFrame describe_selected_columns(const DataFrame& frame, std::span<const std::string> include,
                                    std::span<const std::string> exclude);
// Empty include means Int64 and Float64; any matching exclude name wins.
bool dtype_selected(std::span<const std::string> include, std::span<const std::string> exclude,
                    const types::DType& dtype);
bool dtype_matches_selector(const types::DType& dtype, std::string_view name);
// Positions and names of the chosen columns in column order.
std::vector<std::uint64_t> selected_column_positions(const DataFrame& frame, std::span<const std::string> include,
                                                     std::span<const std::string> exclude);
NameList selected_column_names(const DataFrame& frame, std::span<const std::string> include,
                               std::span<const std::string> exclude);

}  // namespace qv::frame
