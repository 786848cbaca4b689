// DataFrame.memory_usage: the engine's fixed-width counts, refined with what only Python
// can measure (the objects an object column or index stands for, the range object of a
// range index).
#include "python/frame/frame_numpy_members.h"

#include <Python.h>

#include <limits>

#include "columnar/storage/column_build.h"
#include "frame/model/column_convert.h"
#include "frame/model/column_labels.h"
#include "index/index_meta.h"
#include "python/args/dtype_args.h"
#include "python/args/signature.h"
#include "python/convert/to_python.h"
#include "python/errors/py_errors.h"
#include "python/module/objects.h"

namespace qv::py {

using columnar::Column;
using types::Scalar;

namespace {
namespace frame_memory_local {

constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r;
  return __builtin_add_overflow(a, b, &r) ? kSaturated : r;
}

std::uint64_t times8_sat(std::uint64_t n) {
  std::uint64_t r;
  return __builtin_mul_overflow(n, std::uint64_t{8}, &r) ? kSaturated : r;
}

nb::object import_module(const char* name) {
  nb::object m = nb::steal(PyImport_ImportModule(name));
  if (!m.is_valid()) throw nb::python_error();
  return m;
}

}  // namespace frame_memory_local
}  // namespace

std::uint64_t py_getsizeof(nb::handle sys, nb::handle obj) {
  nb::object r = nb::steal(PyObject_CallMethod(sys.ptr(), "getsizeof", "O", obj.ptr()));
  if (!r.is_valid()) throw nb::python_error();
  const unsigned long long v = PyLong_AsUnsignedLongLong(r.ptr());
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw nb::python_error();
  return static_cast<std::uint64_t>(v);
}

std::optional<std::uint64_t> column_deep_bytes(const Column& column) {
  using namespace frame_memory_local;
  if (narrow_dtype_name(column) != "object") return std::nullopt;
  nb::object sys = import_module("sys");
  std::uint64_t total = times8_sat(columnar::column_len(column));
  for (const Scalar& v : columnar::column_values(column)) total = add_sat(total, py_getsizeof(sys, engine_scalar_to_py(v)));
  return total;
}

std::optional<std::uint64_t> index_deep_bytes(const index::Index& idx) {
  using namespace frame_memory_local;
  if (index::index_dtype_name(idx) != "object" || idx.row_multiindex()) return std::nullopt;
  nb::object sys = import_module("sys");
  const std::uint64_t n = index::index_len(idx);
  std::uint64_t total = times8_sat(n);
  for (std::uint64_t i = 0; i < n; ++i) total = add_sat(total, py_getsizeof(sys, label_to_py(idx.labels().label_at(i))));
  return total;
}

std::uint64_t range_deep_bytes(std::int64_t start, std::int64_t stop, std::int64_t step) {
  using namespace frame_memory_local;
  nb::object sys = import_module("sys");
  nb::object builtins = import_module("builtins");
  nb::object py_start = nb::int_(start), py_stop = nb::int_(stop), py_step = nb::int_(step);
  nb::object range = builtins.attr("range")(py_start, py_stop, py_step);
  std::uint64_t total = py_getsizeof(sys, range);
  total = add_sat(total, py_getsizeof(sys, py_start));
  total = add_sat(total, py_getsizeof(sys, py_stop));
  return add_sat(total, py_getsizeof(sys, py_step));
}

frame::Series frame_memory_usage(const frame::DataFrame& frame, bool index, bool deep) {
  frame::Series counted = [&] {
    try {
      return frame::frame_memory_usage_series(frame, index, deep);
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }();
  std::vector<std::uint64_t> bytes;
  for (const Scalar& v : columnar::column_values(counted.values)) {
    bytes.push_back(v.is(types::ScalarTag::Int64) ? static_cast<std::uint64_t>(v.as_int64()) : 0);
  }
  if (deep) {
    const std::uint64_t cols = frame::frame_shape(frame).second;
    for (std::uint64_t j = 0; j < cols; ++j) {
      const Column* column = frame::frame_column_at(frame, j);
      if (column == nullptr) continue;
      if (std::optional<std::uint64_t> n = column_deep_bytes(*column)) {
        const std::uint64_t at = index ? j + 1 : j;
        if (at < bytes.size()) bytes[at] = *n;
      }
    }
    if (index && !bytes.empty()) {
      if (std::optional<std::uint64_t> n = index_deep_bytes(frame.index)) bytes[0] = *n;
    }
  }
  if (index && !bytes.empty()) {
    if (std::optional<index::RangeSpan> span = frame.index.range_span()) {
      bytes[0] = range_deep_bytes(span->start, span->stop, span->step);
    }
  }
  std::vector<std::int64_t> clipped;
  clipped.reserve(bytes.size());
  for (std::uint64_t b : bytes) {
    clipped.push_back(b > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                          ? std::numeric_limits<std::int64_t>::max()
                          : static_cast<std::int64_t>(b));
  }
  try {
    return frame::series_new(counted.name, frame::index_clone(counted.index),
                             columnar::column_from_i64_values(std::move(clipped)));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

nb::object frame_memory_usage_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("DataFrame.memory_usage", {pos("index"), pos("deep")});
  BoundArgs a = sig.bind(args, kwargs);
  const bool index = a.given(0) ? arg_bool(a[0], "index") : true;
  const bool deep = a.given(1) ? arg_bool(a[1], "deep") : false;
  auto frame = extract_shared<PyDataFrame>(self);
  return new_object(PySeries{{}, frame_memory_usage(frame->value, index, deep)});
}

}  // namespace qv::py
