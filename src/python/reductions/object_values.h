// Sums, products and extremes of a Series whose values are Python objects, folded through
// Python's own operators and comparisons.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include <nanobind/nanobind.h>

#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// The left fold of the values under `op` ("add" or "mul"); min_count 0 means no minimum.
nb::object object_fold_by_operator(const frame::Series& series, std::string_view op, bool skipna,
                                   std::uint64_t min_count);
// The first maximum (else minimum) by rich comparison with its row position; none when no
// value qualifies. `want_position` only asks the caller's intent; the position is always given.
std::optional<std::pair<std::uint64_t, nb::object>> object_extreme_by_comparison(const frame::Series& series,
                                                                                 bool is_max, bool want_position,
                                                                                 bool skipna);

}  // namespace qv::py
