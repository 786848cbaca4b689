// The reading members the axis objects need at least: `name`, `len()` and iteration of the
// labels, and the owner-linked classes' `name` setter with their collector slots.
#pragma once

#include <optional>

#include <nanobind/nanobind.h>

#include "index/label_name.h"
#include "python/module/class_values.h"

namespace qv::py {

namespace nb = nanobind;

// None, or the name's own label as a Python value, or its text.
nb::object label_name_to_py(const std::optional<index::LabelName>& name);

void define_index_reading(nb::class_<PyIndex>& cls);
// is_unique, names, equals, intersection, duplicated, unique, boolean-mask selection.
void define_index_set_members(nb::class_<PyIndex>& cls);
void define_multiindex_reading(nb::class_<PyMultiIndex, PyIndex>& cls);
template <class T, class Base>
void define_linked_index_members(nb::class_<T, Base>& cls);


}  // namespace qv::py
