// The `&`, `|`, `^` and `@` operator bodies of Series.
#pragma once

#include <cstdint>

#include <nanobind/nanobind.h>

#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// `&` (code 0), `|` (1), `^` (2): a new Series object, or NotImplemented itself when the
// other operand is a DataFrame.
nb::object series_logical_op(const frame::Series& series, nb::handle other, std::uint8_t code);

// series @ other: the dot product with a Series as a numpy scalar; TypeError for operands
// that are not a Series.
nb::object series_matmul(const frame::Series& series, nb::handle other);

}  // namespace qv::py
