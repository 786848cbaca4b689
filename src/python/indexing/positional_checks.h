// Checks of integer positions shared by item access and the positional indexers, and the
// exact IndexError, KeyError and FutureWarning objects those raise.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// The positions a positional assignment key selects among `count` items: an integer
// (negative from the end), a slice, a boolean mask as long as `count`, or a list of
// integers (repeats kept, in key order). Out of range: IndexError "iloc cannot enlarge its
// target object"; a Series: ValueError; any other key: Python's integer-conversion error.
std::vector<std::uint64_t> positions_from_key(nb::handle key, std::uint64_t count);

// IndexError "index {} is out of bounds for axis 0 with size {}" at the first position
// outside -n..n-1; only checks, the caller normalises.
void check_take_positions(std::span<const std::int64_t> positions, std::uint64_t n);
// The same IndexError for one position, sized by the rows.
nb::python_error position_out_of_bounds_error(const frame::DataFrame& frame, std::int64_t position);
nb::python_error position_out_of_bounds_error(const frame::Series& series, std::int64_t position);
// IndexError "positional indexers are out-of-bounds".
nb::python_error positional_indexers_error();
// KeyError whose one argument is the key object itself (a tuple stays one argument).
nb::python_error key_error_for(nb::handle key);

// Whether both bounds of a slice are None or integers through __index__; the step is not
// looked at. An error reading an attribute propagates.
bool slice_is_positional(nb::handle slice);
// The FutureWarning of integer keys read as positions; raises when warnings are errors.
void warn_positional_getitem();

// Truncating quotient and remainder; a zero divisor or INT64_MIN / -1 is an invariant failure.
std::pair<std::int64_t, std::int64_t> checked_div_rem(std::int64_t b, std::int64_t a);

}  // namespace qv::py
