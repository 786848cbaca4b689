// Repeat expansions: the typed vectors of the run, repeated-value and repeated-slice
// backings. Large expansions (from 262,144 rows) are split over scoped workers; the
// result does not depend on the worker count.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "columnar/storage/column_storage.h"

namespace qv::columnar {

inline constexpr std::uint64_t kRepeatParallelMinRows = 262144;
inline constexpr std::uint64_t kRepeatMaxWorkers = 16;

// Chunk k covers inputs [split k .input, split k+1 .input) and output rows
// [split k .output, split k+1 .output); an input is never divided.
struct ChunkSplit {
  std::uint64_t input;
  std::uint64_t output;
  friend bool operator==(const ChunkSplit&, const ChunkSplit&) = default;
};

// Split points for `workers` workers over inputs of the given output lengths,
// beginning with (0, 0) and ending with (number of inputs, total).
std::vector<ChunkSplit> plan_expansion_chunks(std::span<const std::uint64_t> input_lengths, std::uint64_t total,
                                              std::uint64_t workers);

// Rows of a repeated-value pattern: the sum of the counts that have a value, which is
// what the expansion produces. A sum past 64 bits is a panic.
std::uint64_t repeat_values_rows(std::span<const std::uint64_t> counts, std::uint64_t value_count);
// Rows of a slice or run list: the sum of the lengths, missing runs included.
std::uint64_t position_run_rows(std::span<const PositionRun> runs);

std::vector<std::int64_t> expand_repeat_runs(std::span<const RepeatRun> runs, std::uint64_t total);
// count i copies of value i, for i below the shorter list.
std::vector<std::int64_t> expand_repeat_values(std::span<const std::int64_t> values,
                                               std::span<const std::uint64_t> counts, std::uint64_t total);
// Source elements [start, start + length) per slice in order; a tile of one repeated
// slice is built by doubling block copies.
std::vector<double> expand_repeated_slices_f64(std::span<const double> source, std::span<const PositionRun> slices,
                                               std::uint64_t total);
std::vector<std::int64_t> expand_repeated_slices_i64(std::span<const std::int64_t> source,
                                                     std::span<const PositionRun> slices, std::uint64_t total);

}  // namespace qv::columnar
