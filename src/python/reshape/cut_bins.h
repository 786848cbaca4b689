// Bin edges of `cut` given a bin count, and the error for repeated edges.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nanobind/nanobind.h>

#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// n + 1 increasing Float64 edges between the data's minimum and maximum.
std::vector<types::Scalar> cut_bin_edges(std::int64_t n, bool right, double min, double max);
// "Bin edges must be unique: Index([...], dtype='float64'). …" as a ValueError message.
std::string duplicate_bin_edges_message(const std::vector<std::string>& edge_texts);
// That ValueError, set and ready to throw: `throw duplicate_bin_edges_error(texts);`.
nb::python_error duplicate_bin_edges_error(const std::vector<std::string>& edge_texts);
// Raises that ValueError.
[[noreturn]] void raise_duplicate_bin_edges(const std::vector<std::string>& edge_texts);

}  // namespace qv::py
