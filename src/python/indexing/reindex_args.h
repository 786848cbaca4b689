// Arguments of reindex around the engine reindex: the fill method, limit and tolerance,
// the short cut for an equal target, what the target carries over (categories, zone,
// name), numbers against an interval axis, and reindex by one level.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "index/index.h"
#include "index/multi_index.h"
#include "types/dtype.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// ValueError unless absent or one of pad, ffill, bfill, nearest, backfill (case-sensitive).
void validate_fill_method(std::optional<std::string_view> method);

// One tolerance per target label (durations as nanoseconds), or none.
using ReindexTolerance = std::optional<std::vector<double>>;
// Checks limit and converts tolerance; an invalid handle is a tolerance not given.
ReindexTolerance parse_reindex_fill_options(const index::Index& current, std::uint64_t target_len,
                                            std::optional<std::string_view> method, bool limit_given,
                                            nb::handle tolerance);

// The index to use when the target equals the current one, none otherwise.
std::optional<index::Index> reindex_identity_index(const index::Index& current, nb::handle target,
                                                   const index::Index& target_index);
// The index with the target's categories when the target is categorical; none otherwise.
std::optional<index::Index> reindex_target_categories(const index::Index& index, nb::handle target);

struct TargetName {
  enum class Kind : std::uint8_t { Keep, Clear, Set };
  Kind kind = Kind::Keep;
  std::optional<index::LabelName> name;
};
// An invalid handle is no target.
TargetName reindex_target_name(nb::handle target);
frame::Series series_with_index_tz(frame::Series series, const std::optional<std::string>& tz);

// Intervals sorted by left then right end, and whether two of them share a point.
struct IntervalOverlaps {
  std::vector<types::IntervalValue> sorted;
  bool overlapping = false;
};
IntervalOverlaps interval_index_overlaps(const index::Index& intervals);
// Numeric targets replaced by the interval holding them, when the axis is all intervals
// and that changes some target; ValueError on overlapping intervals.
std::optional<std::vector<types::IndexLabel>> interval_targets_for_points(const index::Index& current,
                                                                          std::span<const types::IndexLabel> targets);
// Exactly one side zoned and every label of both a datetime.
bool tz_naive_aware_mismatch(const index::Index& current, const index::Index& target);
// Rows kept by a reindex of one level, ordered by the earlier levels then target order.
std::vector<std::uint64_t> level_reindex_positions(const index::MultiIndex& mi, std::uint64_t level,
                                                   std::span<const types::IndexLabel> targets);
// The dtype uniformly typed columns take when a reindex brings new cells; none to keep.
std::optional<types::DType> reindex_fill_dtype(const frame::DataFrame& frame,
                                               const std::optional<types::Scalar>& fill_value);

}  // namespace qv::py
