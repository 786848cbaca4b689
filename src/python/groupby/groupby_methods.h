// The native members of DataFrameGroupBy, gathered per method family. Each family file
// lists its methods and getters; the class builder installs them all, so that every
// method shows its text signature ("sum($self, numeric_only=False, ...)").
#pragma once

#include <span>

#include <Python.h>
#include <nanobind/nanobind.h>

#include "python/module/module_add.h"

namespace qv::py {

namespace nb = nanobind;

// A method body: self, the call's args tuple and kwargs dict (kwargs may be null).
using GroupbyMethodBody = nb::object (*)(nb::handle self, nb::handle args, nb::handle kwargs);
// A getter body: self.
using GroupbyGetterBody = nb::object (*)(nb::handle self);

template <GroupbyMethodBody F>
PyObject* groupby_method_entry(PyObject* self, PyObject* args, PyObject* kwargs) {
  return function_entry([&] { return F(self, args, kwargs); });
}
template <GroupbyGetterBody F>
PyObject* groupby_getter_entry(PyObject* self, void*) {
  return function_entry([&] { return F(self); });
}

// `doc` starts with the text signature and "\n--\n\n".
#define QV_GROUPBY_METHOD(name, body, doc)                                                         \
  PyMethodDef {                                                                                    \
    name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&::qv::py::groupby_method_entry<body>)), \
        METH_VARARGS | METH_KEYWORDS, doc                                                          \
  }
#define QV_GROUPBY_GETTER(name, body, doc) \
  PyGetSetDef { name, &::qv::py::groupby_getter_entry<body>, nullptr, doc, nullptr }

// The families; each returns records that live for the whole process.
std::span<PyMethodDef> groupby_core_methods();         // none yet; the slots live in the builder
std::span<PyGetSetDef> groupby_core_getters();         // ndim
std::span<PyMethodDef> groupby_reduction_methods();    // sum .. last
std::span<PyMethodDef> groupby_statistic_methods();    // var .. kurtosis, count .. ohlc, quantile, corr, cov, corrwith
std::span<PyMethodDef> groupby_listing_methods();      // value_counts, ngroup, cumcount, size
std::span<PyMethodDef> groupby_row_methods();          // head, tail, nth, take, sample
std::span<PyGetSetDef> groupby_listing_getters();      // keys, grouper, level, ngroups, groups, indices, dtypes
std::span<PyMethodDef> groupby_agg_methods();          // agg, aggregate, describe
std::span<PyMethodDef> groupby_callback_methods();     // apply, transform, pct_change, filter, pipe, get_group
std::span<PyMethodDef> groupby_transform_methods();    // cumsum .. bfill, shift, fillna, rank, rolling .. boxplot
std::span<const PyMethodDef> groupby_window_methods();  // rolling .. resample, plot, hist, boxplot (among the above)

// The __iter__ slot of DataFrameGroupBy (a list iterator over (key, frame) pairs).
nb::object groupby_iter(nb::handle self);
// The __repr__ slot of PrettyDict.
PyObject* pretty_dict_repr(PyObject* self);

}  // namespace qv::py
