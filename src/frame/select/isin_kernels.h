// Row kernels of isin: each writes one byte per row (1 = member) and answers every row
// as needle_set_contains would answer the row's value, without building scalars for
// typed rows.
#pragma once

#include <absl/container/flat_hash_set.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/validity.h"
#include "frame/select/column_membership.h"
#include "frame/select/key_table.h"
#include "frame/select/needle_set.h"

namespace qv::frame {

// Float needles up to this count are scanned linearly; more are hashed.
inline constexpr std::uint64_t kLinearFloatNeedles = 16;

void isin_dense_int64_rows(std::span<const std::int64_t> values, const DenseInt64Needles& dense,
                           std::span<std::uint8_t> out);
// Missing rows are answered from their value in `column`.
void isin_dense_int64_rows_with_validity(std::span<const std::int64_t> values, const columnar::ValidityMask& validity,
                                         const DenseInt64Needles& dense, const NeedleSet& set, const Column& column,
                                         std::span<std::uint8_t> out);
// Float kernels: present, non-NaN rows are typed; missing and NaN rows are answered
// from their value in `column`.
void isin_float64_rows_general(std::span<const double> values, const columnar::ValidityMask& validity,
                               const NeedleSet& set, const Column& column, std::span<std::uint8_t> out);
void isin_float64_rows_hashed(std::span<const double> values, const columnar::ValidityMask& validity,
                              const NeedleSet& set, const Column& column, std::span<std::uint8_t> out);
// `patterns`: the canonical keys of the set's float needles.
void isin_float64_rows_linear(std::span<const double> values, const columnar::ValidityMask& validity,
                              std::span<const std::uint64_t> patterns, const NeedleSet& set, const Column& column,
                              std::span<std::uint8_t> out);

// The int64 needles in the shared open-addressing table (SplitMix64 slots, linear
// probing), sized at four slots per needle while the table is small, load at most 3/4.
KeyTable int64_needle_table(std::span<const std::int64_t> needles);
// Probes from the value's slot until the value (true) or a free slot (false).
inline bool int64_table_probe(const KeyTable& table, std::int64_t v) {
  return table.contains(static_cast<std::uint64_t>(v));
}

void isin_hashed_int64_rows(std::span<const std::int64_t> values, const KeyTable& table, std::span<std::uint8_t> out);

// Texts of 1 to 16 bytes as one big-endian number: the first byte most significant.
unsigned __int128 short_text_key(std::string_view text);
struct ShortTextKeyHash {
  std::size_t operator()(unsigned __int128 k) const {
    return static_cast<std::size_t>(splitmix64_mix(static_cast<std::uint64_t>(k) ^
                                                    splitmix64_mix(static_cast<std::uint64_t>(k >> 64))));
  }
};
using ShortTextKeys = absl::flat_hash_set<unsigned __int128, ShortTextKeyHash>;

}  // namespace qv::frame
