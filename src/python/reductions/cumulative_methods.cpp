// Cumulative methods, diff, shift and pct_change of Series and DataFrame.
#include <optional>
#include <string_view>
#include <vector>

#include "columnar/storage/column_views.h"
#include "frame/binary/frame_map_bodies.h"
#include "frame/missing/shift_change_ops.h"
#include "frame/model/row_ops.h"
#include "frame/model/series_utils.h"
#include "frame/reductions/cumulative_ops.h"
#include "frame/select/shift.h"
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/convert/to_scalar.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_class.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/reductions/cumulative_object_paths.h"
#include "python/reductions/object_path.h"
#include "python/reductions/pct_change_methods.h"
#include "python/reductions/series_checks.h"
#include "python/reductions/shift_methods.h"

namespace qv::py {

using frame::CumOp;
using types::DTypeKind;

namespace {
namespace cumulative_methods_local {

// A given axis that is not None, else absent.
nb::handle axis_arg(const BoundArgs& a, std::size_t i) { return a.present(i) ? a[i] : nb::handle(); }

std::string_view cum_name(CumOp op) {
  switch (op) {
    case CumOp::Sum: return "cumsum";
    case CumOp::Prod: return "cumprod";
    case CumOp::Max: return "cummax";
    case CumOp::Min: return "cummin";
  }
  return "cumsum";
}

struct CumArgs {
  nb::handle axis;
  bool skipna = true;
};

CumArgs bind_cum(CumOp op, const nb::args& args, const nb::kwargs& kwargs) {
  // One table per method, so that binding errors name the method called.
  static const Signature sigs[] = {
      Signature("cumsum", {pos("axis"), pos("skipna")}, false, true),
      Signature("cumprod", {pos("axis"), pos("skipna")}, false, true),
      Signature("cummax", {pos("axis"), pos("skipna")}, false, true),
      Signature("cummin", {pos("axis"), pos("skipna")}, false, true),
  };
  BoundArgs a = sigs[static_cast<std::size_t>(op)].bind(args, kwargs);
  CumArgs out;
  out.axis = axis_arg(a, 0);
  out.skipna = arg_flag(a, 1, "skipna", true);
  check_unexpected_kwargs(cum_name(op), a.extra_kwargs);
  return out;
}

bool column_has_text(const columnar::Column& column) {
  for (const types::Scalar& s : columnar::column_values(column))
    if (s.is(types::ScalarTag::Utf8)) return true;
  return false;
}

bool column_has_missing_value(const columnar::Column& column) {
  for (const types::Scalar& s : columnar::column_values(column))
    if (s.is_missing()) return true;
  return false;
}

nb::object series_cumulative_method(nb::handle self, const nb::args& args, const nb::kwargs& kwargs, CumOp op) {
  const CumArgs c = bind_cum(op, args, kwargs);
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  const frame::Series& series = ref->value;
  const columnar::Column& values = series.values;
  if (values.dtype().is(DTypeKind::Utf8) && values.utf8_flag()) check_string_dtype_reduction(values, cum_name(op));
  if (op == CumOp::Prod && frame::series_dtype(series).is(DTypeKind::Timedelta64))
    raise_type_error("cumprod not supported for Timedelta.");
  parse_axis(c.axis, "Series");
  if ((op == CumOp::Max || op == CumOp::Min) && needs_object_path(series))
    return new_series_object(object_cum_extreme(series, op == CumOp::Max, c.skipna));
  // Texts with gaps: Python's own error for adding a text to the 0.0 that stands for a gap.
  if (op == CumOp::Sum && is_object_column(values) && column_has_missing_value(values) && column_has_text(values))
    check_object_cumsum(series, c.skipna);
  try {
    return new_series_object(frame::series_cumulative(series, op, c.skipna));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

nb::object frame_cumulative_method(nb::handle self, const nb::args& args, const nb::kwargs& kwargs, CumOp op) {
  const CumArgs c = bind_cum(op, args, kwargs);
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  const int axis = parse_axis(c.axis, "DataFrame").value_or(0);
  try {
    if (axis == 1) return new_dataframe_object(frame::frame_cumulative_columns(ref->value, op, c.skipna));
    switch (op) {
      case CumOp::Sum: return new_dataframe_object(frame::frame_cumsum_rows(ref->value, c.skipna));
      case CumOp::Prod: return new_dataframe_object(frame::frame_cumprod_rows(ref->value, c.skipna));
      case CumOp::Max: return new_dataframe_object(frame::frame_cummax_rows(ref->value, c.skipna));
      case CumOp::Min: return new_dataframe_object(frame::frame_cummin_rows(ref->value, c.skipna));
    }
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
  return nb::none();
}

template <CumOp Op>
nb::object series_cum(nb::handle self, nb::args args, nb::kwargs kwargs) {
  return series_cumulative_method(self, args, kwargs, Op);
}
template <CumOp Op>
nb::object frame_cum(nb::handle self, nb::args args, nb::kwargs kwargs) {
  return frame_cumulative_method(self, args, kwargs, Op);
}

// ---- diff ----

struct DiffArgs {
  std::int64_t periods = 1;
  nb::handle axis;
};

DiffArgs bind_diff(const nb::args& args, const nb::kwargs& kwargs) {
  static const Signature sig("diff", {pos("periods"), pos("axis")});
  BoundArgs a = sig.bind(args, kwargs);
  return {a.given(0) ? arg_i64(a[0], "periods") : 1, axis_arg(a, 1)};
}

nb::object series_diff_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  const DiffArgs d = bind_diff(args, kwargs);
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  parse_axis(d.axis, "Series");
  const columnar::Column& values = ref->value.values;
  if (values.dtype().is(DTypeKind::Utf8) && !values.utf8_flag())
    return new_series_object(object_diff(ref->value, d.periods));
  try {
    return new_series_object(frame::series_diff(ref->value, d.periods));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

nb::object frame_diff_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  const DiffArgs d = bind_diff(args, kwargs);
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  const int axis = parse_axis(d.axis, "DataFrame").value_or(0);
  try {
    if (axis == 1) return new_dataframe_object(frame::frame_diff_rows(ref->value, d.periods));
    return new_dataframe_object(frame::frame_diff(ref->value, d.periods));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

// ---- shift ----

struct ShiftArgs {
  ShiftPeriods periods;
  std::optional<std::string_view> freq;
  nb::handle axis;
  nb::handle fill_value;  // invalid: absent or None
  std::optional<std::string_view> suffix;
};

ShiftArgs bind_shift(const nb::args& args, const nb::kwargs& kwargs) {
  static const Signature sig("shift", {pos("periods"), pos("freq"), pos("axis"), pos("fill_value"), pos("suffix")});
  BoundArgs a = sig.bind(args, kwargs);
  ShiftArgs s;
  s.freq = arg_opt_str(a.get_or(1, nb::none()), "freq");
  s.suffix = arg_opt_str(a.get_or(4, nb::none()), "suffix");
  s.axis = axis_arg(a, 2);
  s.fill_value = a.present(3) ? a[3] : nb::handle();
  s.periods = parse_shift_periods(a.given(0) ? a[0] : nb::handle());
  return s;
}

void refuse_suffix_with_count(const ShiftArgs& s) {
  if (s.suffix) raise_value_error("Cannot specify `suffix` if `periods` is an int.");
}

nb::object series_shift_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  const ShiftArgs s = bind_shift(args, kwargs);
  if (!s.periods.count) {
    // The list road calls back into Python: no borrow of self is held across it.
    nb::object frame = self.attr("to_frame")();
    return shifts_frame(frame, s.periods.list, s.freq, s.axis, s.fill_value, s.suffix);
  }
  const std::int64_t count = *s.periods.count;
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  refuse_suffix_with_count(s);
  parse_axis(s.axis, "Series");
  const frame::Series& series = ref->value;
  try {
    if (s.freq) {
      index::Index moved = shift_index_by_freq(series.index, count, *s.freq, s.fill_value);
      return new_series_object(
          frame::series_from_parts(series.name, std::move(moved), columnar::column_clone(series.values)));
    }
    if (s.fill_value.is_valid())
      return new_series_object(frame::shift_with_fill(series, count, py_to_engine_scalar(s.fill_value)));
    return new_series_object(frame::series_shift(series, count));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

nb::object frame_shift_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  const ShiftArgs s = bind_shift(args, kwargs);
  if (!s.periods.count) return shifts_frame(self, s.periods.list, s.freq, s.axis, s.fill_value, s.suffix);
  const std::int64_t count = *s.periods.count;
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  refuse_suffix_with_count(s);
  const int axis = parse_axis(s.axis, "DataFrame").value_or(0);
  const frame::DataFrame& df = ref->value;
  try {
    if (s.freq) {
      if (axis == 1) raise_not_supported("DataFrame.shift(freq=..., axis=1)");
      return new_dataframe_object(
          frame::frame_set_row_index(df, shift_index_by_freq(df.index, count, *s.freq, s.fill_value)));
    }
    if (s.fill_value.is_valid()) {
      const types::Scalar fill = py_to_engine_scalar(s.fill_value);
      if (axis == 1) return new_dataframe_object(frame::frame_shift_columns_fill(df, count, fill));
      return new_dataframe_object(frame::frame_shift_with_fill(df, count, fill));
    }
    if (axis == 1) return new_dataframe_object(frame::frame_shift_columns(df, count));
    return new_dataframe_object(frame::frame_shift(df, count));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

// ---- pct_change ----

nb::object series_pct_change_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("pct_change", {pos("periods"), pos("fill_method"), pos("limit"), pos("freq")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::int64_t periods = a.given(0) ? arg_i64(a[0], "periods") : 1;
  const std::optional<std::string_view> freq = arg_opt_str(a.get_or(3, nb::none()), "freq");
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  const frame::Series& series = ref->value;
  const columnar::Column* columns[] = {&series.values};
  const PctChangeFill fill = resolve_pct_change_fill("Series", a[1], a[2], columns);
  if (freq) return new_series_object(pct_change_by_freq_of(series, periods, *freq, fill));
  if (frame::series_dtype(series).is(DTypeKind::Bool) && periods != 0)
    return new_series_object(bool_pct_change(series, periods));
  try {
    const std::optional<std::string_view> method =
        fill.method ? std::optional<std::string_view>(*fill.method) : std::nullopt;
    return new_series_object(frame::series_pct_change(series, periods, method, fill.limit));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

nb::object frame_pct_change_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("pct_change",
                             {pos("periods"), pos("fill_method"), pos("limit"), pos("freq"), pos("axis")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::int64_t periods = a.given(0) ? arg_i64(a[0], "periods") : 1;
  const std::optional<std::string_view> freq = arg_opt_str(a.get_or(3, nb::none()), "freq");
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  return new_dataframe_object(frame_pct_change_impl(ref->value, periods, a[1], a[2], freq, axis_arg(a, 4)));
}

constexpr const char* kShiftSig = "def shift(self, periods=None, freq=None, axis=None, fill_value=None, suffix=None)";
constexpr const char* kShiftDoc =
    "Shift values by `periods` rows (default 1; freq None, axis 0, fill_value None, suffix None).\n\n"
    "An integer shifts by that count; a list of integers gives a DataFrame of every shift side by side.";
constexpr const char* kPctDoc =
    "Fractional change over `periods`: each value over the one `periods` rows earlier, minus 1.\n\n"
    "The default fill method is 'pad' (missing values are forward-filled first); fill_method=None "
    "disables the fill.";

}  // namespace cumulative_methods_local
}  // namespace

void define_series_cumulative(SeriesClass& cls) {
  using namespace cumulative_methods_local;
  cls.def("cumsum", &series_cum<CumOp::Sum>, nb::sig("def cumsum(self, axis=None, skipna=True, **kwargs)"), "Return the cumulative sum as a new Series.");
  cls.def("cumprod", &series_cum<CumOp::Prod>, nb::sig("def cumprod(self, axis=None, skipna=True, **kwargs)"), "Return the cumulative product as a new Series.");
  cls.def("cummin", &series_cum<CumOp::Min>, nb::sig("def cummin(self, axis=None, skipna=True, **kwargs)"), "Return the cumulative minimum as a new Series.");
  cls.def("cummax", &series_cum<CumOp::Max>, nb::sig("def cummax(self, axis=None, skipna=True, **kwargs)"), "Return the cumulative maximum as a new Series.");
  cls.def("diff", &series_diff_method, nb::sig("def diff(self, periods=1, axis=None)"),
          "Return the discrete first difference over `periods`.");
  cls.def("shift", &series_shift_method, nb::sig(kShiftSig), kShiftDoc);
  cls.def("pct_change", &series_pct_change_method,
          nb::sig("def pct_change(self, periods=1, fill_method=..., limit=..., freq=None)"), kPctDoc);
}

void define_frame_cumulative(FrameClass& cls) {
  using namespace cumulative_methods_local;
  cls.def("cumsum", &frame_cum<CumOp::Sum>, nb::sig("def cumsum(self, axis=None, skipna=True, **kwargs)"), "Return cumulative sum over a DataFrame or Series axis.");
  cls.def("cumprod", &frame_cum<CumOp::Prod>, nb::sig("def cumprod(self, axis=None, skipna=True, **kwargs)"), "Return cumulative product over a DataFrame or Series axis.");
  cls.def("cummin", &frame_cum<CumOp::Min>, nb::sig("def cummin(self, axis=None, skipna=True, **kwargs)"), "Return cumulative minimum over a DataFrame or Series axis.");
  cls.def("cummax", &frame_cum<CumOp::Max>, nb::sig("def cummax(self, axis=None, skipna=True, **kwargs)"), "Return cumulative maximum over a DataFrame or Series axis.");
  cls.def("diff", &frame_diff_method, nb::sig("def diff(self, periods=1, axis=None)"),
          "First discrete difference of element.");
  cls.def("shift", &frame_shift_method, nb::sig(kShiftSig), kShiftDoc);
  cls.def("pct_change", &frame_pct_change_method,
          nb::sig("def pct_change(self, periods=1, fill_method=..., limit=..., freq=None, axis=None)"), kPctDoc);
}

}  // namespace qv::py
