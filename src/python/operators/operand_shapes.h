// Python list-likes and datetimes laid on the rows of a Series: the operand shapes the
// Series operator kernels accept besides a Series and a scalar.
#pragma once

#include <optional>
#include <string>

#include <nanobind/nanobind.h>

#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// A list, tuple, numpy array of one or more dimensions or engine array-like as a Series on
// the index of `self`; none when the operand is no list-like (a scalar, a 0-dimensional
// array). Arithmetic (`compare` false) repeats a single value to the row count and refuses
// other lengths as numpy's broadcasting does; comparison refuses any other length with the
// three-argument ValueError "Lengths must match to compare". An Index operand names the
// result; anything else keeps the name of `self`.
std::optional<frame::Series> listlike_operand_series(nb::handle operand, const frame::Series& self, bool compare);

// The zone of a zone-aware Timestamp or datetime.datetime operand; none when naive or not a
// datetime. A tzinfo that names no known zone raises the zone error.
std::optional<std::string> operand_tz_name(nb::handle operand);

}  // namespace qv::py
