#include "python/args/arg_helpers.h"

#include <memory>

#include <fmt/format.h>

#include "frame/model/data_frame.h"
#include "index/index_errors.h"
#include "index/multi_index.h"
#include "python/module/class_ids.h"
#include "python/convert/host_object_py.h"
#include "python/convert/py_datetime.h"
#include "python/errors/layer_errors.h"
#include "python/errors/py_errors.h"
#include "python/convert/to_label.h"
#include "python/convert/to_scalar.h"
#include "python/module/type_objects.h"

namespace qv::py {

namespace {

bool is_text_like(nb::handle obj) { return PyUnicode_Check(obj.ptr()) || PyBytes_Check(obj.ptr()); }

// getattr probe: any error counts as absence and is cleared.
bool has_attr_quiet(nb::handle obj, const char* name) {
  PyObject* v = PyObject_GetAttrString(obj.ptr(), name);
  if (v == nullptr) {
    PyErr_Clear();
    return false;
  }
  Py_DECREF(v);
  return true;
}

}  // namespace

RankOptions parse_rank_options(const std::optional<std::string_view>& method,
                               const std::optional<std::string_view>& na_option) {
  if (!na_option || (*na_option != "keep" && *na_option != "top" && *na_option != "bottom"))
    raise_value_error("na_option must be one of 'keep', 'top', or 'bottom'");
  if (!method) {
    set_error_with_arg(PyExc_KeyError, Py_None);
    throw nb::python_error();
  }
  const std::string_view m = *method;
  if (m != "average" && m != "min" && m != "max" && m != "first" && m != "dense") throw key_error(m);
  return RankOptions{std::string(m), std::string(*na_option)};
}

bool has_iter(nb::handle obj) {
  if (is_text_like(obj)) return false;
  return has_attr_quiet(obj, "__iter__") || has_attr_quiet(obj, "__len__");
}

bool is_sized_iterable(nb::handle obj) {
  if (is_text_like(obj)) return false;
  if (PyObject_Size(obj.ptr()) < 0) {
    PyErr_Clear();
    return false;
  }
  PyObject* it = PyObject_GetIter(obj.ptr());
  if (it == nullptr) {
    PyErr_Clear();
    return false;
  }
  Py_DECREF(it);
  return true;
}

std::optional<std::vector<nb::object>> list_or_tuple_items(nb::handle obj) {
  if (!PyList_Check(obj.ptr()) && !PyTuple_Check(obj.ptr())) return std::nullopt;
  // A snapshot: callbacks run later cannot change what was read.
  nb::object fast = nb::steal(PySequence_Fast(obj.ptr(), "expected a list or tuple"));
  if (!fast.is_valid()) throw nb::python_error();
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(fast.ptr());
  std::vector<nb::object> items;
  items.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) items.push_back(nb::borrow(PySequence_Fast_GET_ITEM(fast.ptr(), i)));
  return items;
}

nb::tuple call_args_tuple(nb::handle first, nb::handle rest) {
  const Py_ssize_t extra = rest.is_valid() && !rest.is_none() ? PyTuple_Size(rest.ptr()) : 0;
  if (extra < 0) throw nb::python_error();
  nb::object t = nb::steal(PyTuple_New(extra + 1));
  if (!t.is_valid()) throw nb::python_error();
  PyTuple_SET_ITEM(t.ptr(), 0, nb::borrow(first).release().ptr());
  for (Py_ssize_t i = 0; i < extra; ++i)
    PyTuple_SET_ITEM(t.ptr(), i + 1, nb::borrow(PyTuple_GET_ITEM(rest.ptr(), i)).release().ptr());
  return nb::borrow<nb::tuple>(t);
}

nb::object py_call_method(nb::handle obj, const char* name, nb::handle args, nb::handle kwargs) {
  nb::object method = nb::steal(PyObject_GetAttrString(obj.ptr(), name));
  if (!method.is_valid()) throw nb::python_error();
  nb::object empty;
  if (!args.is_valid()) {
    empty = nb::steal(PyTuple_New(0));
    args = empty;
  }
  const bool with_kwargs = kwargs.is_valid() && !kwargs.is_none();
  PyObject* r = PyObject_Call(method.ptr(), args.ptr(), with_kwargs ? kwargs.ptr() : nullptr);
  if (r == nullptr) throw nb::python_error();
  return nb::steal(r);
}

