// The fast paths of column_astype, shared between its files. They work on typed
// buffers and never build a Scalar per row; the text readers answer none as soon as a
// row does not fit, so the value-by-value cast can decide.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/column_views.h"
#include "types/number_basics.h"

namespace qv::columnar::cast_paths {

// Rows from which the float-to-text cast goes parallel, and its worker cap.
inline constexpr std::uint64_t kParallelTextMinRows = 200000;
inline constexpr std::uint64_t kParallelTextMaxWorkers = 8;

// 2^63: a whole float64 fits an int64 when it lies in [-2^63, 2^63).
using types::kTwoPow63;

// ---- to text (every row valid) ----
Column utf8_from_i64(std::span<const std::int64_t> values);
Column utf8_from_bool(std::span<const std::uint8_t> values);
// format_float texts; split over workers for large inputs, same bytes either way.
Column utf8_from_f64(std::span<const double> values);
// Durations as day counts, or full texts when some value is not whole days.
Column utf8_from_timedelta(const Column& column);
// Date-time texts at the finest precision any value needs.
Column utf8_from_naive_datetime(const Column& column);
// Local time with the zone's offset; built from Scalars as the zoned texts vary.
Column utf8_from_zoned_datetime(const Column& column, std::string_view zone);
// Text of a float32-width column: each value through its shortest float32 text first.
Column utf8_from_float32_width(const Column& column);

// ---- from text ----
// The float of every row, or none when a row does not read or reads as NaN.
std::optional<std::vector<double>> f64_from_utf8(const Utf8View& view);
// The integer of every row ("12", "+12", "-0", "1e3", "2.0"), or none.
std::optional<std::vector<std::int64_t>> i64_from_utf8(const Utf8View& view);

}  // namespace qv::columnar::cast_paths
