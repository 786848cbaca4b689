// Skip-missing reductions of one numeric column (Bool, Int64, Float64, their nullable
// kinds, and Timedelta64) on its typed values; the per-column steps of the column-wise
// reductions call them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "columnar/storage/column.h"
#include "types/scalar.h"

namespace qv::frame {

// The numeric kinds of the column-wise reductions by name.
bool reduce_numeric_kind(const types::DType& dtype);

// Bool kinds: the Int64 count of true values; Int64 kinds: the wrapping Int64 sum (0
// when none); Float64 kinds: the Float64 sum of the non-NaN values; Timedelta64: the
// sum, NaT when it leaves the 64-bit range.
types::Scalar numeric_column_sum(const columnar::Column& column);
// Float64 mean of the values (bools and integers as floats), NaN when none; Timedelta64
// gives the mean duration truncated toward zero, NaT when none.
types::Scalar numeric_column_mean(const columnar::Column& column);
// Bool and Int64 kinds: wrapping Int64 product (1 when none); Float64 kinds: Float64.
// Timedelta64 is refused: a product of durations is no duration.
types::Scalar numeric_column_prod(const columnar::Column& column);
// The extreme of the column's own kind skipping NaN and NaT; Null(NaN) when none (NaT
// for Timedelta64).
types::Scalar numeric_column_min(const columnar::Column& column);
types::Scalar numeric_column_max(const columnar::Column& column);
// Float64 median (NaN when none); Timedelta64 keeps its kind (NaT when none).
types::Scalar numeric_column_median(const columnar::Column& column);
// Bias-corrected skewness and excess kurtosis; NaN for too few values and for
// durations, which are not read as numbers.
double numeric_column_skew(const columnar::Column& column);
double numeric_column_kurt(const columnar::Column& column);
// Standard error of the mean with ddof 1 as a Float64 (NaN for fewer than two values);
// a Timedelta64 value present is refused as not numeric.
types::Scalar numeric_column_sem(const columnar::Column& column);
// Whether a row is missing: masked, a NaN float or a NaT duration.
bool numeric_column_has_missing(const columnar::Column& column);

// Large columns are reduced in chunks of this many rows, on several workers from
// kReduceParallelRows rows on. The chunking depends on the length only, and partials
// combine in chunk order, so a result never depends on the number of workers; below
// one chunk it is the plain serial answer.
inline constexpr std::uint64_t kReduceChunkRows = std::uint64_t{1} << 17;
inline constexpr std::uint64_t kReduceParallelRows = 4 * kReduceChunkRows;

// Neumaier's compensated sum of the values that take part (valid, not NaN), chunk by
// chunk; the chunk sums and their compensations combine in order with the same
// compensation. An infinite sum keeps its own value. validity: null when all valid.
double f64_compensated_sum(std::span<const double> values, const columnar::ValidityMask* validity);
// numeric_column_mean of a Float64 or Int64 kind column with a typed view, the chunk
// sums added in order; none for other columns.
std::optional<types::Scalar> numeric_column_mean_chunked(const columnar::Column& column);
// The first position of the greatest (least) non-NaN value, integers compared as
// doubles; none when every value is NaN or there is none.
std::optional<std::uint64_t> f64_extreme_position(std::span<const double> values, bool want_max);
std::optional<std::uint64_t> i64_extreme_position(std::span<const std::int64_t> values, bool want_max);

}  // namespace qv::frame

namespace qv::frame {

// Sum and count of the values that take part (valid, not NaN) of a Float64-kind
// column; none for other kinds.
struct F64SumCount {
  double sum = 0.0;
  std::uint64_t count = 0;
};
std::optional<F64SumCount> float_column_sum_count(const columnar::Column& column);

}  // namespace qv::frame
