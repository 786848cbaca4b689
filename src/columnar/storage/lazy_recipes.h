// Recipes of the lazy backings: each turns a backing's payload into its typed buffer
// (the typed cell) and runs once per cell. Inputs are validated by the backings'
// builders; an index or range outside its buffer is a panic.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "columnar/storage/column_storage.h"

namespace qv::columnar {

class Column;

// Elements start, start + step, ... (count of them). Steps 1 and -1 are block copies;
// any other step checks every position against the array.
std::vector<std::uint8_t> strided_bytes(std::span<const std::uint8_t> array, std::uint64_t start,
                                        std::int64_t step, std::uint64_t count);
std::vector<double> strided_f64(std::span<const double> array, std::uint64_t start, std::int64_t step,
                                std::uint64_t count);
std::vector<std::int64_t> strided_i64(std::span<const std::int64_t> array, std::uint64_t start,
                                      std::int64_t step, std::uint64_t count);
// The general step: out[i - from] = array[start + i * step] for i in [from, to).
std::vector<std::uint8_t> strided_gather_bytes(std::span<const std::uint8_t> array, std::uint64_t from,
                                               std::uint64_t to, std::uint64_t start, std::int64_t step);
std::vector<double> strided_gather_f64(std::span<const double> array, std::uint64_t from, std::uint64_t to,
                                       std::uint64_t start, std::int64_t step);
std::vector<std::int64_t> strided_gather_i64(std::span<const std::int64_t> array, std::uint64_t from,
                                             std::uint64_t to, std::uint64_t start, std::int64_t step);

// A positive shift moves values to later rows and fills the first rows; a negative
// one moves them to earlier rows and fills the last rows.
std::vector<std::uint8_t> shifted_bools(std::span<const std::uint8_t> data, std::int64_t shift, bool fill,
                                        std::uint64_t count);

// primary[0, count), with every row that is missing by `words` (a word past the given
// ones reads as all missing) or NaN taken from the fallback.
std::vector<double> fill_missing_f64(std::span<const double> primary, std::span<const double> fallback,
                                     std::span<const std::uint64_t> words, std::uint64_t count);

// out[i] = values[base + positions[i]].
std::vector<double> gather_f64_at_offset(std::span<const double> values, std::uint64_t base,
                                         std::span<const std::uint64_t> positions);
std::vector<std::int64_t> gather_i64_at_offset(std::span<const std::int64_t> values, std::uint64_t base,
                                               std::span<const std::uint64_t> positions);

// Rows prefix + the `digits` low lower-hex digits of start, start + 1, ... (wrapping
// to zeros after all "f"). `digits` is 1..16.
Utf8Parts hex_sequence_utf8(std::string_view prefix, std::uint64_t start, std::uint64_t digits,
                            std::uint64_t rows);

// out[k] = sum over the first min(|columns|, |weights|) columns j of
// weights[j] * column j[offset j + k], accumulated column by column from zeros.
std::vector<double> weighted_column_sum(std::span<const F64ColumnSlice> columns, std::span<const double> weights,
                                        std::uint64_t rows);

// Copies of the column's materialised values at the positions.
std::vector<Scalar> gather_values_by_positions(const Column& column, std::span<const std::uint64_t> positions);

}  // namespace qv::columnar
