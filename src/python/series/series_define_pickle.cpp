// Series pickling: __reduce__ names quorvin._restore with a payload of plain Python objects
// (values, index object, dtype item, name); copy.deepcopy goes the same way.
#include <Python.h>

#include <fmt/format.h>

#include "python/convert/py_str.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_class.h"
#include "python/frame/frame_numpy_members.h"
#include "python/module/objects.h"
#include "python/module/pickle_reduce.h"
#include "python/series/series_pickle.h"
#include "python/series/series_values.h"

namespace qv::py {

namespace {
namespace series_define_pickle_local {

nb::object reduce(nb::handle self) {
  nb::object values;
  nb::object index;
  nb::object dtype;
  nb::object name;
  {
    SharedRef<PySeries> ref = extract_shared<PySeries>(self);
    const frame::Series& s = ref->value;
    values = series_values_list(s);
    index = series_index_object(self, s.index);
    dtype = pickled_dtype(s.values);
    name = series_name_object(s);
  }
  return restore_call("Series", nb::make_tuple(values, index, dtype, name));
}

[[noreturn]] void bad_payload(std::string_view what) {
  raise_type_error(fmt::format("_restore: the Series payload {}", what));
}

// The dtype argument of the constructor: a CategoricalDtype for the category triple, the
// text itself for a dtype name, nothing for None.
nb::object dtype_object(nb::handle item) {
  if (item.is_none()) return nb::none();
  if (PyUnicode_Check(item.ptr())) return nb::borrow(item);
  if (!PyTuple_Check(item.ptr()) || PyTuple_GET_SIZE(item.ptr()) != 3) {
    bad_payload("holds a dtype that is neither None, a str nor a category tuple");
  }
  auto tag = try_utf8(PyTuple_GET_ITEM(item.ptr(), 0));
  if (!tag || *tag != "category") bad_payload("holds an unknown dtype tuple");
  nb::handle cats = PyTuple_GET_ITEM(item.ptr(), 1);
  if (!PyList_Check(cats.ptr())) bad_payload("holds categories that are not a list");
  const int ordered = PyObject_IsTrue(PyTuple_GET_ITEM(item.ptr(), 2));
  if (ordered < 0) throw nb::python_error();
  PyCategoricalDtype dtype;
  std::vector<types::Scalar> categories;
  for (nb::handle c : nb::borrow<nb::list>(cats)) categories.push_back(py_to_cell_value(c));
  dtype.categories = std::move(categories);
  dtype.ordered = ordered == 1;
  return new_object(std::move(dtype));
}

}  // namespace series_define_pickle_local
}  // namespace

nb::object restore_series(nb::handle payload) {
  using namespace series_define_pickle_local;
  if (!PyTuple_Check(payload.ptr()) || PyTuple_GET_SIZE(payload.ptr()) != 4) {
    raise_type_error("_restore: the payload of Series must be a tuple of 4 items");
  }
  nb::handle values = PyTuple_GET_ITEM(payload.ptr(), 0);
  if (!PyList_Check(values.ptr())) bad_payload("holds values that are not a list");
  nb::dict kwargs;
  kwargs["index"] = nb::handle(PyTuple_GET_ITEM(payload.ptr(), 1));
  kwargs["dtype"] = dtype_object(PyTuple_GET_ITEM(payload.ptr(), 2));
  kwargs["name"] = nb::handle(PyTuple_GET_ITEM(payload.ptr(), 3));
  PyObject* out = PyObject_Call(type_object(ClassId::Series).ptr(), nb::make_tuple(values).ptr(), kwargs.ptr());
  if (out == nullptr) throw nb::python_error();
  return nb::steal(out);
}

void define_series_pickle(SeriesClass& cls) {
  cls.def("__reduce__", &series_define_pickle_local::reduce);
}

}  // namespace qv::py
