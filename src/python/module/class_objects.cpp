#include "python/module/class_objects.h"

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include <Python.h>
#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "python/module/class_values.h"
#include "python/module/objects.h"
#include "python/errors/py_errors.h"
#include "python/convert/to_column.h"
#include "python/convert/to_label.h"
#include "types/error.h"

namespace qv::py {

namespace {

// The binding layer's refusal of a str where a sequence is expected.
[[noreturn]] void raise_str_not_sequence() {
  raise_type_error("Can't extract `str` to `Vec`");
}

// Reads an attribute; none when it is missing or the read raised (the error is cleared).
nb::object try_attr(nb::handle obj, const char* name) {
  PyObject* v = PyObject_GetAttrString(obj.ptr(), name);
  if (!v) {
    PyErr_Clear();
    return {};
  }
  return nb::steal(v);
}

nb::object attr_or_raise(nb::handle obj, const char* name) {
  PyObject* v = PyObject_GetAttrString(obj.ptr(), name);
  if (!v) throw nb::python_error();
  return nb::steal(v);
}

std::string str_or_raise(nb::handle obj) {
  if (!PyUnicode_Check(obj.ptr())) {
    raise_type_error(fmt::format("'{}' object is not an instance of 'str'",
                                 Py_TYPE(obj.ptr())->tp_name));
  }
  const char* text = PyUnicode_AsUTF8(obj.ptr());
  if (!text) throw nb::python_error();
  return text;
}

// The elements of a 1-D native-order int64 or int32 array, read through the buffer
// protocol; strides are honoured and unaligned data is copied element by element.
std::vector<std::int64_t> read_int_buffer(nb::handle array, bool is_int64) {
  Py_buffer view;
  if (PyObject_GetBuffer(array.ptr(), &view, PyBUF_FORMAT | PyBUF_STRIDES) != 0) {
    throw nb::python_error();
  }
  struct Release {
    Py_buffer* v;
    ~Release() { PyBuffer_Release(v); }
  } release{&view};

  const std::size_t item = is_int64 ? 8 : 4;
  std::string_view format = view.format ? view.format : "B";
  if (!format.empty() && (format[0] == '@' || format[0] == '=' || format[0] == '<')) {
    format.remove_prefix(1);
  }
  const bool format_ok = is_int64 ? (format == "q" || (format == "l" && sizeof(long) == 8))
                                  : (format == "i" || (format == "l" && sizeof(long) == 4));
  if (!format_ok || view.itemsize != static_cast<Py_ssize_t>(item) || view.ndim != 1) {
    raise_py(PyExc_BufferError,
             fmt::format("buffer format '{}' does not fit {}", format,
                         is_int64 ? "int64" : "int32"));
  }
  const Py_ssize_t n = view.shape[0];
  const Py_ssize_t stride = view.strides ? view.strides[0] : view.itemsize;
  std::vector<std::int64_t> out;
  out.reserve(static_cast<std::size_t>(n));
  const char* base = static_cast<const char*>(view.buf);
  for (Py_ssize_t i = 0; i < n; ++i) {
    const char* p = base + i * stride;
    if (is_int64) {
      std::int64_t v;
      std::memcpy(&v, p, sizeof v);
      out.push_back(v);
    } else {
      std::int32_t v;
      std::memcpy(&v, p, sizeof v);
      out.push_back(v);
    }
  }
  return out;
}

// Step 2 of ndarray_int_positions: the positions of a native int64/int32 1-D ndarray, none
// for any other array (the caller then reads it as a sequence).
std::optional<std::vector<std::int64_t>> positions_of_ndarray(nb::handle obj) {
  nb::object cls_name = try_attr(reinterpret_cast<PyObject*>(Py_TYPE(obj.ptr())), "__name__");
  if (!cls_name.is_valid() || !PyUnicode_Check(cls_name.ptr())) return std::nullopt;
  const char* cls_text = PyUnicode_AsUTF8(cls_name.ptr());
  if (!cls_text) {
    PyErr_Clear();
    return std::nullopt;
  }
  if (std::string_view(cls_text) != "ndarray") return std::nullopt;

  nb::object dtype = attr_or_raise(obj, "dtype");
  nb::object isnative = attr_or_raise(dtype, "isnative");
  const int native = PyObject_IsTrue(isnative.ptr());
  if (native < 0) throw nb::python_error();
  if (!native) return std::nullopt;
  nb::object ndim = attr_or_raise(obj, "ndim");
  const long long dims = PyLong_AsLongLong(ndim.ptr());
  if (dims == -1 && PyErr_Occurred()) throw nb::python_error();
  if (dims != 1) return std::nullopt;
  const std::string name = str_or_raise(attr_or_raise(dtype, "name"));
  if (name == "int64") return read_int_buffer(obj, true);
  if (name == "int32") return read_int_buffer(obj, false);
  return std::nullopt;
}

// The least form of turning Python data into an index: an Index or Series, an ndarray
// (through its list form), or a list or tuple of labels.
index::Index py_to_index(nb::handle obj) {
  if (PyUnicode_Check(obj.ptr())) raise_str_not_sequence();
  if (is_instance_of(obj, ClassId::Index)) {
    SharedRef<PyIndex> ref = extract_shared<PyIndex>(obj);
    return index::index_clone(ref->value);
  }
  if (is_instance_of(obj, ClassId::Series)) {
    SharedRef<PySeries> ref = extract_shared<PySeries>(obj);
    index::LabelVec labels;
    for (const types::Scalar& v : columnar::column_values(ref->value.values)) {
      labels.push_back(types::scalar_to_index_label(v));
    }
    return index::index_new(std::move(labels));
  }
  nb::object items;
  if (PyList_Check(obj.ptr()) || PyTuple_Check(obj.ptr())) {
    items = nb::borrow(obj);
  } else {
    nb::object cls_name = try_attr(reinterpret_cast<PyObject*>(Py_TYPE(obj.ptr())), "__name__");
    const char* cls_text = cls_name.is_valid() && PyUnicode_Check(cls_name.ptr())
                               ? PyUnicode_AsUTF8(cls_name.ptr())
                               : nullptr;
    if (!cls_text) PyErr_Clear();
    if (!cls_text || std::string_view(cls_text) != "ndarray") {
      raise_type_error("Index data must be sequence of labels or Index/Series");
    }
    items = attr_or_raise(obj, "tolist")();
    if (!PyList_Check(items.ptr())) {
      raise_type_error("Index data must be sequence of labels or Index/Series");
    }
  }
  // A strong reference per item: a label conversion can run Python code that edits the list.
  nb::object fast = nb::steal(PySequence_Fast(items.ptr(), "index labels"));
  if (!fast.is_valid()) throw nb::python_error();
  index::LabelVec labels;
  for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(fast.ptr()); ++i) {
    nb::object item = nb::borrow(PySequence_Fast_GET_ITEM(fast.ptr(), i));
    labels.push_back(py_to_index_label(item));
  }
  return index::index_new(std::move(labels));
}

}  // namespace

