// The length, ndim, shape, size and dtype members that Categorical and ExtensionArray
// objects answer like a Series: both hold their values as an engine Series.
#pragma once

#include <nanobind/nanobind.h>

#include "python/module/class_values.h"

namespace qv::py {

namespace nb = nanobind;

// __len__, ndim, shape and size.
void define_categorical_shape_members(nb::class_<PyCategorical>& cls);
// __len__, ndim, shape and dtype.
void define_extension_array_shape_members(nb::class_<PyExtensionArray>& cls);

}  // namespace qv::py
