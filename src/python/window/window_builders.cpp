#include "python/window/window_builders.h"

#include <array>
#include <limits>
#include <span>
#include <utility>

#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "frame/model/column_labels.h"
#include "index/index.h"
#include "python/args/arg_checks.h"
#include "python/args/freq_args.h"
#include "python/args/signature.h"
#include "python/args/tz_args.h"
#include "python/errors/py_errors.h"
#include "python/module/class_values.h"
#include "python/module/objects.h"

namespace qv::py {

using types::IndexLabel;
using types::IndexLabelKind;

namespace {
namespace window_builders_local {

const index::Index& wb_rows(const WindowSource& source) {
  return source.frame ? source.frame->index : source.series->index;
}

bool wb_is_bool(nb::handle obj) {
  if (PyBool_Check(obj.ptr())) return true;
  nb::handle type = nb::handle(reinterpret_cast<PyObject*>(Py_TYPE(obj.ptr())));
  return nb::hasattr(type, "__module__") && nb::str(type.attr("__module__")).equal(nb::str("numpy")) &&
         nb::str(type.attr("__name__")).equal(nb::str("bool_"));
}

// An integer (numpy's included, bool excluded); none for anything else.
std::optional<std::int64_t> wb_integer(nb::handle obj) {
  if (!obj.is_valid() || obj.is_none() || wb_is_bool(obj) || PyFloat_Check(obj.ptr())) return std::nullopt;
  if (!PyIndex_Check(obj.ptr())) return std::nullopt;
  nb::object as_int = nb::steal(PyNumber_Index(obj.ptr()));
  if (!as_int.is_valid()) throw nb::python_error();
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(as_int.ptr(), &overflow);
  if (overflow > 0) return std::numeric_limits<std::int64_t>::max();
  if (overflow < 0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

bool wb_labels_of(const index::Index& idx, IndexLabelKind kind) {
  for (const IndexLabel& l : index::index_values_slice(idx)) {
    if (l.is(kind)) continue;
    if (l.is(IndexLabelKind::Null) && l.null_kind() == types::NullKind::NaT) continue;
    return false;
  }
  return true;
}

// Datetime or timedelta labels: the axes a time span can slide over.
bool wb_time_axis(const index::Index& idx) {
  if (index::index_is_empty(idx)) {
    return idx.dtype_hint() == index::DtypeHint::Datetime64 || idx.tz().has_value();
  }
  return wb_labels_of(idx, IndexLabelKind::Datetime64) || wb_labels_of(idx, IndexLabelKind::Timedelta64);
}

bool wb_time_column(const frame::Column& column) {
  return column.dtype().is(types::DTypeKind::Datetime64) || column.dtype().is(types::DTypeKind::Timedelta64);
}

// str() of any object.
std::string wb_text(nb::handle obj) {
  nb::object text = nb::steal(PyObject_Str(obj.ptr()));
  if (!text.is_valid()) throw nb::python_error();
  return nb::cast<std::string>(text);
}

[[noreturn]] void wb_window_error() { raise_value_error("window must be an integer 0 or greater"); }

// A time span given as a window: a frequency text, an offset or a duration.
std::optional<std::int64_t> wb_time_span(nb::handle window, std::optional<std::string>& freq_text) {
  if (nb::isinstance<nb::str>(window)) {
    freq_text = nb::cast<std::string>(window);
    return tick_freq_nanos(*freq_text);
  }
  if (downcast<PyDateOffset>(window) != nullptr) {
    freq_text = freq_arg_text(window, "rolling");
    return tick_freq_nanos(*freq_text);
  }
  return extract_timedelta_ns(window);
}

void wb_check_closed(const std::optional<std::string>& closed) {
  if (!closed) return;
  if (*closed != "right" && *closed != "left" && *closed != "both" && *closed != "neither") {
    raise_value_error("closed must be 'right', 'left', 'both' or 'neither'");
  }
}

void wb_check_method(std::string_view method) {
  if (method != "single" && method != "table") raise_value_error("method must be 'table' or 'single");
}

std::optional<std::uint64_t> wb_step(nb::handle step) {
  if (!step.is_valid() || step.is_none()) return std::nullopt;
  const std::optional<std::int64_t> v = wb_integer(step);
  if (!v || *v < 0) raise_value_error("step must be an integer 0 or greater");
  return static_cast<std::uint64_t>(*v);
}

RollingRecord wb_rolling(WindowSource source, nb::handle window, std::optional<std::uint64_t> min_periods,
                         bool center, std::optional<std::string> on, nb::handle axis,
                         std::optional<std::string> closed, nb::handle step, std::string_view method,
                         bool weighted) {
  RollingRecord out;
  out.window = nb::borrow(window);
  out.center = center;
  out.method = std::string(method);
  if (axis.is_valid() && !axis.is_none()) {
    parse_axis(axis, source.frame ? "DataFrame" : "Series");
    out.axis = nb::borrow(axis);
  }
  // The axis a time span slides over: the `on` column or the row labels.
  bool time_axis = false;
  if (on) {
    const frame::Column* column = source.frame ? frame::frame_column(*source.frame, *on) : nullptr;
    if (column == nullptr) {
      raise_value_error(fmt::format("invalid on specified as {}, must be a column (of DataFrame), an Index or None",
                                    *on));
    }
    time_axis = wb_time_column(*column);
  } else {
    time_axis = wb_time_axis(wb_rows(source));
  }
  if (const std::optional<std::int64_t> rows = wb_integer(window)) {
    if (*rows < 0) wb_window_error();
    out.window_rows = static_cast<std::uint64_t>(*rows);
  } else if (!weighted && time_axis && window.is_valid() && !window.is_none()) {
    const std::optional<std::int64_t> nanos = wb_time_span(window, out.window_freq);
    if (!nanos) wb_window_error();
    out.window_nanos = *nanos;
  } else {
    wb_window_error();
  }
  wb_check_closed(closed);
  out.closed = std::move(closed);
  out.step = wb_step(step);
  if (out.window_nanos && out.step) raise_not_implemented("step is not supported with frequency windows");
  if (out.window_rows) {
    if (min_periods && *min_periods > *out.window_rows) {
      raise_value_error(fmt::format("min_periods {} must be <= window {}", *min_periods, *out.window_rows));
    }
    out.min_periods = min_periods.value_or(*out.window_rows);
  } else {
    out.min_periods = min_periods.value_or(1);
  }
  out.on = std::move(on);
  out.source = std::move(source);
  return out;
}

// Weight functions by name: those built without parameters, then those that need them.
constexpr std::array<std::string_view, 14> kPlainWeights = {
    "barthann", "bartlett", "blackman", "blackmanharris", "bohman", "boxcar", "cosine",
    "flattop", "hamming", "hann", "lanczos", "nuttall", "parzen", "triang"};
constexpr std::array<std::string_view, 10> kParameterWeights = {
    "chebwin", "dpss", "exponential", "gaussian", "general_cosine", "general_gaussian", "general_hamming",
    "kaiser", "taylor", "tukey"};

bool wb_listed(std::string_view name, std::span<const std::string_view> names) {
  for (std::string_view n : names) {
    if (n == name) return true;
  }
  return false;
}

}  // namespace window_builders_local
}  // namespace

using namespace window_builders_local;

WindowSource table_source(frame::DataFrame frame) {
  WindowSource out;
  out.frame = std::move(frame);
  return out;
}

WindowSource series_source(frame::Series series) {
  WindowSource out;
  out.series = std::move(series);
  return out;
}

RollingRecord build_rolling(WindowSource source, nb::handle window, std::optional<std::uint64_t> min_periods,
                            bool center, std::optional<std::string> on, nb::handle axis,
                            std::optional<std::string> closed, nb::handle step, std::string_view method) {
  wb_check_method(method);
  if (method == "table") raise_not_supported("rolling(method='table') (numba's)");
  return wb_rolling(std::move(source), window, min_periods, center, std::move(on), axis, std::move(closed), step,
                    method, false);
}

WeightedWindowRecord build_weighted_window(WindowSource source, nb::handle window,
                                           std::optional<std::uint64_t> min_periods, bool center,
                                           nb::handle win_type, std::optional<std::string> on, nb::handle axis,
                                           std::optional<std::string> closed, nb::handle step,
                                           std::string_view method) {
  wb_check_method(method);
  if (!nb::isinstance<nb::str>(win_type)) {
    raise_value_error(fmt::format("Invalid win_type {}", wb_text(win_type)));
  }
  const std::string name = nb::cast<std::string>(win_type);
  if (wb_listed(name, kParameterWeights)) raise_not_supported(fmt::format("rolling(win_type='{}')", name));
  if (!wb_listed(name, kPlainWeights)) raise_value_error(fmt::format("Invalid win_type {}", name));
  if (!wb_integer(window) || *wb_integer(window) < 0) wb_window_error();
  if (method != "single") raise_not_implemented("'single' is the only supported method type.");
  if (axis.is_valid() && !axis.is_none() &&
      parse_axis(axis, source.frame ? "DataFrame" : "Series").value_or(0) == 1) {
    raise_not_supported("rolling(win_type=..., axis=1)");
  }
  if (on) raise_not_supported("rolling(win_type=..., on=...)");
  WeightedWindowRecord out;
  out.rolling = wb_rolling(std::move(source), window, min_periods, center, std::nullopt, axis, std::move(closed),
                           step, method, true);
  out.win_type = name;
  return out;
}

EwmRecord build_ewm(std::string_view op_name, WindowSource source, std::optional<double> com,
                    std::optional<double> span, nb::handle halflife, std::optional<double> alpha,
                    std::uint64_t min_periods, bool adjust, bool ignore_na, nb::handle axis, nb::handle times,
                    std::string_view method) {
  wb_check_method(method);
  if (method == "table") raise_not_supported(fmt::format("{}(method='table') (numba's)", op_name));
  if (axis.is_valid() && !axis.is_none() &&
      parse_axis(axis, source.frame ? "DataFrame" : "Series").value_or(0) == 1) {
    raise_not_supported(fmt::format("{}(axis=1)", op_name));
  }
  const bool halflife_given = halflife.is_valid() && !halflife.is_none();
  const bool halflife_duration = halflife_given && (nb::isinstance<nb::str>(halflife) ||
                                                     extract_timedelta_ns(halflife).has_value());
  const std::uint64_t rows = index::index_len(wb_rows(source));
  if (times.is_valid() && !times.is_none()) {
    if (!adjust) raise_not_implemented("times is not supported with adjust=False.");
    bool datetimes = false;
    std::uint64_t length = 0;
    if (nb::isinstance<nb::str>(times)) {
      const frame::Column* column = source.frame ? frame::frame_column(*source.frame, nb::cast<std::string>(times)) : nullptr;
      if (column == nullptr) raise_key_error(nb::cast<std::string>(nb::repr(times)));
      datetimes = column->dtype().is(types::DTypeKind::Datetime64);
      length = rows;
    } else {
      if (nb::hasattr(times, "dtype")) {
        datetimes = wb_text(nb::object(times.attr("dtype"))).starts_with("datetime64");
      }
      if (datetimes) length = static_cast<std::uint64_t>(nb::len(times));
    }
    if (!datetimes) raise_value_error("times must be datetime64 dtype.");
    if (length != rows) raise_value_error("times must be the same length as the object.");
    if (!halflife_duration) raise_value_error("halflife must be a timedelta convertible object");
    if (com || span || alpha) {
      raise_value_error("None of com, span, or alpha can be specified if times is provided and halflife is a "
                        "timedelta");
    }
  } else {
    if (halflife_duration) {
      raise_value_error("halflife can only be a timedelta convertible argument if times is not None.");
    }
    std::optional<double> half;
    if (halflife_given) half = arg_f64(halflife, "halflife");
    const int given = int(com.has_value()) + int(span.has_value()) + int(half.has_value()) + int(alpha.has_value());
    if (given > 1) raise_value_error("comass, span, halflife, and alpha are mutually exclusive");
    if (com) {
      if (*com < 0) raise_value_error("comass must satisfy: comass >= 0");
    } else if (span) {
      if (*span < 1) raise_value_error("span must satisfy: span >= 1");
    } else if (half) {
      if (*half <= 0) raise_value_error("halflife must satisfy: halflife > 0");
    } else if (alpha) {
      if (*alpha <= 0 || *alpha > 1) raise_value_error("alpha must satisfy: 0 < alpha <= 1");
    } else {
      raise_value_error("Must pass one of comass, span, halflife, or alpha");
    }
  }
  EwmRecord out;
  out.com = com;
  out.span = span;
  if (halflife_given) out.halflife = nb::borrow(halflife);
  out.alpha = alpha;
  out.min_periods = min_periods;
  out.adjust = adjust;
  out.ignore_na = ignore_na;
  if (axis.is_valid()) out.axis = nb::borrow(axis);
  if (times.is_valid() && !times.is_none()) out.times = nb::borrow(times);
  out.method = std::string(method);
  out.source = std::move(source);
  return out;
}

nb::object new_exponential_moving_window_object(EwmRecord record) {
  return new_object(PyExponentialMovingWindow{{}, std::move(record)});
}

nb::object new_rolling_object(RollingRecord record) { return new_object(PyRolling{{}, std::move(record)}); }
nb::object new_window_object(WeightedWindowRecord record) { return new_object(PyWindow{{}, std::move(record)}); }

}  // namespace qv::py
