// The dtype conversion behind Series.astype and the readers' per-column dtypes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nanobind/nanobind.h>

#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// A fixed sequence of special conversions, each answering or declining, then the engine
// cast. With errors "ignore" the failures of the Python-level integer and mixed-object
// conversions and of the engine cast give an unchanged copy of the input; every other
// failure is raised.
// Whether a dtype argument's converted name is exactly "str" (case-sensitive); a failed
// conversion (none) is not.
bool is_str_dtype_text(const std::optional<std::string>& text);

// A new Series over a copy of `series`' index, with its name and `values` as the values; a
// length that differs from the index raises the engine's length-mismatch error.
frame::Series series_with_column(const frame::Series& series, columnar::Column values);

frame::Series py_series_astype(const frame::Series& series, nb::handle dtype, std::string_view errors);

}  // namespace qv::py
