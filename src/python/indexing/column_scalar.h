// One cell of a column as the Python value positional access hands out.
#pragma once

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// Bool, Int64 and Float64 columns (plain or masked): a numpy scalar of the column's width
// (a missing value as scalar_to_py gives it); every other column: scalar_to_py.
nb::object column_scalar_to_py(const columnar::Column& column, const types::Scalar& value);

}  // namespace qv::py
