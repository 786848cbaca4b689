// Per-value and per-row routines of the Series and frame renderings.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <nanobind/nanobind.h>

#include "index/index.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// str(obj), except tuples: "(a, 1)", "(x,)", "()", nested the same way.
std::string object_label_text(nb::handle obj);

// Each label left-aligned in `width` characters, then its value text; the shorter list ends
// the pairs. Widths above 65,535 raise "Formatting argument out of range".
std::vector<std::string> padded_row_lines(std::span<const std::string> labels, std::span<const std::string> values,
                                          std::uint64_t width);

// The labels at the positions, in order; range labels come from the span without
// materialising the index. A position past the end panics.
std::vector<types::IndexLabel> labels_at_positions(const index::Index& index,
                                                   std::span<const std::uint64_t> positions);

// float_format % float(value) with the first point replaced by `decimal`; na_rep for a
// missing value, NaN for a value that is no number.
std::string percent_format_text(const types::Scalar& value, nb::handle float_format, std::string_view na_rep,
                                std::string_view decimal);

// The cell of one value under a formatter or a callable float_format (either may be null).
std::string styled_value_text(const types::Scalar& value, std::string_view prefix, bool nullable,
                              std::string_view missing_text, nb::handle formatter, nb::handle float_format);

// str(callable(value)).
std::string call_formatter(nb::handle callable, nb::handle value);

// A Python argument that is given and not None.
inline bool py_given(nb::handle h) { return h.is_valid() && !h.is_none(); }

}  // namespace qv::py
