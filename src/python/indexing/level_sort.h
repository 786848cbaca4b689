// sort_index over a row MultiIndex: the ascending argument, the row order from the level
// arguments, and the in-place finish that the method bodies share.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "index/multi_index.h"

namespace qv::py {

namespace nb = nanobind;

// Absent: true; a bool: itself; a sequence of bools (not a str): its first element, true
// when empty. Anything else: TypeError "ascending must be a bool or sequence of bools".
bool parse_ascending(nb::handle ascending);
// The row order of the MultiIndex under `level` (one level, a list of levels or absent),
// `ascending`, `sort_remaining` and `na_position` ("last" or "first"). Stable: rows equal
// on every key keep their order.
std::vector<std::uint64_t> multiindex_sort_permutation(const index::MultiIndex& mi, nb::handle level,
                                                       nb::handle ascending, bool sort_remaining,
                                                       std::string_view na_position);
// The new frame, with the source's column metadata, handed back; with `inplace` it
// replaces `frame` instead and none is returned.
std::optional<frame::DataFrame> frame_result_or_inplace(frame::DataFrame& frame, frame::DataFrame result,
                                                        bool inplace);

}  // namespace qv::py
