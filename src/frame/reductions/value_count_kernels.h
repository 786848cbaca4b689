// Value-counting kernels shared by Series statistics, pivot tables and grouped
// results: first-seen integer counts, the float cardinality probe, the all-distinct
// float fast paths, the count order and the parallel assembly of (label, count) pairs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "columnar/storage/validity.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::frame {

// One distinct float: its canonical key (-0.0 folded into +0.0), the value as it first
// appeared and how often it occurred.
struct F64CountEntry {
  double key;
  double value;
  std::uint64_t count;
};

struct I64CountPair {
  std::int64_t value;
  std::uint64_t count;
};

// Open-addressing table keyed by float bit patterns; a payload of all ones marks an
// empty slot. Home slot: the murmur3 64-bit finaliser of the bits.
struct F64CountTable {
  std::vector<std::uint64_t> keys;
  std::vector<std::uint64_t> payloads;
  std::uint64_t slots = 0;
  std::uint64_t entries = 0;
};
inline constexpr std::uint64_t kF64CountEmpty = ~std::uint64_t{0};

// `slots` must be a power of two.
F64CountTable f64_count_table_new(std::uint64_t slots);
// The slot holding `key`, or none.
std::optional<std::uint64_t> f64_count_table_find(const F64CountTable& table, std::uint64_t key);
// `key` must be absent; doubles the slots first when slots < 2 x entries + 2.
void f64_count_table_insert(F64CountTable& table, std::uint64_t key, std::uint64_t payload);

// The bits of x with -0.0 folded into +0.0; NaN payloads unchanged.
std::uint64_t canonical_f64_bits(double x);

// Distinct integers in first-appearance order with their counts; NaT is skipped.
std::vector<I64CountPair> count_i64_first_seen(std::span<const std::int64_t> values);

// Whether at most a quarter of the first 2,048 non-NaN values are distinct.
bool f64_sample_low_cardinality(std::span<const double> values);

// Entries with count 1 in input order when every value is distinct; none when there
// are too few values or a repeat shows.
std::optional<std::vector<F64CountEntry>> value_counts_f64_all_unique(std::span<const double> values);
// As above over the rows the mask marks valid.
std::optional<std::vector<F64CountEntry>> value_counts_f64_all_unique_masked(std::span<const double> values,
                                                                             const columnar::ValidityMask& validity);

// Largest count first; equal counts keep their order.
void sort_counts_descending(std::vector<F64CountEntry>& entries);

// Float labels (the first-seen values) and Int64 counts in entry order; long lists are
// built in chunks on workers. A failed worker is CompatibilityRejected "value_counts
// worker thread panicked".
std::pair<std::vector<types::IndexLabel>, std::vector<types::Scalar>> value_count_pairs_f64(
    std::vector<F64CountEntry> entries);

// The index label that stands for a value in a counting result.
types::IndexLabel scalar_to_label(const types::Scalar& value);

}  // namespace qv::frame
