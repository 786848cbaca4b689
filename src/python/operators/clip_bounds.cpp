// Bounds of clip: numbers, Series, dicts, datetime-like values and whole frames, and the
// drivers that hand them to the engine's clips.
#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <nanobind/stl/string.h>

#include "columnar/storage/column_build.h"
#include "frame/elementwise/clip_ops.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/series_utils.h"
#include "frame/model/set_columns.h"
#include "index/get_indexer.h"
#include "python/args/arg_checks.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_support_methods.h"
#include "python/module/class_objects.h"
#include "python/module/objects.h"
#include "python/operators/clip_bounds.h"
#include "types/scalar_convert.h"
#include "types/scalar_parse.h"

namespace qv::py {

namespace {
namespace clip_bounds_local {

using frame::DataFrame;
using frame::Series;
using types::DTypeKind;
using types::Scalar;

Series series_copy(nb::handle h) {
  SharedRef<PySeries> ref = extract_shared<PySeries>(h);
  return frame::series_clone(ref->value);
}

// What Python's float() of a number gives; none (error cleared) for anything else.
std::optional<double> as_float(nb::handle obj) {
  const double v = PyFloat_AsDouble(obj.ptr());
  if (v == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    return std::nullopt;
  }
  return v;
}

double float_or_raise(nb::handle obj) {
  const double v = PyFloat_AsDouble(obj.ptr());
  if (v == -1.0 && PyErr_Occurred()) throw nb::python_error();
  return v;
}

Series constant_series(const Series& like, columnar::Column column) {
  return with_engine_errors([&] {
    return frame::series_new(index::label_name_from_str("bounds"), index::index_clone(like.index), std::move(column));
  });
}

bool is_temporal(const types::DType& d) { return d.is(DTypeKind::Datetime64) || d.is(DTypeKind::Timedelta64); }

// A frame bound: none, a number, or a frame with, per clipped row, its row in the bound.
struct FrameBound {
  std::optional<double> number;
  std::optional<DataFrame> frame;
  std::vector<std::optional<std::uint64_t>> rows;
};

FrameBound frame_clip_frame_bound(const DataFrame& clipped, nb::handle obj) {
  FrameBound out;
  if (!obj.is_valid() || obj.is_none()) return out;
  if (downcast<PyDataFrame>(obj) != nullptr) {
    DataFrame bound = extract_dataframe_clone(obj);
    const index::PositionVec positions = with_engine_errors([&] { return index::index_get_indexer(bound.index, clipped.index); });
    out.rows.reserve(positions.size());
    for (std::int64_t p : positions)
      out.rows.push_back(p < 0 ? std::nullopt : std::optional<std::uint64_t>(static_cast<std::uint64_t>(p)));
    out.frame = std::move(bound);
    return out;
  }
  if (std::optional<double> v = as_float(obj)) {
    out.number = v;
    return out;
  }
  raise_not_implemented(
      "DataFrame.clip with a DataFrame bound beside a Series or dict bound is not supported by quorvin yet");
}

ClipBound as_clip_bound(const FrameBound& b) {
  ClipBound out;
  out.scalar = b.number;
  if (b.frame) {
    out.frame = &*b.frame;
    out.aligned_rows = b.rows;
  }
  return out;
}

double bound_value_at(const FrameBound& b, std::string_view column, std::uint64_t row) {
  if (!b.frame) return *b.number;
  const columnar::Column* c = frame::frame_column(*b.frame, column);
  const Scalar* v = columnar::column_value_at(*c, *b.rows[row]);
  return *types::scalar_to_number(*v);
}

bool frame_numeric(const types::DType& d) {
  return d.is(DTypeKind::Int64) || d.is(DTypeKind::Int64Nullable) || d.is(DTypeKind::Float64) ||
         d.is(DTypeKind::Float64Nullable);
}

// Cell by cell against bound frames aligned by row label and column name.
DataFrame clip_by_frame_bounds(const DataFrame& frame, nb::handle lower_obj, nb::handle upper_obj) {
  const FrameBound lower = frame_clip_frame_bound(frame, lower_obj);
  const FrameBound upper = frame_clip_frame_bound(frame, upper_obj);
  const ClipBound lo = as_clip_bound(lower), hi = as_clip_bound(upper);
  DataFrame out = frame::frame_clone(frame);
  const std::uint64_t rows = frame::frame_row_count(frame);
  for (const std::string& name : frame::frame_column_names_owned(frame)) {
    const columnar::Column* column = frame::frame_column(frame, name);
    if (column == nullptr) continue;
    const types::DType dtype = columnar::column_dtype(*column);
    if (!frame_numeric(dtype))
      raise_not_implemented(
          "DataFrame.clip with a DataFrame bound over a non-numeric column is not supported by quorvin yet");
    std::span<const Scalar> values = columnar::column_values(*column);
    std::vector<Scalar> cells;
    cells.reserve(rows);
    for (std::uint64_t i = 0; i < rows; ++i) {
      const Scalar& v = values[i];
      const std::uint8_t sl = clip_bound_state(lo, name, i), su = clip_bound_state(hi, name, i);
      if (sl == 0 || su == 0) {
        cells.push_back(Scalar::float64(std::numeric_limits<double>::quiet_NaN()));
        continue;
      }
      const std::optional<double> x = v.is_missing() ? std::nullopt : types::scalar_to_number(v);
      if (!x) {
        cells.push_back(v);
        continue;
      }
      std::optional<double> replacement;
      if (sl == 2 && bound_value_at(lower, name, i) > *x) {
        replacement = bound_value_at(lower, name, i);
      } else if (su == 2 && *x > bound_value_at(upper, name, i)) {
        replacement = bound_value_at(upper, name, i);
      }
      if (!replacement) {
        cells.push_back(v);
      } else if (v.is(types::ScalarTag::Int64) && std::trunc(*replacement) == *replacement &&
                 std::fabs(*replacement) < 9e15) {
        cells.push_back(Scalar::int64(static_cast<std::int64_t>(*replacement)));
      } else {
        cells.push_back(Scalar::float64(*replacement));
      }
    }
    columnar::Column clipped = [&] {
      try {
        return columnar::column_from_scalars(std::move(cells));
      } catch (const qv::Error& e) {
        throw column_error_to_pyerr(e);
      }
    }();
    out = with_engine_errors([&] { return frame::frame_set_column(out, name, std::move(clipped)); });
  }
  return out;
}

}  // namespace clip_bounds_local
}  // namespace

ClipBoundValue series_clip_bound(nb::handle obj) {
  using namespace clip_bounds_local;
  if (downcast<PySeries>(obj) != nullptr) return series_copy(obj);
  if (std::optional<double> v = as_float(obj)) return *v;
  if (obj.is_none()) return std::numeric_limits<double>::quiet_NaN();
  raise_type_error("bound must be a number or Series");
}

std::optional<std::int64_t> series_clip_temporal_bound(const frame::Series& series, nb::handle obj) {
  using namespace clip_bounds_local;
  if (!obj.is_valid() || obj.is_none()) return std::nullopt;
  const types::DType dtype = frame::series_dtype(series);
  const bool is_td = dtype.is(DTypeKind::Timedelta64);
  auto refuse = [&]() -> std::int64_t {
    raise_type_error(fmt::format("clip bound must be a {} scalar", frame::series_dtype_name(series)));
  };
  if (downcast<PySeries>(obj) != nullptr || downcast<PyDataFrame>(obj) != nullptr) return refuse();
  std::optional<Scalar> scalar = py_to_engine_scalar_or_none(obj);
  if (!scalar) return refuse();
  if (scalar->is(types::ScalarTag::Utf8)) {
    // Texts read as instants or durations, as comparisons read them.
    if (is_td) {
      if (std::optional<std::int64_t> ns = types::parse_timedelta_text(scalar->as_utf8())) return *ns;
    } else if (std::optional<types::ZonedInstant> at = types::parse_datetime_zone_text(scalar->as_utf8())) {
      return at->ns;
    }
    return refuse();
  }
  if (is_td && scalar->is(types::ScalarTag::Timedelta64)) return scalar->as_timedelta_ns();
  if (!is_td && scalar->is(types::ScalarTag::Datetime64)) return scalar->as_datetime_ns();
  return refuse();
}

std::optional<frame::Series> series_clip_bound_series(const frame::Series& series, ClipBoundValue bound) {
  using namespace clip_bounds_local;
  if (std::holds_alternative<std::monostate>(bound)) return std::nullopt;
  if (Series* s = std::get_if<Series>(&bound)) return std::move(*s);
  const double v = std::get<double>(bound);
  const std::uint64_t n = index::index_len(series.index);
  const bool as_int = frame::series_dtype(series).is(DTypeKind::Int64) && std::isfinite(v) &&
                      std::fabs(v) < 9007199254740992.0 && std::trunc(v) == v;
  if (as_int) return constant_series(series, columnar::column_from_i64_vec(std::vector<std::int64_t>(n, static_cast<std::int64_t>(v))));
  return constant_series(series, columnar::column_from_f64_vec_nan_scan(std::vector<double>(n, v)));
}

ClipBoundValue frame_clip_bound(nb::handle obj) {
  using namespace clip_bounds_local;
  if (downcast<PySeries>(obj) != nullptr) return series_copy(obj);
  if (PyDict_Check(obj.ptr())) {
    std::vector<types::IndexLabel> labels;
    std::vector<Scalar> values;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(obj.ptr(), &pos, &key, &value)) {
      if (!PyUnicode_Check(key))
        raise_type_error(fmt::format("'{}' object cannot be converted to 'PyString'", py_type_name(key)));
      labels.push_back(types::IndexLabel::utf8(nb::cast<std::string>(nb::handle(key))));
      values.push_back(Scalar::float64(float_or_raise(value)));
    }
    return with_engine_errors([&] { return frame::series_from_vectors("bounds", std::move(labels), std::move(values)); });
  }
  if (std::optional<double> v = as_float(obj)) return *v;
  if (obj.is_none()) return std::numeric_limits<double>::quiet_NaN();
  raise_type_error("bound must be a number, Series, or dict");
}

