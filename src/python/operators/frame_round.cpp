// DataFrame.round.
#include "python/operators/frame_round.h"

#include <Python.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "columnar/storage/column.h"
#include "frame/binary/frame_map_bodies.h"
#include "frame/binary/frame_maps.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/column_select.h"
#include "index/index.h"
#include "python/convert/to_label.h"
#include "python/errors/py_errors.h"
#include "python/module/objects.h"
#include "types/index_label.h"
#include "types/scalar.h"
#include "types/error.h"

namespace qv::py {

namespace {
namespace frame_round_local {

using types::Scalar;
using types::ScalarTag;

frame::DataFrame engine_or_pyerr(auto&& f) {
  try {
    return f();
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

// An int (or __index__ object, bool included) within 32 bits; none for anything else.
std::optional<std::int32_t> exact_int32(nb::handle obj) {
  if (PyFloat_Check(obj.ptr()) || !PyIndex_Check(obj.ptr())) return std::nullopt;
  nb::object as_int = nb::steal(PyNumber_Index(obj.ptr()));
  if (!as_int.is_valid()) throw nb::python_error();
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(as_int.ptr(), &overflow);
  if (v == -1 && PyErr_Occurred()) throw nb::python_error();
  if (overflow != 0 || v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(v);
}

// A dict value as a count, raising Python's own conversion errors.
std::int32_t dict_count(nb::handle value) {
  if (std::optional<std::int32_t> v = exact_int32(value)) return *v;
  if (PyFloat_Check(value.ptr()) || !PyIndex_Check(value.ptr()))
    raise_type_error(fmt::format("'{}' object cannot be interpreted as an integer", Py_TYPE(value.ptr())->tp_name));
  raise_overflow_error("Python int too large to convert to C int");
}

std::map<std::string, std::int32_t> counts_from_dict(const frame::DataFrame& frame, nb::handle decimals) {
  nb::dict keyed = normalize_column_dict_keys(frame, decimals);
  std::map<std::string, std::int32_t> counts;
  for (auto [key, value] : keyed) {
    if (!PyUnicode_Check(key.ptr()))
      raise_type_error(fmt::format("'{}' object cannot be converted to 'PyString'", Py_TYPE(key.ptr())->tp_name));
    counts[nb::cast<std::string>(key)] = dict_count(value);
  }
  return counts;
}

// A Series value as a 64-bit count: none for the missing and non-numeric kinds.
std::optional<std::int64_t> series_count(const Scalar& v) {
  switch (v.tag()) {
    case ScalarTag::Bool:
      return v.as_bool() ? 1 : 0;
    case ScalarTag::Int64:
      return v.as_int64();
    case ScalarTag::Float64: {
      const double x = v.as_f64();
      if (std::isnan(x)) return 0;
      // Saturates instead of overflowing the conversion.
      if (x >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
      if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
      return static_cast<std::int64_t>(x);
    }
    case ScalarTag::Timedelta64:
      return v.as_timedelta_ns() == types::kNaT ? std::nullopt : std::optional<std::int64_t>(v.as_timedelta_ns());
    case ScalarTag::Datetime64:
      return v.as_datetime_ns() == types::kNaT ? std::nullopt : std::optional<std::int64_t>(v.as_datetime_ns());
    case ScalarTag::Period:
      return v.as_period().ordinal == types::kNaT ? std::nullopt
                                                  : std::optional<std::int64_t>(v.as_period().ordinal);
    default:
      return std::nullopt;
  }
}

std::map<std::string, std::int32_t> counts_from_series(const frame::Series& s) {
  std::map<std::string, std::int32_t> counts;
  const auto labels = index::index_values_slice(s.index);
  const std::uint64_t rows = std::min<std::uint64_t>(labels.size(), columnar::column_len(s.values));
  for (std::uint64_t i = 0; i < rows; ++i) {
    const std::optional<Scalar> value = columnar::column_scalar_at(s.values, i);
    if (!value) continue;
    const std::optional<std::int64_t> count = series_count(*value);
    if (!count) continue;
    std::string name;
    types::label_display(labels[i], name);
    // The low 32 bits, as the count is a 32-bit value.
    counts[std::move(name)] = static_cast<std::int32_t>(static_cast<std::uint32_t>(*count));
  }
  return counts;
}

}  // namespace frame_round_local
}  // namespace

frame::DataFrame frame_round_by_column(const frame::DataFrame& frame,
                                       const std::map<std::string, std::int32_t>& counts) {
  std::vector<columnar::Column> columns = frame::map_frame_columns_parallel(frame, [&](std::uint64_t i) {
    const std::optional<std::string> name = frame::column_name_at(frame, i);
    if (name) {
      if (auto it = counts.find(*name); it != counts.end()) return frame::round_column_at(frame, i, it->second);
    }
    const columnar::Column* column = frame::frame_column_at(frame, i);
    if (column == nullptr) QV_PANIC("column in bounds");
    return *column;
  });
  return frame::frame_with_columns(frame, std::move(columns));
}

frame::DataFrame frame_round_py(const frame::DataFrame& frame, nb::handle decimals) {
  using namespace frame_round_local;
  if (!decimals.is_valid() || decimals.is_none())
    return engine_or_pyerr([&] { return frame::frame_round_columns(frame, 0); });
  if (std::optional<std::int32_t> n = exact_int32(decimals))
    return engine_or_pyerr([&] { return frame::frame_round_columns(frame, *n); });
  if (PyDict_Check(decimals.ptr())) {
    const auto counts = counts_from_dict(frame, decimals);
    return engine_or_pyerr(
        [&] { return frame::inherit_frame_metadata(frame_round_by_column(frame, counts), frame); });
  }
  if (const PySeries* s = downcast<PySeries>(decimals)) {
    std::map<std::string, std::int32_t> counts;
    {
      SharedRef<PySeries> ref = borrow_shared(*s);
      counts = counts_from_series(ref->value);
    }
    return engine_or_pyerr([&] { return frame_round_by_column(frame, counts); });
  }
  raise_type_error("decimals must be an integer, dict, or Series");
}

}  // namespace qv::py
