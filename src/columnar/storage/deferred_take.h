// Deferred take of all-valid Float64 columns.
//
// Reordering a large frame by a sort permutation need not copy its Float64 values:
// each output column refers to its source's shared buffer and to one positions vector
// shared by every column of the take, and gathers its values on first read.
#pragma once

#include <cstdint>
#include <optional>

#include "columnar/storage/column.h"
#include "columnar/storage/column_storage.h"

namespace qv::columnar {

// Float64, every row valid, and held in a shared float buffer (a plain buffer, a
// window into one, or the dense cache).
bool can_defer_all_valid_float64_take(const Column& column);

// The positions of one take with their bound (one past the largest), scanned once so
// that each column of the take checks its length against the bound in O(1).
struct TakePositions {
  SharedBuf<std::uint64_t> positions;
  std::uint64_t max_position = 0;  // meaningful when positions is not empty
};
TakePositions take_positions(SharedBuf<std::uint64_t> positions);

// A Float64 column whose row i is source row positions[i]; none when the column cannot
// be deferred. A position at or past the source's length panics. Pass the same
// TakePositions to every column of a take; the SharedBuf form scans its positions.
std::optional<Column> defer_all_valid_float64_take(const Column& column, const TakePositions& positions);
std::optional<Column> defer_all_valid_float64_take(const Column& column, SharedBuf<std::uint64_t> positions);

// The gather backing: row i is source[offset + positions[i]]. The source rows
// [offset, offset + source_len) must lie in the buffer and every position below
// source_len (both checked, a panic otherwise). `finite` carries a known flag over.
StoragePtr deferred_float64_take_storage(SharedBuf<double> source, std::uint64_t source_len, std::uint64_t offset,
                                         const TakePositions& positions, FiniteHint finite);

}  // namespace qv::columnar
