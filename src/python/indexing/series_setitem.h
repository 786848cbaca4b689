// Assignment into a Series by key: which rows a key designates (or the new label it
// appends), and the building of the new Series. Nothing here changes the caller's Series;
// the caller swaps the result in once everything succeeded.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/series.h"
#include "types/index_label.h"

namespace qv::py {

namespace nb = nanobind;

// Row positions to write (any order, repeats allowed, each below the row count), or, when
// `new_label` is set, one label the Series lacks: writing to it appends a row.
struct SetTarget {
  std::vector<std::uint64_t> positions;
  std::optional<types::IndexLabel> new_label;
};

// A str, or anything without __len__ that is not a slice; a failing __len__ lookup is not
// scalar.
bool is_scalar_key(nb::handle key);
// A position counted from the end when negative; IndexError "index {} is out of bounds for
// axis 0 with size {}" naming the position as given.
std::uint64_t checked_series_position(const frame::Series& series, std::int64_t position);
// The rows a label key designates (hierarchical keys, a new label, a label slice, boolean
// Series or list masks, one label or a list of labels); KeyError for an absent label.
SetTarget series_setitem_target(const frame::Series& series, nb::handle key);
// The Series with the value written at the target (or appended under the new label). With
// `widen` (the indexers) a write to no row still takes the dtype a written scalar would give,
// and a plain int64 Series receiving floats from a list becomes float64 first.
frame::Series write_series_values(frame::Series series, const SetTarget& target, nb::handle value, bool widen);

}  // namespace qv::py
