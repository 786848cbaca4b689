// Standard deviation, variance and standard error of a column, and the fast paths of
// Series reductions over chunked numeric backings.
//
// The statistics decide which values reach the moments accumulator (types/moments.h)
// and in which form; the accumulator owns the arithmetic. Typed backings are read in
// place. The fast paths answer none when the column is not theirs, and the caller
// takes its general route.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "columnar/storage/validity.h"
#include "types/moments.h"
#include "types/scalar.h"

namespace qv::columnar {

class Column;

// A Float64 statistic; Null(NaN) when at most ddof values take part. With skipna off,
// a missing value gives a Float64 NaN (a Timedelta64 NaT for a Timedelta64 column).
types::Scalar column_sem(const Column& column, std::uint64_t ddof, bool skipna);
types::Scalar column_std(const Column& column, std::uint64_t ddof, bool skipna);
types::Scalar column_var(const Column& column, std::uint64_t ddof, bool skipna);

types::Scalar column_sem_skipna(const Column& column, std::uint64_t ddof);
types::Scalar column_std_skipna(const Column& column, std::uint64_t ddof);
types::Scalar column_var_skipna(const Column& column, std::uint64_t ddof);

// The generic statistics of loose values: numbers, and durations as nanoseconds, are
// summed in order. Durations give a Timedelta64 for std and sem (truncated toward
// zero, NaT when not finite); too few values give Null(NaN), or NaT for durations.
types::Scalar column_values_var(std::span<const types::Scalar> values, std::uint64_t ddof);
types::Scalar column_values_std(std::span<const types::Scalar> values, std::uint64_t ddof);
types::Scalar column_values_sem(std::span<const types::Scalar> values, std::uint64_t ddof);

// Hands `use` the moments of a column read through its materialised values (Bool as 0/1,
// numbers; missing values left out); false, without calling it, when a value is neither a
// number nor missing. The moments view buffers that live only during the call.
bool with_column_scalar_moments(const Column& column, const std::function<void(const types::Moments&)>& use);

// The chunks of an all-valid chunked Float64 (Int64) column as slices, in order.
std::optional<std::vector<std::span<const double>>> column_f64_chunk_slices(const Column& column);
std::optional<std::vector<std::span<const std::int64_t>>> column_i64_chunk_slices(const Column& column);

// Position of the first minimum (maximum) of an all-valid chunked Float64 column;
// NaN never wins, and a column without a better value than the starting infinity
// answers 0.
std::optional<std::uint64_t> column_f64_chunked_arg_extreme(const Column& column, bool want_max);

// Wrapping sum of an all-valid chunked Int64 column (0 without chunks).
std::optional<std::int64_t> column_i64_chunked_sum(const Column& column);

// Whether every row the mask marks missing already holds NaN.
bool missing_rows_all_nan(std::span<const double> values, const ValidityMask& mask);
// The mask's words with the bits of NaN values cleared.
WordVec valid_non_nan_words(std::span<const double> values, const ValidityMask& mask);

}  // namespace qv::columnar
