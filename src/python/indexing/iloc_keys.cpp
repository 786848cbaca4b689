#include "python/indexing/iloc_keys.h"

#include <Python.h>

#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "columnar/storage/column.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "frame/select/row_slices.h"
#include "frame/select/take_rows.h"
#include "frame/sort/series_sort.h"
#include "index/index_meta.h"
#include "python/convert/to_column.h"
#include "python/convert/to_python.h"
#include "python/errors/py_errors.h"
#include "python/indexing/column_scalar.h"

namespace qv::py {

namespace {
namespace iloc_keys_local {

bool calls_as_key(PyObject* obj) { return PyCallable_Check(obj) && !PyType_Check(obj); }

bool is_bool_item(PyObject* item) {
  if (PyBool_Check(item)) return true;
  const char* name = Py_TYPE(item)->tp_name;
  return std::strcmp(name, "numpy.bool_") == 0 || std::strcmp(name, "numpy.bool") == 0;
}

// A native one-dimensional numpy int64 or int32 array, read straight from its buffer.
std::optional<std::vector<std::int64_t>> numpy_int_positions(nb::handle key) {
  if (std::strcmp(Py_TYPE(key.ptr())->tp_name, "numpy.ndarray") != 0) return std::nullopt;
  Py_buffer view{};
  if (PyObject_GetBuffer(key.ptr(), &view, PyBUF_RECORDS_RO) != 0) {
    PyErr_Clear();
    return std::nullopt;
  }
  std::optional<std::vector<std::int64_t>> out;
  const char* f = view.format ? view.format : "B";
  if (*f == '@') ++f;  // explicit native order
  const bool int_format = std::strcmp(f, "l") == 0 || std::strcmp(f, "q") == 0 || std::strcmp(f, "i") == 0;
  if (view.ndim == 1 && int_format && (view.itemsize == 8 || view.itemsize == 4)) {
    const auto n = static_cast<std::size_t>(view.shape[0]);
    const Py_ssize_t stride = view.strides ? view.strides[0] : view.itemsize;
    const char* base = static_cast<const char*>(view.buf);
    out.emplace(n);
    for (std::size_t i = 0; i < n; ++i) {
      const char* at = base + static_cast<Py_ssize_t>(i) * stride;
      if (view.itemsize == 8) {
        std::int64_t v;
        std::memcpy(&v, at, 8);
        (*out)[i] = v;
      } else {
        std::int32_t v;
        std::memcpy(&v, at, 4);
        (*out)[i] = v;
      }
    }
  }
  PyBuffer_Release(&view);
  return out;
}

std::uint64_t normalised_or_reject(std::int64_t p, std::uint64_t n) {
  const std::int64_t len = static_cast<std::int64_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::int64_t>::max()));
  const std::int64_t q = p < 0 ? p + len : p;
  if (q < 0 || q >= len) {
    throw frame::FrameError::compatibility_rejected(fmt::format("iloc position {} out of bounds for length {}", p, n),
                                                    ErrorCategory::IndexError);
  }
  return static_cast<std::uint64_t>(q);
}

std::vector<std::uint64_t> normalised_positions(std::span<const std::int64_t> positions, std::uint64_t n) {
  std::vector<std::uint64_t> out;
  out.reserve(positions.size());
  for (std::int64_t p : positions) out.push_back(normalised_or_reject(p, n));
  return out;
}

}  // namespace iloc_keys_local
}  // namespace

nb::object resolve_callable_key(nb::handle owner, nb::handle key) {
  using namespace iloc_keys_local;
  if (calls_as_key(key.ptr())) {
    nb::object r = nb::steal(PyObject_CallOneArg(key.ptr(), owner.ptr()));
    if (!r.is_valid()) throw nb::python_error();
    return r;
  }
  if (!PyTuple_Check(key.ptr())) return nb::borrow(key);
  const Py_ssize_t n = PyTuple_GET_SIZE(key.ptr());
  bool any = false;
  for (Py_ssize_t i = 0; i < n && !any; ++i) any = calls_as_key(PyTuple_GET_ITEM(key.ptr(), i));
  if (!any) return nb::borrow(key);
  nb::object out = nb::steal(PyTuple_New(n));
  if (!out.is_valid()) throw nb::python_error();
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PyTuple_GET_ITEM(key.ptr(), i);
    nb::object v = calls_as_key(item) ? nb::steal(PyObject_CallOneArg(item, owner.ptr())) : nb::borrow(item);
    if (!v.is_valid()) throw nb::python_error();
    PyTuple_SET_ITEM(out.ptr(), i, v.release().ptr());
  }
  return out;
}

