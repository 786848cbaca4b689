// Row duplicate flags: whether each row repeats another over a set of key columns, under
// the keep rule, by the cheapest exact method for the columns at hand.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/data_frame.h"
#include "types/scalar.h"
#include "index/uniqueness.h"

namespace qv::frame {

// Positions of the key columns: all columns without a list; otherwise every column of each
// listed name, a name met again adding nothing. A name the frame lacks is
// CompatibilityRejected "column '{}' not found".
std::vector<std::uint64_t> resolve_subset_positions(const DataFrame& frame,
                                                    const std::optional<std::vector<std::string>>& names);

// One byte per row, 1 for a duplicate under `keep`. Missing values (NaN included) equal
// each other; -0.0 equals 0.0; present floats are otherwise compared exactly.
std::vector<std::uint8_t> frame_duplicated_flags(const DataFrame& frame,
                                                 const std::optional<std::vector<std::string>>& names,
                                                 index::DuplicateKeep keep);

// The same flags when each row is already one exact 64-bit key.
std::vector<std::uint8_t> duplicated_flags_from_keys(std::span<const std::uint64_t> keys, index::DuplicateKeep keep);

// Key columns as read for row hashing and comparison: typed spans where every column has
// one, else each column's values.
struct RowKeyColumns {
  enum class Kind : std::uint8_t { F64, I64, Utf8, Generic };
  struct Key {
    Kind kind = Kind::Generic;
    std::span<const double> f64;
    const columnar::ValidityMask* validity = nullptr;  // F64 only; null when all valid
    std::span<const std::int64_t> i64;
    columnar::Utf8View utf8;
    std::span<const types::Scalar> values;  // Generic
  };
  std::vector<Key> keys;
};

// Reads the columns in the typed form when every one allows it, else all generic.
RowKeyColumns row_key_columns(std::span<const Column* const> columns);

// The key columns at the positions, borrowed from the frame; a position without a column
// is the panic "selected column must exist".
std::vector<const Column*> key_columns_at_positions(const DataFrame& frame, std::span<const std::uint64_t> positions);

// Rows a and b equal in every key column. Floats compare exactly (-0.0 equals 0.0), and a
// missing value of any kind equals any other missing value.
bool frame_rows_equal(const RowKeyColumns& columns, std::uint64_t a, std::uint64_t b);

// The row hash: equal rows (under frame_rows_equal) always hash equal.
std::uint64_t row_hash(const RowKeyColumns& columns, std::uint64_t row);
// The hashes of rows first_row .. first_row + out.size(), in order.
void frame_row_hash_chunk(const RowKeyColumns& columns, std::uint64_t first_row, std::span<std::uint64_t> out);
// One value mixed into a running row hash (the generic column form).
std::uint64_t mix_scalar_into_row_hash(std::uint64_t hash, const types::Scalar& value);

// The rows of one partition (ascending) that equal an earlier row of the partition, in
// the order found. Equal rows hash alike, so a hash partition finds its repeats alone.
std::vector<std::uint64_t> frame_dedup_partition(std::span<const std::uint64_t> partition,
                                                 std::span<const std::uint64_t> hashes, const RowKeyColumns& columns);

// Duplicate flags of the rows over the key columns at the positions: hashed on workers
// from 8,192 rows, and for First split into hash partitions deduplicated on workers.
std::vector<std::uint8_t> frame_duplicated(const DataFrame& frame, std::span<const std::uint64_t> positions,
                                           index::DuplicateKeep keep);

}  // namespace qv::frame
