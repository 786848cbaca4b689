// The Series constructor's body and the conversion of Python data to an engine Series.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/series.h"
#include "index/label_name.h"
#include "python/module/class_values.h"
#include "types/index_label.h"

namespace qv::py {

namespace nb = nanobind;

// Series(data, index, dtype, name): each handle may be invalid (not given); None counts as
// not given. Raises the Python exception of the first failing step.
frame::Series py_series_new(nb::handle data, nb::handle index, nb::handle dtype, nb::handle name);

// The object Series.__new__ makes: an instance of `type` owning the value, borrow flag clear.
nb::object new_object_of_type(nb::handle type, PySeries value);

// Every kind of data but the element and categorical routes of the constructor: no data, a
// Series, an array-like, a list or tuple, a dict, or a scalar, with the `index` argument
// applied. An absent name lets the data's own name through.
frame::Series series_from_py_data(nb::handle data, nb::handle index, const std::optional<index::LabelName>& name);

}  // namespace qv::py
