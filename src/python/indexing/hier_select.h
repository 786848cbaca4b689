// What a selection on a row MultiIndex returns: the matching rows with the levels the key
// fixed removed or kept, one row as a Series, or one value; and the keys and levels of xs.
// Keys of no hierarchical form answer "not handled" (none), so the caller can try its
// flat-index rules.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "index/index.h"
#include "index/multi_index.h"

namespace qv::py {

namespace nb = nanobind;

// The index of the levels that survive a selection: a flat Index, plus the MultiIndex it
// stands for when more than one level survives.
struct KeptLevelsIndex {
  index::Index flat;
  std::optional<index::MultiIndex> multi;
};

// Rows an xs key names, and the levels to keep (none: keep every level).
struct XsLevelRows {
  std::vector<std::uint64_t> rows;
  std::optional<std::vector<std::uint64_t>> kept_levels;
};

using FrameLocResult = std::variant<frame::DataFrame, frame::Series>;
using SeriesLocResult = std::variant<frame::Series, nb::object>;

// loc of a frame with a row MultiIndex: per-level keys (when allowed) and lists or slices of
// paths keep every level; a path drops the levels it fixed, unless it names one full row
// (a Series) or matched a period of a datetime level (that level stays).
std::optional<FrameLocResult> frame_multiindex_loc(const frame::DataFrame& frame, nb::handle key,
                                                   bool per_level_allowed);
// [], loc and xs of a Series with a row MultiIndex; `positional_list_mode` (set by []) leaves
// integer slices and lists holding ints to the positional rules. A full path naming one row
// gives its value as a Python scalar.
std::optional<SeriesLocResult> series_multiindex_loc(const frame::Series& series, nb::handle key,
                                                     bool positional_list_mode);
// The rows of an xs key on the given levels (an invalid handle or None: the leading ones).
// AssertionError "Key for location must have same length as number of levels"; KeyError of
// the first key absent from its level, or of the whole key.
XsLevelRows xs_level_rows(const index::MultiIndex& mi, nb::handle key, nb::handle level, bool drop_level);
// The levels at and after `depth`, plus those whose key matched a period.
KeptLevelsIndex levels_after_key(const index::MultiIndex& mi, std::span<const std::uint64_t> rows,
                                 std::uint64_t depth, std::span<const std::size_t> partial_date_keys);
// The kept levels (ascending, at least one) at the rows: one level gives a flat Index named
// by it; several a MultiIndex with their names and a flat unnamed Index of "|"-joined texts.
KeptLevelsIndex kept_levels_index(const index::MultiIndex& mi, std::span<const std::uint64_t> rows,
                                  std::span<const std::uint64_t> kept);
// Every level at the rows, names kept.
index::MultiIndex multiindex_rows_at(const index::MultiIndex& mi, std::span<const std::uint64_t> rows);
// The frame's rows carrying the MultiIndex of those rows, every level kept.
frame::DataFrame take_rows_with_multiindex(const frame::DataFrame& frame, const index::MultiIndex& mi,
                                           std::span<const std::uint64_t> rows);

}  // namespace qv::py
