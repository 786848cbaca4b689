// The Python-layer work behind DataFrame.value_counts.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nanobind/nanobind.h>

namespace qv::py {

namespace nb = nanobind;

// Group sizes (or proportions) over the subset's key combinations, as a new Series named
// "count" or "proportion". `subset` absent (invalid handle) means every column.
nb::object py_frame_value_counts(nb::handle frame_obj, nb::handle subset, bool normalize, bool sort, bool ascending,
                                 bool dropna);

}  // namespace qv::py