std::optional<frame::Series> frame_clip_bound_series(int axis, const frame::DataFrame& frame, ClipBoundValue bound) {
  using namespace clip_bounds_local;
  if (std::holds_alternative<std::monostate>(bound)) return std::nullopt;
  if (Series* s = std::get_if<Series>(&bound)) return std::move(*s);
  const double v = std::get<double>(bound);
  if (axis == 0) {
    const std::uint64_t n = frame::frame_row_count(frame);
    return with_engine_errors([&] {
      return frame::series_new(index::label_name_from_str("bounds"), index::index_clone(frame.index),
                               columnar::column_from_f64_vec_nan_scan(std::vector<double>(n, v)));
    });
  }
  std::vector<types::IndexLabel> labels;
  for (std::string_view name : frame::frame_column_names(frame)) labels.push_back(frame::frame_column_label(frame, name));
  std::vector<Scalar> values(labels.size(), Scalar::float64(v));
  return with_engine_errors([&] { return frame::series_from_vectors("bounds", std::move(labels), std::move(values)); });
}

frame::Series series_clip_driver(const frame::Series& series, nb::handle lower, nb::handle upper, nb::handle axis,
                                 nb::handle kwargs) {
  using namespace clip_bounds_local;
  if (kwargs.is_valid() && !kwargs.is_none()) check_unexpected_kwargs("clip", kwargs);
  parse_axis(axis, "Series");
  if (is_temporal(frame::series_dtype(series))) {
    const std::optional<std::int64_t> lo = series_clip_temporal_bound(series, lower);
    const std::optional<std::int64_t> hi = series_clip_temporal_bound(series, upper);
    return with_engine_errors([&] { return *frame::series_clip_temporal(series, lo, hi); });
  }
  ClipBoundValue lo = lower.is_valid() ? series_clip_bound(lower) : ClipBoundValue{};
  ClipBoundValue hi = upper.is_valid() ? series_clip_bound(upper) : ClipBoundValue{};
  if (!std::holds_alternative<Series>(lo) && !std::holds_alternative<Series>(hi)) {
    auto number = [](const ClipBoundValue& b) -> std::optional<double> {
      if (const double* v = std::get_if<double>(&b)) return *v;
      return std::nullopt;
    };
    return with_engine_errors([&] { return frame::series_clip(series, number(lo), number(hi)); });
  }
  const std::optional<Series> lo_s = series_clip_bound_series(series, std::move(lo));
  const std::optional<Series> hi_s = series_clip_bound_series(series, std::move(hi));
  return with_engine_errors([&] {
    return frame::series_clip_by_series(series, lo_s ? &*lo_s : nullptr, hi_s ? &*hi_s : nullptr);
  });
}

