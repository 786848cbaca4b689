// Engine values to Python objects.
#include "python/convert/to_python.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "frame/model/column_labels.h"
#include "python/module/class_traits.h"
#include "python/convert/host_object_py.h"
#include "python/module/objects.h"
#include "python/convert/py_datetime.h"
#include "python/convert/py_str.h"
#include "python/module/singletons.h"
#include "types/calendar.h"
#include "types/error.h"

namespace qv::py {

using types::IndexLabel;
using types::IndexLabelKind;
using types::kNaT;
using types::NullKind;
using types::Scalar;
using types::ScalarTag;

namespace {

// The quiet NaN every missing float and label NaN comes back as.
double quiet_nan() { return std::bit_cast<double>(std::uint64_t{0x7FF8000000000000ULL}); }

nb::object nat_object() { return nat_singleton(); }

const char* closed_text(types::IntervalClosed c) {
  switch (c) {
    case types::IntervalClosed::Left: return "left";
    case types::IntervalClosed::Right: return "right";
    case types::IntervalClosed::Both: return "both";
    case types::IntervalClosed::Neither: return "neither";
  }
  return "right";
}

nb::object new_timedelta(std::int64_t ns) {
  PyTimedelta v;
  v.value = ns;
  return new_object(std::move(v));
}

nb::object new_timestamp(std::int64_t ns, std::optional<std::string> zone) {
  PyTimestamp v;
  v.zone = std::move(zone);
  v.value = ns;
  v.unit = StampUnit::ns;
  return new_object(std::move(v));
}

nb::object new_period(const types::PeriodValue& p) {
  PyPeriod v;
  v.ordinal = p.ordinal;
  v.freq = p.freq;
  return new_object(std::move(v));
}

nb::object new_interval(const types::IntervalValue& iv) {
  PyInterval v;
  v.left = iv.left;
  v.right = iv.right;
  v.closed = closed_text(iv.closed);
  v.integer_ends = iv.subtype == types::IntervalSubtype::Int64;
  return new_object(std::move(v));
}

nb::object new_float(double x) {
  PyObject* r = PyFloat_FromDouble(x);
  if (!r) throw nb::python_error();
  return nb::steal(r);
}

nb::object new_int(std::int64_t v) {
  PyObject* r = PyLong_FromLongLong(v);
  if (!r) throw nb::python_error();
  return nb::steal(r);
}

nb::object object_value_to_py(const types::ObjectValue& o) {
  switch (o.kind()) {
    case types::ObjectValue::Kind::List: {
      const auto& items = o.list_items();
      PyObject* list = PyList_New(static_cast<Py_ssize_t>(items.size()));
      if (!list) throw nb::python_error();
      nb::object owned = nb::steal(list);
      for (std::size_t i = 0; i < items.size(); ++i) {
        nb::object item = engine_scalar_to_py(items[i]);
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item.release().ptr());
      }
      return owned;
    }
    case types::ObjectValue::Kind::Bytes: {
      const std::string& b = o.bytes_value();
      PyObject* r = PyBytes_FromStringAndSize(b.data(), static_cast<Py_ssize_t>(b.size()));
      if (!r) throw nb::python_error();
      return nb::steal(r);
    }
    case types::ObjectValue::Kind::Host: {
      if (nb::handle h = py_object_of(o); h.is_valid()) return nb::borrow(h);
      return new_str(o.host().host_repr());
    }
  }
  QV_PANIC("object value kind");
}

}  // namespace

