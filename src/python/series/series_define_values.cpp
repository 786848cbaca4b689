// Series values out to Python: lists, iteration, items, keys, one value, containers.
#include <Python.h>

#include "python/frame/frame_class.h"
#include "python/module/objects.h"
#include "python/series/series_values.h"

namespace qv::py {

namespace {
namespace series_define_values_local {

nb::object tolist(nb::handle self) {
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return series_values_list(ref->value);
}

// The list is built in full first: the Series is not borrowed while the caller iterates.
nb::object iterate(nb::handle self) {
  nb::list values;
  {
    SharedRef<PySeries> ref = extract_shared<PySeries>(self);
    values = series_iteration_list(ref->value);
  }
  return nb::steal(PyObject_GetIter(values.ptr()));
}

nb::object items(nb::handle self) {
  nb::list pairs;
  {
    SharedRef<PySeries> ref = extract_shared<PySeries>(self);
    nb::list labels = series_row_labels(ref->value);
    nb::list values = series_iteration_list(ref->value);
    const Py_ssize_t n = PyList_GET_SIZE(values.ptr());
    pairs = nb::steal<nb::list>(PyList_New(n));
    if (!pairs.is_valid()) throw nb::python_error();
    for (Py_ssize_t i = 0; i < n; ++i) {
      nb::tuple t = nb::make_tuple(nb::handle(PyList_GET_ITEM(labels.ptr(), i)), nb::handle(PyList_GET_ITEM(values.ptr(), i)));
      PyList_SET_ITEM(pairs.ptr(), i, t.release().ptr());
    }
  }
  nb::object it = nb::steal(PyObject_GetIter(pairs.ptr()));
  if (!it.is_valid()) throw nb::python_error();
  return it;
}

}  // namespace series_define_values_local
}  // namespace

void define_series_values(SeriesClass& cls) {
  using namespace series_define_values_local;
  cls.def("tolist", &tolist, nb::sig("def tolist(self)"));
  cls.def("to_list", &tolist, nb::sig("def to_list(self)"));
  cls.def("__iter__", &iterate);
  cls.def("items", &items, nb::sig("def items(self)"));
}

}  // namespace qv::py
