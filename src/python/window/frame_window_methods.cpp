// DataFrame.rolling, DataFrame.ewm and DataFrame.resample: argument conversion, then the
// window builders over a copy of the table.
#include <optional>
#include <string>

#include "frame/model/data_frame.h"
#include "python/args/arg_checks.h"
#include "python/args/freq_args.h"
#include "python/args/signature.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_class.h"
#include "python/module/objects.h"
#include "python/selection/frame_selection.h"
#include "python/window/window_builders.h"

namespace qv::py {

namespace {
namespace frame_window_methods_local {

std::optional<std::string> fw_opt_text(const BoundArgs& a, std::size_t i, std::string_view name) {
  if (!a.present(i)) return std::nullopt;
  return std::string(arg_str(a[i], name));
}

std::optional<double> fw_opt_f64(const BoundArgs& a, std::size_t i, std::string_view name) {
  if (!a.present(i)) return std::nullopt;
  return arg_f64(a[i], name);
}

nb::handle fw_opt(const BoundArgs& a, std::size_t i) { return a.present(i) ? a[i] : nb::handle(); }

nb::object rolling(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("rolling", {pos_required("window"), pos("min_periods"), pos("center"), pos("win_type"),
                                         pos("on"), pos("axis"), pos("closed"), pos("step"), pos("method")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::optional<std::uint64_t> min_periods = arg_opt_count(a.get_or(1, nb::none()), "min_periods");
  const bool center = arg_flag(a, 2, "center", false);
  const nb::handle win_type = fw_opt(a, 3);
  std::optional<std::string> on = fw_opt_text(a, 4, "on");
  const nb::handle axis = a.given(5) ? a[5] : nb::handle();
  std::optional<std::string> closed = fw_opt_text(a, 6, "closed");
  const nb::handle step = fw_opt(a, 7);
  const std::string method(a.given(8) ? arg_str(a[8], "method") : std::string_view("single"));
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  WindowSource source = table_source(frame::frame_clone(ref->value));
  if (!win_type.is_valid()) {
    return new_rolling_object(build_rolling(std::move(source), a[0], min_periods, center, std::move(on), axis,
                                            std::move(closed), step, method));
  }
  return new_window_object(build_weighted_window(std::move(source), a[0], min_periods, center, win_type,
                                                 std::move(on), axis, std::move(closed), step, method));
}

nb::object ewm(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("ewm", {pos("com"), pos("span"), pos("halflife"), pos("alpha"), pos("min_periods"),
                                     pos("adjust"), pos("ignore_na"), pos("axis"), pos("times"), pos("method")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::optional<double> com = fw_opt_f64(a, 0, "com");
  const std::optional<double> span = fw_opt_f64(a, 1, "span");
  const nb::handle halflife = fw_opt(a, 2);
  const std::optional<double> alpha = fw_opt_f64(a, 3, "alpha");
  const std::uint64_t min_periods = a.given(4) ? arg_count(a[4], "min_periods") : 0;
  const bool adjust = arg_flag(a, 5, "adjust", true);
  const bool ignore_na = arg_flag(a, 6, "ignore_na", false);
  const nb::handle axis = fw_opt(a, 7);
  const nb::handle times = fw_opt(a, 8);
  const std::string method(a.given(9) ? arg_str(a[9], "method") : std::string_view("single"));
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  return new_exponential_moving_window_object(build_ewm("DataFrame.ewm", table_source(frame::frame_clone(ref->value)),
                                                        com, span, halflife, alpha, min_periods, adjust, ignore_na,
                                                        axis, times, method));
}

nb::object resample(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("resample", {pos_required("rule"), pos("axis"), pos("closed"), pos("label"),
                                          pos("convention"), pos("kind"), pos("on"), pos("level"), pos("origin"),
                                          pos("offset"), pos("group_keys")});
  BoundArgs a = sig.bind(args, kwargs);
  std::optional<std::string> closed = fw_opt_text(a, 2, "closed");
  std::optional<std::string> label = fw_opt_text(a, 3, "label");
  std::optional<std::string> on = fw_opt_text(a, 6, "on");
  const nb::handle level = fw_opt(a, 7);
  std::optional<std::string> origin = fw_opt_text(a, 8, "origin");
  const nb::handle offset = fw_opt(a, 9);
  const bool group_keys = arg_flag(a, 10, "group_keys", false);
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  const frame::DataFrame& table = ref->value;

  check_resample_axis_args("DataFrame", a.given(1) ? a[1] : nb::handle(), a.given(5) ? a[5] : nb::handle(),
                           a.given(4) ? a[4] : nb::handle());
  if (level.is_valid() && table.row_multiindex) {
    raise_not_supported("DataFrame.resample(level=) of a MultiIndex");
  }
  check_resample_level(table, level, on.has_value());
  frame::DataFrame source = frame::frame_clone(table);
  if (on) {
    // The `on` column becomes the row labels and leaves the columns.
    source = *py_frame_set_index(source, nb::str(on->c_str()), true, false, false, false);
  }
  std::string freq = freq_arg_text(a[0], "resample");
  ResampleOrigin start = resample_origin_from_args(source, freq, std::move(origin), offset, closed, label);
  ResamplerRecord record = build_resampler(table_source(std::move(source)), std::move(freq), std::move(closed),
                                           std::move(label), std::move(start));
  record.group_keys = group_keys;
  return new_resampler_object(std::move(record));
}

}  // namespace frame_window_methods_local
}  // namespace

void define_frame_windows(FrameClass& cls) {
  using namespace frame_window_methods_local;
  cls.def("rolling", &rolling,
          nb::sig("def rolling(self, window, min_periods=None, center=False, win_type=None, on=None, axis=..., "
                  "closed=None, step=None, method=\"single\")"),
          "A rolling window over a copy of the rows: a Window when `win_type` names a weight function.");
  cls.def("ewm", &ewm,
          nb::sig("def ewm(self, com=None, span=None, halflife=None, alpha=None, min_periods=0, adjust=True, "
                  "ignore_na=False, axis=None, times=None, method=\"single\")"),
          "An exponentially weighted window over a copy of the rows.");
  cls.def("resample", &resample,
          nb::sig("def resample(self, rule, axis=..., closed=None, label=None, convention=..., kind=..., on=None, "
                  "level=None, origin=None, offset=None, group_keys=False)"),
          "A resampler binning a copy of the rows by `rule` over the row index, or over the `on` column.");
}

}  // namespace qv::py
