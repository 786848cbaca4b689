// Series values out to Python: lists, iteration, items, keys, one value, containers.
#include <Python.h>

#include "frame/model/series_methods.h"
#include "frame/render/series_to_frame.h"
#include "frame/model/column_labels.h"
#include "python/args/signature.h"
#include "python/convert/to_label.h"
#include "python/convert/to_python.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_class.h"
#include "python/frame/frame_numpy_members.h"
#include "python/index/axis_objects.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/series/series_values.h"
#include "types/error.h"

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
  nb::object it = nb::steal(PyObject_GetIter(values.ptr()));
  if (!it.is_valid()) throw nb::python_error();
  return it;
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

nb::object keys(nb::handle self) {
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return py_index_from_engine(ref->value.index);
}

nb::object ravel(nb::handle self) {
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  const std::vector<types::Scalar> values = frame::series_ravel_values(ref->value);
  nb::list out = nb::steal<nb::list>(PyList_New(static_cast<Py_ssize_t>(values.size())));
  if (!out.is_valid()) throw nb::python_error();
  for (std::size_t i = 0; i < values.size(); ++i)
    PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), engine_scalar_to_py(values[i]).release().ptr());
  return out;
}

nb::object item(nb::handle self) {
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  try {
    return engine_scalar_to_py(frame::series_item(ref->value));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

nb::object squeeze(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("Series.squeeze", {pos("axis")});
  BoundArgs a = sig.bind(args, kwargs);
  check_series_axis(a[0]);
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  if (index::index_len(ref->value.index) == 1) return item(self);
  return new_series_object(frame::series_clone(ref->value));
}

nb::object truth(nb::handle self) {
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return nb::bool_(series_truth_value(ref->value));
}

bool contains(nb::handle self, nb::handle key) {
  nb::object index = nb::steal(PyObject_GetAttrString(self.ptr(), "index"));
  if (!index.is_valid()) throw nb::python_error();
  const int found = PySequence_Contains(index.ptr(), key.ptr());
  if (found < 0) throw nb::python_error();
  return found == 1;
}

nb::object to_frame(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("Series.to_frame", {pos("name")});
  BoundArgs a = sig.bind(args, kwargs);
  std::optional<index::LabelName> name;
  if (a.present(0)) name = py_to_label_name(a[0]);
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  const frame::Series& s = ref->value;
  try {
    const bool unnamed = !name && s.name.text.empty();
    frame::Series copy = frame::series_clone(s);
    if (name || unnamed) {
      copy = frame::series_new(name ? std::move(*name) : index::label_name_from_label(types::IndexLabel::int64(0)),
                               index::index_clone(s.index), columnar::column_clone(s.values));
      copy.categorical = s.categorical;
      copy.sparse = s.sparse;
    }
    frame::DataFrame out = frame::series_to_frame(copy);
    // An unnamed Series gives the integer column 0 under a range of column labels.
    if (unnamed) {
      out.columns = frame::column_labels_range(0, 1);
      out.columns.range = index::RangeSpan{0, 1, 1};
    }
    return new_dataframe_object(std::move(out));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

// Without xarray, a dict of the name and the values. Only a failed import falls back: an
// error raised by DataArray itself reaches the caller instead of being hidden.
nb::object to_xarray(nb::handle self) {
  nb::list values;
  nb::object name;
  {
    SharedRef<PySeries> ref = extract_shared<PySeries>(self);
    values = series_values_list(ref->value);
    name = series_name_object(ref->value);
  }
  nb::object xarray = nb::steal(PyImport_ImportModule("xarray"));
  if (!xarray.is_valid()) {
    if (!PyErr_ExceptionMatches(PyExc_ImportError)) throw nb::python_error();
    PyErr_Clear();
    nb::dict out;
    out[name] = values;
    return out;
  }
  return xarray.attr("DataArray")(values);
}

}  // namespace series_define_values_local
}  // namespace

void define_series_values(SeriesClass& cls) {
  using namespace series_define_values_local;
  cls.def("tolist", &tolist, nb::sig("def tolist(self)"));
  cls.def("to_list", &tolist, nb::sig("def to_list(self)"));
  cls.def("__iter__", &iterate);
  cls.def("items", &items, nb::sig("def items(self)"));
  cls.def("keys", &keys, nb::sig("def keys(self)"));
  cls.def("ravel", &ravel, nb::sig("def ravel(self)"));
  cls.def("item", &item, nb::sig("def item(self)"));
  cls.def("squeeze", &squeeze, nb::sig("def squeeze(self, axis=None)"));
  cls.def("bool", &truth, nb::sig("def bool(self)"));
  cls.def("__contains__", &contains, nb::arg("key").none());
  cls.def("to_frame", &to_frame, nb::sig("def to_frame(self, name=None)"));
  cls.def("to_xarray", &to_xarray, nb::sig("def to_xarray(self)"));
}

}  // namespace qv::py
