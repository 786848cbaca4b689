// Boolean mask keys: a key is a mask when it is a sequence of Python or numpy booleans (an
// empty one only when its dtype says boolean). Nothing here raises.
#include <Python.h>

#include <cstring>

#include "python/convert/to_column.h"
#include "python/convert/to_column_internal.h"

namespace qv::py {

namespace {

bool is_numpy_bool_scalar(PyObject* item) {
  const char* name = Py_TYPE(item)->tp_name;
  return std::strcmp(name, "numpy.bool_") == 0 || std::strcmp(name, "numpy.bool") == 0;
}

// The empty key is a mask only when key.dtype.kind is exactly "b".
bool dtype_kind_is_bool(nb::handle key) {
  nb::object dtype = nb::steal(PyObject_GetAttrString(key.ptr(), "dtype"));
  if (!dtype.is_valid()) {
    PyErr_Clear();
    return false;
  }
  nb::object kind = nb::steal(PyObject_GetAttrString(dtype.ptr(), "kind"));
  if (!kind.is_valid()) {
    PyErr_Clear();
    return false;
  }
  if (!PyUnicode_Check(kind.ptr())) return false;
  const char* s = PyUnicode_AsUTF8(kind.ptr());
  if (!s) {
    PyErr_Clear();
    return false;
  }
  return std::strcmp(s, "b") == 0;
}

// A one-dimensional numpy bool array read through its buffer: the same answer as walking its
// numpy.bool_ items, without making them.
std::optional<std::vector<std::uint8_t>> numpy_bool_fast(nb::handle key) {
  const char* tname = Py_TYPE(key.ptr())->tp_name;
  if (std::strcmp(tname, "numpy.ndarray") != 0) return std::nullopt;
  Py_buffer view{};
  if (PyObject_GetBuffer(key.ptr(), &view, PyBUF_RECORDS_RO) != 0) {
    PyErr_Clear();
    return std::nullopt;
  }
  std::optional<std::vector<std::uint8_t>> out;
  if (view.ndim == 1 && view.itemsize == 1 && view.format && std::strcmp(view.format, "?") == 0) {
    const auto n = static_cast<std::size_t>(view.shape[0]);
    const Py_ssize_t stride = view.strides ? view.strides[0] : 1;
    const char* base = static_cast<const char*>(view.buf);
    out.emplace(n);
    for (std::size_t i = 0; i < n; ++i) (*out)[i] = base[static_cast<Py_ssize_t>(i) * stride] != 0;
  }
  PyBuffer_Release(&view);
  return out;
}

// The sequence check of the element-wise read: the interpreter's, or a class registered
// as a collections.abc.Sequence.
bool is_sequence_like(nb::handle key) {
  if (PySequence_Check(key.ptr())) return true;
  nb::object abc = nb::steal(PyImport_ImportModule("collections.abc"));
  if (!abc.is_valid()) {
    PyErr_Clear();
    return false;
  }
  nb::object seq = nb::steal(PyObject_GetAttrString(abc.ptr(), "Sequence"));
  if (!seq.is_valid()) {
    PyErr_Clear();
    return false;
  }
  const int r = PyObject_IsInstance(key.ptr(), seq.ptr());
  if (r < 0) PyErr_Clear();
  return r == 1;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> extract_bool_mask(nb::handle key) {
  if (!key.is_valid() || PyUnicode_Check(key.ptr())) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> mask = numpy_bool_fast(key);
  if (!mask) {
    if (!is_sequence_like(key)) return std::nullopt;
    nb::object it = nb::steal(PyObject_GetIter(key.ptr()));
    if (!it.is_valid()) {
      PyErr_Clear();
      return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    while (true) {
      nb::object item = nb::steal(PyIter_Next(it.ptr()));
      if (!item.is_valid()) {
        if (PyErr_Occurred()) {
          PyErr_Clear();
          return std::nullopt;
        }
        break;
      }
      if (PyBool_Check(item.ptr())) {
        out.push_back(item.ptr() == Py_True);
      } else if (is_numpy_bool_scalar(item.ptr())) {
        const int truth = PyObject_IsTrue(item.ptr());
        if (truth < 0) {
          PyErr_Clear();
          return std::nullopt;
        }
        out.push_back(static_cast<std::uint8_t>(truth));
      } else {
        return std::nullopt;
      }
    }
    mask = std::move(out);
  }
  if (!mask->empty()) return mask;
  if (dtype_kind_is_bool(key)) return mask;
  return std::nullopt;
}

}  // namespace qv::py