SliceBounds slice_indices(nb::handle slice, std::uint64_t length) {
  Py_ssize_t start = 0, stop = 0, step = 0;
  if (PySlice_Unpack(slice.ptr(), &start, &stop, &step) < 0) throw nb::python_error();
  const auto len = static_cast<Py_ssize_t>(std::min<std::uint64_t>(length, PY_SSIZE_T_MAX));
  const Py_ssize_t count = PySlice_AdjustIndices(len, &start, &stop, step);
  SliceBounds b;
  b.start = start;
  b.stop = stop;
  b.step = step;
  b.count = static_cast<std::uint64_t>(count);
  return b;
}

std::vector<std::uint64_t> slice_positions(const SliceBounds& b) {
  std::vector<std::uint64_t> out;
  out.reserve(b.count);
  for (std::uint64_t i = 0; i < b.count; ++i) {
    out.push_back(static_cast<std::uint64_t>(b.start + static_cast<std::int64_t>(i) * b.step));
  }
  return out;
}

nb::python_error frame_error_as_index_error(const qv::Error& e) {
  PyErr_SetString(PyExc_IndexError, engine_error_display(e).c_str());
  return nb::python_error();
}

std::optional<std::int64_t> int_key(nb::handle key) {
  PyObject* k = key.ptr();
  if (!PyIndex_Check(k)) return std::nullopt;
  nb::object as_int = nb::steal(PyNumber_Index(k));
  if (!as_int.is_valid()) {
    PyErr_Clear();
    return std::nullopt;
  }
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(as_int.ptr(), &overflow);
  if (overflow != 0 || (v == -1 && PyErr_Occurred())) {
    PyErr_Clear();
    return std::nullopt;
  }
  return static_cast<std::int64_t>(v);
}

std::optional<std::vector<std::int64_t>> position_list_key(nb::handle key) {
  using namespace iloc_keys_local;
  if (!key.is_valid() || PyUnicode_Check(key.ptr()) || PyBytes_Check(key.ptr())) return std::nullopt;
  if (auto fast = numpy_int_positions(key)) return fast;
  if (!PySequence_Check(key.ptr()) || PyDict_Check(key.ptr())) return std::nullopt;
  nb::object it = nb::steal(PyObject_GetIter(key.ptr()));
  if (!it.is_valid()) {
    PyErr_Clear();
    return std::nullopt;
  }
  std::vector<std::int64_t> out;
  bool all_bool = true;
  while (PyObject* raw = PyIter_Next(it.ptr())) {
    nb::object item = nb::steal(raw);
    all_bool = all_bool && is_bool_item(raw);
    auto v = int_key(item);
    if (!v) return std::nullopt;
    out.push_back(*v);
  }
  if (PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  // A boolean mask is not positions; a mixed list reads its booleans as 0 and 1.
  if (all_bool && !out.empty()) return std::nullopt;
  if (out.empty() && extract_bool_mask(key)) return std::nullopt;
  return out;
}

frame::Series series_iloc_positions(const frame::Series& series, std::span<const std::int64_t> positions) {
  using namespace iloc_keys_local;
  const std::vector<std::uint64_t> at = normalised_positions(positions, columnar::column_len(series.values));
  frame::Series out = frame::series_rows_at_positions(series, at);
  if (series.index.freq()) {
    std::vector<std::int64_t> signed_at(at.begin(), at.end());
    out.index = index::index_with_freq(std::move(out.index), index::freq_after_take(series.index.freq(), signed_at));
  }
  return out;
}

frame::DataFrame frame_iloc_columns(const frame::DataFrame& frame, std::span<const std::int64_t> positions) {
  using namespace iloc_keys_local;
  const std::vector<std::uint64_t> at = normalised_positions(positions, frame::frame_row_count(frame));
  return frame::frame_take_rows(frame, at);
}

frame::DataFrame frame_filter_mask(const frame::DataFrame& frame, std::span<const std::uint8_t> mask) {
  return frame::frame_rows_by_mask(frame, mask);
}

nb::object cell_to_py_at_column(const frame::DataFrame& frame, std::int64_t c, const types::Scalar& value) {
  const std::uint64_t width = frame::column_labels_len(frame.columns);
  const std::int64_t w = static_cast<std::int64_t>(std::min<std::uint64_t>(width, std::numeric_limits<std::int64_t>::max()));
  const std::int64_t q = c < 0 ? c + w : c;
  const frame::Column* column = (q >= 0 && q < w) ? frame::frame_column_at(frame, static_cast<std::uint64_t>(q)) : nullptr;
  if (column != nullptr) return column_scalar_to_py(*column, value);
  return engine_scalar_to_py(value);
}

}  // namespace qv::py
