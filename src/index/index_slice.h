// Positional slices of an index that keep cheap label sources cheap: a slice of a range
// is a range, a slice of a strided view, typed values or shared labels is a view of the
// same shared array, and labels are copied only when no source fits.
#pragma once

#include <cstdint>

#include "index/index.h"

namespace qv::index {

// Positions [start, start + count) clipped to the index; a fresh id, the source's
// metadata and freq, its span and row MultiIndex cut to the same rows.
Index index_position_slice(const Index& index, std::uint64_t start, std::uint64_t count);

// The index holding the record as its shared row MultiIndex (heights not compared).
Index index_replace_row_multiindex(Index index, MultiIndex mi);

}  // namespace qv::index
