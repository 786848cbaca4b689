// Rank kernels: one 64-bit float rank per row, NaN where a row has no rank.
//
// `rank_values` is the reference; `rank_f64_no_missing` and `rank_i64_counting` are
// fast paths that decline (answer nothing) outside their cases, and the caller then
// takes the reference path. Callers validate the method ("average", "min", "max",
// "first", "dense") and the na_option ("keep", "top", "bottom") before calling.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "types/scalar.h"

namespace qv::frame {

// A row position of the output and the float key it is ranked by.
struct RankItem {
  std::uint64_t position = 0;
  double key = 0.0;
};

// The items of the present values in position order and the ascending positions of
// the missing ones.
struct RankKeys {
  std::vector<RankItem> items;
  std::vector<std::uint64_t> missing;
};

// Ranks `items` (stable, IEEE total order of the keys, ties grouped by IEEE equality)
// into n outputs and places the `missing` positions by `na_option`. An unknown method
// is a broken invariant (qv::Panic) met at the first rank computed.
std::vector<double> rank_values(std::uint64_t n, std::vector<RankItem> items, std::span<const std::uint64_t> missing,
                                std::string_view method, bool ascending, std::string_view na_option, bool pct);

// The reference kernel over a float slice without NaN, one item per value.
std::vector<double> rank_f64_values(std::span<const double> values, std::string_view method, bool ascending,
                                    std::string_view na_option, bool pct);

// Float fast path: declines on any -0.0 or an unknown method; empty in, empty out.
// A NaN among two or more values is a broken invariant.
std::optional<std::vector<double>> rank_f64_no_missing(std::span<const double> values, std::string_view method,
                                                       bool ascending, bool pct);

// Counting rank of integers: declines on an empty input, a span of values wider than
// min(16 n, 2^24), values beyond ±2^53, or an unknown method.
std::optional<std::vector<double>> rank_i64_counting(std::span<const std::int64_t> values, std::string_view method,
                                                     bool ascending, bool pct);

// Rank items of any values: exact integer keys when a large Int64 needs them, float
// keys for numbers, else the index among the sorted distinct values. Throws FrameError
// (TypeError) "'<' not supported between instances of '…' and '…'" when two distinct
// values cannot be ordered.
RankKeys scalar_rank_keys(std::span<const types::Scalar> values);

// The total order that scalar_rank_keys sorts distinct values by: numbers (Bool, Int64,
// Float64) before texts, datetimes, timedeltas, periods, intervals, objects, and
// missing values last.
std::weak_ordering scalar_rank_cmp(const types::Scalar& a, const types::Scalar& b);

}  // namespace qv::frame