std::string py_str_take(nb::object obj) {
  nb::object held = std::move(obj);
  if (!PyUnicode_Check(held.ptr()))
    raise_type_error(fmt::format("'{}' object cannot be converted to 'PyString'", Py_TYPE(held.ptr())->tp_name));
  Py_ssize_t n = 0;
  const char* p = PyUnicode_AsUTF8AndSize(held.ptr(), &n);
  if (p == nullptr) throw nb::python_error();
  return std::string(p, static_cast<std::size_t>(n));
}

std::int64_t py_sequence_len(nb::handle obj) {
  const Py_ssize_t n = PySequence_Size(obj.ptr());
  if (n < 0) throw nb::python_error();
  return n;
}

std::uint64_t attr_nlevels(nb::handle obj, const char* attr) {
  nb::object inner = nb::steal(PyObject_GetAttrString(obj.ptr(), attr));
  if (!inner.is_valid()) throw nb::python_error();
  nb::object levels = nb::steal(PyObject_GetAttrString(inner.ptr(), "nlevels"));
  if (!levels.is_valid()) throw nb::python_error();
  const unsigned long long v = PyLong_AsUnsignedLongLong(levels.ptr());
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw nb::python_error();
  return v;
}

nb::object draw_with_choice(nb::handle generator, nb::handle args, nb::handle kwargs) {
  return py_call_method(generator, "choice", args, kwargs);
}

std::string name_text(const index::LabelName& name) { return name.text; }

index::Index frame_row_index_value(const frame::DataFrame& frame) {
  index::Index copy = index::index_clone(frame.index);
  if (!frame.row_multiindex) return copy;
  try {
    return index::index_with_row_multiindex(std::move(copy), index::multiindex_clone(*frame.row_multiindex));
  } catch (const index::IndexEngineError& e) {
    throw index_error_to_pyerr(e);
  }
}

std::vector<types::IndexLabel> labels_from_python_items(nb::handle iterator) {
  std::vector<types::IndexLabel> labels;
  nb::handle nat_type = type_object(ClassId::NaTType);
  while (true) {
    nb::object item = nb::steal(PyIter_Next(iterator.ptr()));
    if (!item.is_valid()) {
      if (PyErr_Occurred()) throw nb::python_error();
      break;
    }
    const int is_nat = PyObject_IsInstance(item.ptr(), nat_type.ptr());
    if (is_nat < 0) throw nb::python_error();
    if (item.is_none() || is_nat == 1) {
      labels.push_back(py_to_index_label(item));
      continue;
    }
    labels.push_back(types::IndexLabel::object(types::wrap_host_object(std::make_unique<PyHostObject>(item))));
  }
  return labels;
}

nb::tuple ufunc_inputs_as_arrays(nb::handle inputs, nb::handle numpy) {
  nb::object fast = nb::steal(PySequence_Tuple(inputs.ptr()));
  if (!fast.is_valid()) throw nb::python_error();
  const Py_ssize_t n = PyTuple_GET_SIZE(fast.ptr());
  nb::object out = nb::steal(PyTuple_New(n));
  if (!out.is_valid()) throw nb::python_error();
  for (Py_ssize_t i = 0; i < n; ++i) {
    nb::handle input = PyTuple_GET_ITEM(fast.ptr(), i);
    nb::object converted;
    if (is_instance_of(input, ClassId::DataFrame))
      converted = py_call_method(numpy, "asarray", nb::make_tuple(input), nb::handle());
    else
      converted = nb::borrow(input);
    PyTuple_SET_ITEM(out.ptr(), i, converted.release().ptr());
  }
  return nb::borrow<nb::tuple>(out);
}

std::vector<types::Scalar> scalars_from_python_list(nb::handle list) {
  std::vector<types::Scalar> out;
  for (Py_ssize_t i = 0; i < PyList_Size(list.ptr()); ++i) {
    nb::object item = nb::borrow(PyList_GET_ITEM(list.ptr(), i));  // strong: a callback may shrink the list
    // A plain date reads as its midnight; everything else (datetimes too) the plain way.
    std::optional<types::Scalar> date;
    if (is_date(item) && !is_datetime(item)) date = naive_datetime_or_date_scalar(item);
    out.push_back(date ? std::move(*date) : py_to_engine_scalar(item));
  }
  return out;
}

}  // namespace qv::py
