// Kendall tau of complete, tie-free columns: each column is sorted once (its order and
// the rank of every row), and a pair then costs one discordance count. Every column or
// pair these kernels do not take (missing values, ties) goes to the general routine.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "columnar/storage/column.h"

namespace qv::frame {

struct KendallColumn {
  std::optional<std::vector<double>> values;
  std::optional<std::vector<std::uint32_t>> order;  // rows ascending by value
  std::optional<std::vector<std::uint32_t>> ranks;  // ranks[order[j]] = j
};

// The column's values as float64 (Bool as 0/1, durations in nanoseconds): none below 2
// rows, or for a missing or non-numeric value, or (finite_only) an infinite one.
std::optional<std::vector<double>> rank_corr_column_values(const Column& column, bool finite_only);
// The same with infinities refused.
std::optional<std::vector<double>> kendall_column_values(const Column& column);
// Rows ascending by value; none past the u32 range, for a value that is not finite, or
// when two values tie.
std::optional<std::vector<std::uint32_t>> kendall_order(std::span<const double> values);
KendallColumn kendall_prepare_column(const Column& column);

struct KendallTau {
  bool ok = false;
  double tau = 0.0;
};
// tau from the order of column a and the ranks of column b; not ok when the lengths
// differ or a rank is out of range.
KendallTau kendall_tau_from_ranks(std::span<const std::uint32_t> order_a, std::span<const std::uint32_t> ranks_b);
// tau of two tie-free finite columns; none tells the caller to take the general routine.
std::optional<double> kendall_tau_no_ties(std::span<const double> x, std::span<const double> y);

// Stable ascending sort of positions by values[position].
void sort_positions_by_value(std::span<std::uint32_t> positions, std::span<const double> values);
void sort_positions_by_value(std::span<std::uint64_t> positions, std::span<const double> values);

// Pairs i < j with values[i] > values[j].
std::uint64_t count_inversions(std::span<const double> values);

}  // namespace qv::frame
