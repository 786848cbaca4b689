// The dtype conversion behind Series.astype and the readers' per-column dtypes.
#pragma once

#include <string_view>

#include <nanobind/nanobind.h>

#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// A fixed sequence of special conversions, each answering or declining, then the engine
// cast. With errors "ignore" the failures of the Python-level integer and mixed-object
// conversions and of the engine cast give an unchanged copy of the input; every other
// failure is raised.
frame::Series py_series_astype(const frame::Series& series, nb::handle dtype, std::string_view errors);

}  // namespace qv::py
