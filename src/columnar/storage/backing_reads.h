// Direct reads of particular backings for operations outside the column storage, so
// they need not materialise a column: reductions over concatenated buffer pieces, the
// counter pattern of generated text keys, the shared buffers of a text window and
// Float64 windows of one shared buffer. Each answers none when the column does not
// have the backing it expects; the caller then takes its general path.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "columnar/storage/column.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"

namespace qv::columnar {

// ---- reductions over ConcatF64Slices / ConcatI64Slices with every row valid ----

// NaN values are passed over; none when no piece holds a number.
std::optional<double> concat_f64_slices_min_max(const Column& column, bool max);
// Product in row order (1.0 with no rows).
std::optional<double> concat_f64_slices_product(const Column& column);
// None when there are no rows.
std::optional<std::int64_t> concat_i64_slices_min_max(const Column& column, bool max);
// Wrapping product (1 with no rows).
std::optional<std::int64_t> concat_i64_slices_product(const Column& column);

// ---- counter-pattern text ----

// Row i is `prefix` followed by first + i in `digits` lowercase hex digits.
struct ColumnCounterPattern {
  std::span<const char> prefix;  // borrowed from the column
  std::uint64_t first;
  std::uint64_t rows;
  std::uint64_t digits;
};
std::optional<ColumnCounterPattern> column_counter_pattern(const Column& column);
// A Utf8HexSequence column; none when the pattern cannot be held (empty prefix, width
// outside 1..16, a counter that overflows or does not fit the width).
std::optional<Column> column_from_counter_pattern(std::span<const char> prefix, std::uint64_t first,
                                                  std::uint64_t rows, std::uint64_t digits);

// ---- shared buffers ----

// The whole shared byte buffer and the window's rows + 1 offsets into it (not rebased)
// for an all-valid Utf8Window; any other column answers as column_utf8_view.
std::optional<Utf8View> column_utf8_view_shared(const Column& column);

// An all-valid Float64 column over data[offset, offset + rows) without copying; `whole`
// (may be null) is a cell materialising the whole buffer once for every window on it.
Column column_f64_window(SharedBuf<double> data, std::uint64_t offset, std::uint64_t rows,
                         std::shared_ptr<ValuesCell> whole);

}  // namespace qv::columnar
