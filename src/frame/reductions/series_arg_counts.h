// Positions of a Series' extremes, the distinct-value counts of a Series, and the row
// gather those counts are reordered with.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "frame/model/series.h"

namespace qv::frame {

// The position of the first greatest (least) value, missing values skipped; none when no
// value takes part or, without skipna, when a value is missing. A series without rows is
// CompatibilityRejected "argmax of empty series" ("argmin of empty series").
std::optional<std::uint64_t> series_argmax(const Series& series, bool skipna);
std::optional<std::uint64_t> series_argmin(const Series& series, bool skipna);

// One entry per distinct value in first-appearance order (a categorical series: one per
// category, unused ones with count 0), the missing values as one entry unless dropna;
// with normalize the shares of the counted total; with sort a stable order by count,
// largest first unless ascending. Named "count" or "proportion"; the index carries the
// series' name. Throws FrameError.
Series series_value_counts(const Series& series, bool normalize, bool sort, bool ascending, bool dropna);

// The rows at the positions, in that order (index and values together, name kept). A
// position at or past the row count is CompatibilityRejected.
Series series_take_positions(const Series& series, std::span<const std::uint64_t> positions);

// The least and greatest present number (Bool, Int64, Float64 values); none without one.
// Another kind of value is CompatibilityRejected (TypeError) "cut: values must be numeric".
std::optional<std::pair<double, double>> series_numeric_span(const Series& series);

// count + 1 evenly spaced edges from lo to hi, the outer edge on the closed side widened by
// 0.1% of the range; equal bounds are first moved apart by 0.1% of their size (0.001 at
// zero). `count` is at least 1.
std::vector<double> integer_bin_edges(std::uint64_t count, bool right, double lo, double hi);

// Each value's right-closed interval (edges[i], edges[i + 1]] as an ordered categorical of
// Float64 intervals, missing outside every interval; with include_lowest the first edge
// itself falls in the first interval. The interval bounds show the edges rounded to
// `precision` digits (the first one lowered by 10^-precision with include_lowest). Fewer
// than 2 edges, or decreasing ones, are CompatibilityRejected. Index and name kept.
Series cut_series_by_edges(const Series& series, std::span<const double> edges, bool include_lowest,
                           std::uint32_t precision);

}  // namespace qv::frame