nb::object engine_scalar_to_py(const Scalar& value) {
  switch (value.tag()) {
    case ScalarTag::Null:
      switch (value.null_kind()) {
        case NullKind::Null: return nb::none();
        case NullKind::NaN: return new_float(quiet_nan());
        case NullKind::NaT: return nat_object();
      }
      break;
    case ScalarTag::Bool: return nb::bool_(value.as_bool());
    case ScalarTag::Int64: return new_int(value.as_int64());
    case ScalarTag::Float64: return new_float(value.as_f64());
    case ScalarTag::Utf8: return new_str(value.as_utf8());
    case ScalarTag::Timedelta64:
      if (value.as_timedelta_ns() == kNaT) return nat_object();
      return new_timedelta(value.as_timedelta_ns());
    case ScalarTag::Datetime64:
      if (value.as_datetime_ns() == kNaT) return nat_object();
      return new_timestamp(value.as_datetime_ns(), std::nullopt);
    case ScalarTag::Period:
      if (value.as_period().ordinal == kNaT) return nat_object();
      return new_period(value.as_period());
    case ScalarTag::Interval: return new_interval(value.as_interval());
    case ScalarTag::Object: return object_value_to_py(value.as_object());
  }
  QV_PANIC("scalar tag");
}

nb::object label_to_py(const IndexLabel& label) {
  switch (label.kind()) {
    case IndexLabelKind::Int64: return new_int(label.as_int64());
    case IndexLabelKind::Utf8: return new_str(label.as_utf8());
    case IndexLabelKind::Timedelta64:
      if (label.as_timedelta_ns() == kNaT) return nat_object();
      return new_timedelta(label.as_timedelta_ns());
    case IndexLabelKind::Datetime64:
      if (label.as_datetime_ns() == kNaT) return nat_object();
      return new_timestamp(label.as_datetime_ns(), std::nullopt);
    case IndexLabelKind::Float64: {
      const double x = label.as_f64();
      return new_float(std::isnan(x) ? quiet_nan() : x);
    }
    case IndexLabelKind::Bool: return nb::bool_(label.as_bool());
    case IndexLabelKind::Object: return object_value_to_py(label.as_object());
    case IndexLabelKind::Period:
      if (label.as_period().ordinal == kNaT) return nat_object();
      return new_period(label.as_period());
    case IndexLabelKind::Interval: return new_interval(label.as_interval());
    case IndexLabelKind::Null:
      switch (label.null_kind()) {
        case NullKind::Null: return nb::none();
        case NullKind::NaN: return new_float(quiet_nan());
        case NullKind::NaT: return nat_object();
      }
      break;
  }
  QV_PANIC("label kind");
}

nb::object numpy_scalar_of(const Scalar& value, const char* numpy_type) {
  nb::module_ np = nb::module_::import_("numpy");
  if (numpy_type != nullptr) return np.attr(numpy_type)(engine_scalar_to_py(value));
  switch (value.tag()) {
    case ScalarTag::Int64: return np.attr("int64")(new_int(value.as_int64()));
    case ScalarTag::Float64: return np.attr("float64")(new_float(value.as_f64()));
    case ScalarTag::Bool: return np.attr("bool_")(nb::bool_(value.as_bool()));
    case ScalarTag::Null:
      if (value.null_kind() == NullKind::NaN) return np.attr("float64")(new_float(quiet_nan()));
      break;
    default: break;
  }
  return engine_scalar_to_py(value);
}

nb::object scalar_to_py(const columnar::Column& column, const Scalar& value) {
  const types::DType& dt = column.dtype();
  if ((types::dtype_is_nullable(dt) || column.utf8_flag()) && value.is_missing()) {
    return na_singleton();
  }
  if (dt.is(types::DTypeKind::Datetime64) && dt.tz() && value.is(ScalarTag::Datetime64) &&
      value.as_datetime_ns() != kNaT) {
    return new_timestamp(value.as_datetime_ns(), *dt.tz());
  }
  return engine_scalar_to_py(value);
}

// The level arrays are read directly: taking a level as a fresh Index per row would copy it.
std::vector<nb::object> multiindex_row_to_py(const index::MultiIndex& mi, std::uint64_t row) {
  std::vector<nb::object> out;
  out.reserve(mi.levels.size());
  for (const auto& level : mi.levels) {
    QV_CHECK(row < level.size(), "multiindex row in bounds");
    out.push_back(label_to_py(level[row]));
  }
  return out;
}

