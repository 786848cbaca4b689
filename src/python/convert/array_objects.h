// Which Python class an engine value becomes, or a Python object is: index class tests,
// extension array objects of columns, the Index of a list of categories.
#pragma once

#include <span>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// Any index class of the module (or a Python subclass of one). Never raise.
bool is_index_object(nb::handle obj);
// DatetimeIndex, TimedeltaIndex, PeriodIndex, CategoricalIndex or MultiIndex.
bool is_typed_index(nb::handle obj);
// A new array object (BooleanArray … NumpyExtensionArray, or Categorical for a column with
// categories) owning a Series of the column over a range index, unnamed.
nb::object column_to_extension_array(columnar::Column column);
// An IntervalIndex when every category is an interval (and there is one), else an Index.
nb::object categories_to_py_index(std::span<const types::Scalar> categories);

}  // namespace qv::py
