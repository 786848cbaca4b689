// Merge output columns and text key views.
//
// The merge kernels describe an output column as a pattern over their inputs (runs of
// one value, values repeated by match counts, repeated source slices, a gather with
// missing positions, a padded window) and hand it to a builder here, which wraps it in
// a lazy backing: no row is produced until a reader asks for the values. For text keys
// they borrow a text column's contiguous buffer together with facts cached in its
// backing (strictly ascending rows, a common row width, a counter pattern), which let
// them join generated or sorted identifiers arithmetically.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/column_storage.h"

namespace qv::columnar {

// ---- pattern builders: all rows valid unless said otherwise ----

// Each value repeated its count times (Int64).
Column column_from_repeat_runs(std::vector<RepeatRun> runs);
// values[i] repeated counts[i] times, for i below the shorter list; the row count is
// the sum of those counts, which is what the expansion produces.
Column column_from_repeat_values(std::vector<std::int64_t> values, SharedBuf<std::uint64_t> counts);
Column column_from_repeat_values_f64(std::vector<double> values, SharedBuf<std::uint64_t> counts);
// source[start, start + length) per slice, in order.
Column column_from_repeated_slices_i64(std::vector<std::int64_t> source, SharedBuf<PositionRun> slices,
                                       std::uint64_t rows);
Column column_from_repeated_slices_f64(std::vector<double> source, SharedBuf<PositionRun> slices,
                                       std::uint64_t rows);
// As the repeated slices, with a run starting at kMissingRunStart standing for
// `length` missing rows (the validity says so).
Column column_from_nullable_slice_runs(std::vector<std::int64_t> values, SharedBuf<PositionRun> runs,
                                       std::uint64_t rows);
Column column_from_dense_cycle_left_repeat(SharedBuf<std::int64_t> left_values, DenseCycleKey left,
                                           DenseCycleKey right, std::uint64_t rows);
Column column_from_dense_cycle_left_repeat_view(SharedBuf<std::int64_t> left_values, DenseCycleKey left,
                                                DenseCycleKey right, std::uint64_t rows);

// ---- text builders: none when the source is not an all-valid Utf8 column of
// materialised values ----

// Row i is source[positions[i]]; kMissingPosition reads as a missing row, which
// `validity` marks.
std::optional<Column> column_utf8_take_or_null(const Column& source, SharedBuf<std::uint64_t> positions,
                                               ValidityMask validity);
// `leading` missing rows, source rows [offset, offset + window_len), `trailing`
// missing rows.
std::optional<Column> column_utf8_padded_window(const Column& source, std::uint64_t leading,
                                                std::uint64_t window_len, std::uint64_t offset,
                                                std::uint64_t trailing);

// ---- text key views, borrowed from the column ----

struct Utf8KeyView {
  std::span<const char> bytes;
  std::span<const std::uint64_t> offsets;  // rows + 1 entries
};
struct Utf8FixedWidthView {
  std::span<const char> bytes;
  std::span<const std::uint64_t> offsets;
  std::uint64_t width;
};
struct Utf8CounterView {
  std::span<const char> bytes;
  std::span<const std::uint64_t> offsets;
  CounterPattern pattern;
};

// Every row strictly below the next in byte order.
std::optional<Utf8KeyView> column_utf8_ascending_view(const Column& column);
// Strictly ascending, and every row of one byte length.
std::optional<Utf8FixedWidthView> column_utf8_ascending_fixed_width_view(const Column& column);
// Strictly ascending, fixed width and a counter pattern.
std::optional<Utf8CounterView> column_utf8_counter_view(const Column& column);

// ---- facts of a Utf8Buffer, each computed once and shared by every clone ----

// False without offsets; offsets out of order or past the bytes are a panic.
bool utf8_buffer_strictly_ascending(const Utf8Buffer& buffer);
// The common byte length of the rows (0 with no rows); none without offsets or when
// two rows differ in length.
std::optional<std::uint64_t> utf8_buffer_common_width(const Utf8Buffer& buffer);
// Detected only when the common width is known.
std::optional<CounterPattern> utf8_buffer_counter_pattern(const Utf8Buffer& buffer);

// ---- numeric gather with missing positions ----

// Float64 values of an Int64 or Float64 column without missing rows at the positions;
// an absent position, or one at or past the row count, gives a missing row.
std::optional<Column> column_take_optional_to_f64(const Column& column,
                                                  std::span<const std::optional<std::uint64_t>> positions);

}  // namespace qv::columnar
