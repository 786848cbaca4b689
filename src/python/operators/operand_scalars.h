// Python operands of the operator bodies turned into engine scalars.
#pragma once

#include <optional>
#include <string_view>

#include <nanobind/nanobind.h>

#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// A Python integer (ndim, a shape entry ...) as a signed or a non-negative count;
// the conversion's own error otherwise, ValueError for a negative count.
std::int64_t py_index(nb::handle obj);
std::uint64_t py_count(nb::handle obj);
// A numpy number scalar (dtype kind "f", "i" or "u") as its item(), the Python float or int;
// anything else (numpy bools, datetime64, arrays, non-numpy objects) unchanged. Only the
// error of item() is raised.
nb::object numpy_scalar_to_python(nb::handle obj);
// A numpy array with no dimension as its item(); anything else unchanged.
nb::object unwrap_zero_dim_array(nb::handle obj);
// Whether the object's Python type is named exactly "ndarray".
bool is_ndarray(nb::handle obj);
// A bool (Python or numpy) as Bool, an integer that fits 64 bits as Int64, anything
// float() accepts as Float64; none otherwise (conversion errors are dropped).
std::optional<types::Scalar> py_number_to_scalar(nb::handle obj);
// A number as above, or a text, Timestamp, Timedelta, datetime or timedelta through the
// value conversion; other objects raise TypeError "Unsupported operand type for {symbol}".
types::Scalar arith_operand_scalar(nb::handle obj, std::string_view symbol);

}  // namespace qv::py