frame::DataFrame frame_clip_py(const frame::DataFrame& frame, nb::handle lower, nb::handle upper, nb::handle axis,
                               nb::handle kwargs) {
  using namespace clip_bounds_local;
  if (kwargs.is_valid() && !kwargs.is_none()) check_unexpected_kwargs("clip", kwargs);
  const std::optional<int> given_axis = parse_axis(axis, "DataFrame");
  auto finish = [&](DataFrame result) {
    return with_engine_errors([&] { return frame::inherit_frame_metadata(std::move(result), frame); });
  };
  if (downcast<PyDataFrame>(lower) != nullptr || downcast<PyDataFrame>(upper) != nullptr)
    return finish(clip_by_frame_bounds(frame, lower, upper));
  ClipBoundValue lo = lower.is_valid() ? frame_clip_bound(lower) : ClipBoundValue{};
  ClipBoundValue hi = upper.is_valid() ? frame_clip_bound(upper) : ClipBoundValue{};
  if (std::holds_alternative<Series>(lo) || std::holds_alternative<Series>(hi)) {
    int use_axis = 0;
    if (given_axis) {
      use_axis = *given_axis;
    } else if ((lower.is_valid() && PyDict_Check(lower.ptr())) || (upper.is_valid() && PyDict_Check(upper.ptr()))) {
      use_axis = 1;
    } else {
      raise_value_error("Must specify axis=0 or 1");
    }
    const std::optional<Series> lo_s = frame_clip_bound_series(use_axis, frame, std::move(lo));
    const std::optional<Series> hi_s = frame_clip_bound_series(use_axis, frame, std::move(hi));
    const Series* l = lo_s ? &*lo_s : nullptr;
    const Series* h = hi_s ? &*hi_s : nullptr;
    return finish(with_engine_errors([&] {
      return use_axis == 1 ? frame::frame_clip_by_column_bounds(frame, l, h) : frame::frame_clip_by_row_bounds(frame, l, h);
    }));
  }
  auto number = [](const ClipBoundValue& b) -> std::optional<double> {
    if (const double* v = std::get_if<double>(&b)) return *v;
    return std::nullopt;
  };
  return finish(with_engine_errors([&] { return frame::frame_clip_scalar(frame, number(lo), number(hi)); }));
}

}  // namespace qv::py