bool is_series_or_dataframe_at(nb::handle list, std::size_t pos) {
  QV_CHECK(PyList_Check(list.ptr()), "is_series_or_dataframe_at needs a list");
  QV_CHECK(pos < static_cast<std::size_t>(PyList_GET_SIZE(list.ptr())), "position in bounds");
  nb::handle item = PyList_GET_ITEM(list.ptr(), static_cast<Py_ssize_t>(pos));
  return is_instance_of(item, ClassId::Series) || is_instance_of(item, ClassId::DataFrame);
}

frame::DataFrame extract_dataframe_clone(nb::handle obj) {
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(obj);
  return frame::frame_clone(ref->value);
}

index::Index extract_any_index(nb::handle obj) {
  // A failed plain-index read is not the caller's error: the other ways are tried next.
  try {
    SharedRef<PyIndex> ref = extract_plain_index(obj);
    return index::index_clone(ref->value);
  } catch (nb::python_error&) {
  }
  if (auto* dt = downcast<PyDatetimeIndex>(obj); dt && dt->borrow_flag.try_shared()) {
    SharedRef<PyDatetimeIndex> ref(*dt);
    return index::index_clone(ref->typed);
  }
  if (auto* td = downcast<PyTimedeltaIndex>(obj); td && td->borrow_flag.try_shared()) {
    SharedRef<PyTimedeltaIndex> ref(*td);
    return index::index_clone(ref->typed);
  }
  return py_to_index(obj);
}

std::vector<std::int64_t> ndarray_int_positions(nb::handle obj) {
  if (extract_bool_mask(obj)) raise_type_error("a boolean mask is not positions");
  if (auto positions = positions_of_ndarray(obj)) return std::move(*positions);
  if (PyUnicode_Check(obj.ptr())) raise_str_not_sequence();
  if (!PySequence_Check(obj.ptr())) {
    raise_type_error(fmt::format("'{}' object cannot be converted to 'Sequence'",
                                 Py_TYPE(obj.ptr())->tp_name));
  }
  const Py_ssize_t n = PySequence_Size(obj.ptr());
  if (n < 0) throw nb::python_error();
  std::vector<std::int64_t> out;
  out.reserve(static_cast<std::size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    nb::object item = nb::steal(PySequence_GetItem(obj.ptr(), i));
    if (!item.is_valid()) throw nb::python_error();
    nb::object as_int = nb::steal(PyNumber_Index(item.ptr()));
    if (!as_int.is_valid()) throw nb::python_error();
    const long long v = PyLong_AsLongLong(as_int.ptr());
    if (v == -1 && PyErr_Occurred()) throw nb::python_error();
    out.push_back(v);
  }
  return out;
}

nb::object call_with_new_index(index::Index value, nb::handle callable) {
  nb::object obj = new_object(PyIndex{{}, std::move(value)});
  return callable(obj);
}

nb::object call_with_new_series(frame::Series value, nb::handle callable) {
  nb::object obj = new_object(PySeries{{}, std::move(value)});
  return callable(obj);
}

nb::object call_method_with_new_dataframe(frame::DataFrame value, nb::handle target,
                                          const char* method) {
  nb::object obj = new_object(PyDataFrame{{}, std::move(value)});
  return target.attr(method)(obj);
}

nb::object numpy_int64_scalar(std::int64_t value) {
  nb::object numpy = nb::module_::import_("numpy");
  return numpy.attr("int64")(nb::int_(value));
}

nb::object dataframe_pair_to_tuple(frame::DataFrame first, frame::DataFrame second) {
  nb::object left = new_object(PyDataFrame{{}, std::move(first)});
  nb::object right = new_object(PyDataFrame{{}, std::move(second)});
  return nb::make_tuple(left, right);
}

nb::object series_pair_to_tuple(frame::Series first, frame::Series second) {
  nb::object left = new_object(PySeries{{}, std::move(first)});
  nb::object right = new_object(PySeries{{}, std::move(second)});
  return nb::make_tuple(left, right);
}

nb::object numpy_bool_array(std::vector<std::uint8_t> bytes) {
  nb::object numpy = nb::module_::import_("numpy");
  nb::object buffer = nb::steal(PyByteArray_FromStringAndSize(
      reinterpret_cast<const char*>(bytes.data()), static_cast<Py_ssize_t>(bytes.size())));
  if (!buffer.is_valid()) throw nb::python_error();
  bytes = {};
  return numpy.attr("frombuffer")(buffer, "bool").attr("copy")();
}

}  // namespace qv::py
