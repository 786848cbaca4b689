// Index-wide label services: conversion to another dtype by name, the inferred type
// name (index_meta.h), the inferred frequency of datetime labels and the present mask.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/index.h"
#include "index/index_meta.h"

namespace qv::index {

// "int"/"int64", "float"/"float64", "bool", "str"/"string"/"object", "datetime64[ns]",
// "timedelta64[ns]" (exact case). Throws IndexEngineError InvalidArgument for other
// names and for labels the target cannot hold; nothing is partly converted.
Index index_astype(const Index& index, std::string_view dtype);

// Per-label converters of index_astype (integer and text never fail).
IndexLabel label_astype_int64(const IndexLabel& label);
// Throws InvalidArgument "cannot cast index label {} to bool".
bool label_astype_bool(const IndexLabel& label);

// The alias of the wall-clock labels' regular frequency; none when some label is not a
// datetime or is NaT, or when there is no regular frequency.
std::optional<std::string> index_inferred_freq(const Index& index);

// 1 for each label that is not missing.
std::vector<std::uint8_t> index_notna(const Index& index);

inline Index index_copy_forward(const Index& index) { return index_clone(index); }

}  // namespace qv::index