std::vector<nb::object> multiindex_row_to_py_numpy(const index::MultiIndex& mi, std::uint64_t row) {
  std::vector<nb::object> out;
  out.reserve(mi.levels.size());
  for (const auto& level : mi.levels) {
    QV_CHECK(row < level.size(), "multiindex row in bounds");
    const IndexLabel& l = level[row];
    if (l.is(IndexLabelKind::Int64)) {
      out.push_back(numpy_scalar_of(Scalar::int64(l.as_int64())));
    } else if (l.is(IndexLabelKind::Float64)) {
      out.push_back(numpy_scalar_of(Scalar::float64(l.as_f64())));
    } else {
      out.push_back(label_to_py(l));
    }
  }
  return out;
}

std::vector<nb::object> frame_row_values(const frame::DataFrame& frame, std::uint64_t row,
                                         bool with_index, std::span<const std::string> names) {
  std::vector<nb::object> out;
  out.reserve(names.size() + (with_index ? 1 : 0));
  if (with_index) {
    auto labels = index::index_values_slice(frame.index);
    QV_CHECK(row < labels.size(), "frame row in bounds");
    out.push_back(label_to_py(labels[row]));
  }
  for (const std::string& name : names) {
    const columnar::Column* col = frame::frame_column(frame, name);
    QV_CHECK(col != nullptr, "frame row column exists");
    const Scalar* v = columnar::column_value_at(*col, row);
    QV_CHECK(v != nullptr, "frame row in bounds");
    out.push_back(engine_scalar_to_py(*v));
  }
  return out;
}

namespace {

// datetime.datetime of a naive instant; the nanoseconds below a microsecond are dropped.
nb::object pydatetime_of_ns(std::int64_t ns) {
  nb::object ts = new_timestamp(ns, std::nullopt);
  if (nb::hasattr(ts, "to_pydatetime")) return ts.attr("to_pydatetime")();
  // Floor division so instants before the epoch keep their wall clock.
  std::int64_t days = ns / 86400000000000LL;
  std::int64_t rem = ns % 86400000000000LL;
  if (rem < 0) {
    rem += 86400000000000LL;
    days -= 1;
  }
  const auto civil = types::civil_from_days(days);
  DateTimeFields f;
  f.year = static_cast<int>(civil.year);
  f.month = static_cast<int>(civil.month);
  f.day = static_cast<int>(civil.day);
  const std::int64_t us = rem / 1000;
  f.hour = static_cast<int>(us / 3600000000LL);
  f.minute = static_cast<int>(us / 60000000LL % 60);
  f.second = static_cast<int>(us / 1000000LL % 60);
  f.microsecond = static_cast<int>(us % 1000000LL);
  return make_datetime(f);
}

}  // namespace

std::vector<Scalar> spreadsheet_scalar_normalise(std::span<const Scalar> values) {
  std::vector<Scalar> out;
  out.reserve(values.size());
  for (const Scalar& v : values) {
    if (v.is(ScalarTag::Float64)) {
      const double x = v.as_f64();
      // Bounded below 9.2e18, so the cast is in range.
      if (std::fabs(x) < 9.2e18 && x == std::trunc(x)) {
        out.push_back(Scalar::int64(static_cast<std::int64_t>(x)));
        continue;
      }
    } else if (v.is(ScalarTag::Datetime64) && v.as_datetime_ns() != kNaT) {
      nb::object dt = pydatetime_of_ns(v.as_datetime_ns());
      out.push_back(py_object_scalar(dt));
      continue;
    }
    out.push_back(v);
  }
  return out;
}

std::vector<nb::object> column_labels_for_names(nb::handle frame_obj,
                                                std::span<const std::string> names) {
  std::vector<nb::object> out;
  out.reserve(names.size());
  for (const std::string& name : names) {
    SharedRef<PyDataFrame> f = extract_shared<PyDataFrame>(frame_obj);
    IndexLabel label = frame::frame_column_label(f->value, name);
    out.push_back(label_to_py(label));
  }
  return out;
}

}  // namespace qv::py
