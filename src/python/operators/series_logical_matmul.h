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

// Series.dot and series @ other: a numpy scalar with a Series, a Series over the columns
// with a DataFrame, both paired by label ("matrices are not aligned" otherwise); TypeError
// for any other operand.
nb::object series_dot(const frame::Series& series, nb::handle other);

}  // namespace qv::py
