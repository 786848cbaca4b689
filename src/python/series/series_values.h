// Values of a Series handed to Python: the list a Series turns into, the items iteration
// yields, its name and its owner-linked index object. Shared by the Series member families.
#pragma once

#include <optional>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "frame/model/series.h"
#include "index/index.h"

namespace qv::py {

namespace nb = nanobind;

// A list of bools, ints or floats read straight from the typed buffer of an all-valid
// Bool, Int64 or Float64 column without the string flag; none for any other column.
std::optional<nb::list> dense_column_list(const columnar::Column& column);

// tolist: the dense list, else every value as the column gives it to Python (NA for the
// missing cells of masked and string columns, zoned Timestamps for a zoned column).
nb::list series_values_list(const frame::Series& series);

// Iteration and items: as series_values_list, except that the values of a masked column
// come out as numpy scalars.
nb::list series_iteration_list(const frame::Series& series);

// The name as Python sees it: None when the name text is empty.
nb::object series_name_object(const frame::Series& series);

// The `.index` object of the Series object `owner`: renaming it renames the Series' index
// for the range, plain, datetime and timedelta classes.
nb::object series_index_object(nb::handle owner, const index::Index& index);

// The row label of each row as Python sees it: a tuple of level values under a row
// MultiIndex, a zoned Timestamp under a zoned datetime index.
nb::list series_row_labels(const frame::Series& series);

// True when any value is missing (Null, NaN, NaT).
bool series_has_missing(const frame::Series& series);

}  // namespace qv::py

namespace qv::py {

// An axis argument of a Series method: None, 0, "index" or "rows"; anything else raises
// ValueError "No axis named {} for object type Series" with str() of the value.
void check_series_axis(nb::handle axis);

}  // namespace qv::py
