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
void define_multiindex_reading(nb::class_<PyMultiIndex, PyIndex>& cls);
template <class T, class Base>
void define_linked_index_members(nb::class_<T, Base>& cls);

// The collector slots of the owner-linked class T (installed on that class only, so the
// object's layout is known without a type check): the owner reference is visited and
// cleared, so a frame and its `.index` object in a cycle can be collected.
template <class T>
int linked_index_traverse(PyObject* self, visitproc visit, void* arg);
template <class T>
int linked_index_clear(PyObject* self);

}  // namespace qv::py
