// Keys that name rows of a row MultiIndex by their level labels: leading-level paths,
// per-level keys (slices, lists, labels), lists of tuples and slices between tuples. Each
// operation answers "not handled" (none) for key forms it does not cover, so the caller
// can try its flat-index rules; keys it covers give row positions or raise.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nanobind/nanobind.h>

#include "index/multi_index.h"
#include "types/index_label.h"

namespace qv::py {

namespace nb = nanobind;

// Row positions and the key positions that matched a whole datetime period.
struct LevelKeyRows {
  std::vector<std::uint64_t> rows;
  std::vector<std::size_t> partial_date_keys;
};

// float (and subclasses), int subclasses but bool, str (and subclasses) and Timestamp.
bool is_level_scalar(nb::handle obj);
// The labels of a key naming the leading levels: a scalar, or a tuple of 1 to n scalars.
std::optional<std::vector<types::IndexLabel>> key_label_path(nb::handle key, std::uint64_t nlevels);
// Rows whose level labels match the key labels pairwise (as far as the shorter list goes).
// A text key absent from a level of datetimes that reads as a partial date matches the
// period ([first, first] with `exact_instant`).
LevelKeyRows match_level_keys(std::span<const std::span<const types::IndexLabel>> arrays,
                              std::span<const types::IndexLabel> keys, std::uint64_t row_count, bool exact_instant);
LevelKeyRows leading_level_rows(const index::MultiIndex& mi, std::span<const types::IndexLabel> path,
                                bool exact_instant);
// A tuple of per-level slices, lists and labels (at least one slice or list, no tuple).
std::optional<std::vector<std::uint64_t>> per_level_key_rows(const index::MultiIndex& mi, nb::handle key);
// A list of leading-level paths (rows in list order, repeats kept) or a slice between two
// paths (contiguous rows).
std::optional<std::vector<std::uint64_t>> tuple_list_rows(const index::MultiIndex& mi, nb::handle key);
// Every hierarchical form in turn; the entry point of loc assignments and drop.
std::optional<std::vector<std::uint64_t>> multiindex_key_rows(const index::MultiIndex& mi, nb::handle key,
                                                              bool per_level_allowed);
// The text Python shows for a MultiIndex.
std::string multiindex_repr(const index::MultiIndex& mi);

}  // namespace qv::py
