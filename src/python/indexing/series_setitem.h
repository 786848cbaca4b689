// s[key] = value: how a key becomes the rows (or the new label) it sets, and the building
// of the new Series. Nothing here changes the caller's Series; the caller swaps the result in.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/series.h"
#include "types/index_label.h"

namespace qv::py {

namespace nb = nanobind;

// Row positions to write, or one new label to append.
struct SeriesSetTarget {
  std::vector<std::uint64_t> positions;
  std::optional<types::IndexLabel> new_label;
};

// The key unchanged (interval lookups of numeric keys are not built yet).
nb::object coerce_series_key(const frame::Series& series, nb::handle key);
// A str, or anything without __len__ that is not a slice.
bool is_scalar_key(nb::handle key);
// A non-empty list or Sequence (not str, tuple or boolean mask) of items that all convert
// to 64-bit integers.
std::optional<std::vector<std::int64_t>> series_setitem_key(nb::handle key);
// A position counted from the end when negative; IndexError when out of range.
std::uint64_t normalize_position(const frame::Series& series, std::int64_t position);
// The positions a slice selects over `rows` rows.
std::vector<std::uint64_t> positions_from_key(std::uint64_t rows, nb::handle slice);
// Resolves a key by label.
SeriesSetTarget series_setitem_target(const frame::Series& series, nb::handle key);
// The Series with the value written at the target.
frame::Series series_setitem_apply(const frame::Series& series, const SeriesSetTarget& target, nb::handle value,
                                   bool flag);

}  // namespace qv::py
