// Small column operations called by name from the engine and the Python layer: `~`,
// nullable promotion, filling missing rows from another column, writes at positions,
// checked and stride-hinted gathers, zero-copy row ranges of a Float64 buffer, and
// the questions fast paths ask of a column. Inputs are never changed; every result is
// a new column. Errors are ColumnError or TypesError.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/column_storage.h"

namespace qv::columnar {

// Logical not of Bool values, bitwise not of Int64 values; missing rows stay missing.
// Any other value fails with NonNumericValue.
Column column_invert(const Column& column);

// Missing rows of `column` take fill's value at the same row, converted to column's
// dtype. Fails with LengthMismatch when the row counts differ.
Column column_fill_missing_from(const Column& column, const Column& fill);

// values[k] written at positions[k], later writes winning. Fails with LengthMismatch
// on unequal lists or a position past the end.
Column column_set_at_positions(const Column& column, std::span<const std::uint64_t> positions,
                               std::span<const Scalar> values);

// The rows at the positions; a position past the end fails with LengthMismatch.
Column column_take_checked(const Column& column, std::span<const std::uint64_t> positions);

// The rows at the positions, which the caller guarantees are start, start + step, ...
// when step is not negative: a strided window then serves when it can.
Column column_take_with_stride_hint(const Column& column, std::span<const std::uint64_t> positions,
                                    std::uint64_t start, std::int64_t step);

// Rows [start, start + length) of each range in order, read from the column's shared
// Float64 buffer without copying; none for other backings. `total` is the row count.
std::optional<Column> column_f64_ranges(const Column& column, std::span<const PositionRun> ranges,
                                        std::uint64_t total);

// The finite flag of the Float64 backings that carry one; Unknown otherwise.
FiniteHint column_finite_hint(const Column& column);

// Whether missing rows can be found from typed values without materialising.
bool column_has_typed_missing_test(const Column& column);

// The shared text buffers of an all-valid Utf8Buffer column.
std::optional<Utf8Parts> column_utf8_buffer_parts(const Column& column);

// Text rows offsets[i]..offsets[i + 1] of `bytes`; missing rows read as Null.
Column column_from_utf8_parts(std::vector<char> bytes, std::vector<std::uint64_t> offsets, ValidityMask validity);

// The column under the nullable form of its dtype when it has missing rows; else a clone.
Column column_promote_nullable(const Column& column);

}  // namespace qv::columnar
