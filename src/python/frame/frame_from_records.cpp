// DataFrame.from_records: the constructor on records, then the frame's own Python methods
// (set_index, drop, __getitem__, astype, __setitem__) on the intermediate frame, called as a
// Python caller would call them.
#include <Python.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "frame/model/column_labels.h"
#include "python/args/signature.h"
#include "python/convert/py_str.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_class.h"
#include "python/frame/frame_from_data.h"
#include "python/module/objects.h"

namespace qv::py {

namespace {
namespace frame_from_records_local {

nb::object call_method(nb::handle obj, const char* name, nb::handle args, nb::handle kwargs = nb::handle()) {
  nb::object method = nb::steal(PyObject_GetAttrString(obj.ptr(), name));
  if (!method.is_valid()) throw nb::python_error();
  nb::object result = nb::steal(PyObject_Call(method.ptr(), args.ptr(), kwargs.ptr()));
  if (!result.is_valid()) throw nb::python_error();
  return result;
}

nb::object new_frame_object(frame::DataFrame frame) { return new_object(PyDataFrame{{}, std::move(frame)}); }

// The frame of a DataFrame object (a copy); TypeError naming DataFrame for anything else.
frame::DataFrame frame_of(nb::handle obj) {
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(obj);
  return frame::frame_clone(ref->value);
}

std::optional<std::uint64_t> nrows_arg(nb::handle value) {
  if (!value.is_valid() || value.is_none()) return std::nullopt;
  nb::object index = nb::steal(PyNumber_Index(value.ptr()));
  if (!index.is_valid()) {
    PyErr_Clear();
    raise_arg_error("nrows", fmt::format("'{}' object cannot be interpreted as an integer", type_name_of(value)));
  }
  // A negative count raises the interpreter's own OverflowError.
  const unsigned long long n = PyLong_AsUnsignedLongLong(index.ptr());
  if (n == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw nb::python_error();
  return n;
}

// The first n items of an iterator (fewer when it ends first).
nb::object take_items(nb::handle data, std::uint64_t n) {
  nb::object it = nb::steal(PyObject_GetIter(data.ptr()));
  if (!it.is_valid()) throw nb::python_error();
  nb::object out = nb::steal(PyList_New(0));
  if (!out.is_valid()) throw nb::python_error();
  for (std::uint64_t i = 0; i < n; ++i) {
    nb::object item = nb::steal(PyIter_Next(it.ptr()));
    if (!item.is_valid()) {
      if (PyErr_Occurred()) throw nb::python_error();
      break;
    }
    if (PyList_Append(out.ptr(), item.ptr()) != 0) throw nb::python_error();
  }
  return out;
}

// The column names `index` gives: one str, or a list whose items are all str.
std::vector<std::string> index_keys(nb::handle index) {
  if (!index.is_valid()) return {};
  if (PyUnicode_Check(index.ptr())) return {py_str_text(index)};
  if (!PyList_Check(index.ptr())) return {};
  nb::object items = nb::steal(PySequence_Tuple(index.ptr()));
  if (!items.is_valid()) throw nb::python_error();
  std::vector<std::string> keys;
  for (nb::handle item : items) {
    if (!PyUnicode_Check(item.ptr())) return {};
    keys.push_back(py_str_text(item));
  }
  return keys;
}

bool is_nan_float(nb::handle v) { return PyFloat_Check(v.ptr()) && std::isnan(PyFloat_AS_DOUBLE(v.ptr())); }

int records_isinstance(nb::handle v, nb::handle cls) {
  const int r = PyObject_IsInstance(v.ptr(), cls.ptr());
  if (r < 0) throw nb::python_error();
  return r;
}

// Object columns holding only numbers (and missing values), at least one of a kind other than
// bool, int and float (Decimal, Fraction ...), become float64.
void coerce_float_columns(nb::handle df) {
  nb::object number = nb::module_::import_("numbers").attr("Number");
  nb::object builtins = nb::module_::import_("builtins");
  nb::object plain = nb::make_tuple(builtins.attr("bool"), builtins.attr("int"), builtins.attr("float"));
  nb::object labels = nb::steal(PySequence_List(nb::object(df.attr("columns")).ptr()));
  if (!labels.is_valid()) throw nb::python_error();
  for (Py_ssize_t k = 0; k < PyList_GET_SIZE(labels.ptr()); ++k) {
    nb::object c = nb::borrow(PyList_GET_ITEM(labels.ptr(), k));
    nb::object col = nb::steal(PyObject_GetItem(df.ptr(), c.ptr()));
    if (!col.is_valid()) throw nb::python_error();
    if (py_str_text(col.attr("dtype")) != "object") continue;
    nb::object it = nb::steal(PyObject_GetIter(col.ptr()));
    if (!it.is_valid()) throw nb::python_error();
    bool all_numbers = true, any_other_number = false;
    while (PyObject* raw = PyIter_Next(it.ptr())) {
      nb::object v = nb::steal(raw);
      if (v.is_none() || is_nan_float(v)) continue;
      if (!records_isinstance(v, number)) {
        all_numbers = false;
        break;
      }
      if (!records_isinstance(v, plain)) any_other_number = true;
    }
    if (PyErr_Occurred()) throw nb::python_error();
    if (!all_numbers || !any_other_number) continue;
    nb::object cast = call_method(col, "astype", nb::make_tuple("float64"));
    if (PyObject_SetItem(df.ptr(), c.ptr(), cast.ptr()) != 0) throw nb::python_error();
  }
}

nb::object from_records(nb::args args, nb::kwargs kwargs) {
  static const Signature sig("DataFrame.from_records", {pos_required("data"), pos("index"), pos("exclude"),
                                                         pos("columns"), pos("coerce_float"), pos("nrows")});
  BoundArgs a = sig.bind(args, kwargs);
  auto present = [&](std::size_t i) { return a.present(i) ? a[i] : nb::handle(); };
  nb::handle index = present(1), exclude = present(2), columns = present(3);
  const bool coerce_float = arg_opt_bool(present(4), "coerce_float").value_or(false);
  const std::optional<std::uint64_t> nrows = nrows_arg(present(5));

  nb::object data = nb::borrow(a[0]);
  if (nrows && PyObject_HasAttrString(data.ptr(), "__next__")) data = take_items(data, *nrows);

  const std::vector<std::string> keys = index_keys(index);
  frame::DataFrame first = py_dataframe_new(data, nb::handle(), columns, nb::handle());
  bool keys_are_columns = !keys.empty();
  for (const std::string& key : keys) keys_are_columns = keys_are_columns && frame::frame_column(first, key) != nullptr;

  nb::object df;
  if (keys_are_columns) {
    nb::object built = new_frame_object(std::move(first));
    nb::object key_arg;
    if (PyUnicode_Check(index.ptr())) {
      key_arg = new_str(keys.front());
    } else {
      key_arg = nb::steal(PyList_New(0));
      for (const std::string& key : keys) {
        if (PyList_Append(key_arg.ptr(), new_str(key).ptr()) != 0) throw nb::python_error();
      }
    }
    nb::object indexed = call_method(built, "set_index", nb::make_tuple(key_arg));
    df = new_frame_object(frame_of(indexed));
  } else if (index.is_valid()) {
    // `index` gives the row labels: the data is built again with it.
    df = new_frame_object(py_dataframe_new(data, index, columns, nb::handle()));
  } else {
    df = new_frame_object(std::move(first));
  }

  if (exclude.is_valid()) {
    nb::object dropped = nb::steal(PySequence_List(exclude.ptr()));
    if (!dropped.is_valid()) throw nb::python_error();
    nb::dict kw;
    kw["columns"] = dropped;
    df = call_method(df, "drop", nb::tuple(), kw);
  }
  if (coerce_float) coerce_float_columns(df);
  return new_frame_object(frame_of(df));
}

}  // namespace frame_from_records_local
}  // namespace

void define_frame_records(FrameClass& cls) { cls.def_static("from_records", &frame_from_records_local::from_records); }

}  // namespace qv::py
