// The ascending order of an index's labels as positions: the one place that decides
// how index labels sort (label_cmp, stable).
#pragma once

#include <cstdint>
#include <vector>

#include "index/index.h"

namespace qv::index {

// Positions p such that the labels at p[0], p[1], ... ascend; equal labels keep their
// order. Ranges answer without comparing; Int64, datetime and duration labels sort as
// 64-bit values (NaT first).
std::vector<std::uint64_t> index_sort_values(const Index& index);

}  // namespace qv::index
