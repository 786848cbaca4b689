// Series conversions for dtype arguments that the constructors and astype share: the object
// dtype, a CategoricalDtype, the string dtype and the generic cast by dtype argument.
#pragma once

#include <optional>

#include <nanobind/nanobind.h>

#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// A Timestamp with a zone that is not NaT, or a datetime.datetime whose tzinfo names a zone.
// Never raises.
bool is_tz_aware_datetime(nb::handle obj);

// The values as an object column holding them as they are (categories decoded); index and
// name kept.
frame::Series series_to_object(const frame::Series& series);
// For a CategoricalDtype instance: the Series coded against its categories (or against its
// own sorted values when it names none), with its order flag. None for any other argument.
std::optional<frame::Series> series_to_categorical_dtype(const frame::Series& series, nb::handle dtype);
// For an argument naming "string": the values cast to the string dtype. None otherwise.
std::optional<frame::Series> series_to_string_dtype(const frame::Series& series, nb::handle dtype);
// The engine cast for a dtype argument: a narrow width through its width cast, else the
// dtype py_to_dtype names (its TypeError raised). Engine errors are thrown as qv::Error.
frame::Series series_astype_dtype_arg(const frame::Series& series, nb::handle dtype);

}  // namespace qv::py
