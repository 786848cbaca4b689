// DataFrame method bodies over a time-valued row index: each returns a new frame.
#include "python/args/arg_checks.h"
#include "python/args/signature.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_method_bodies.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/reshape/period_index_args.h"
#include "python/selection/frame_selection.h"
#include "frame/model/column_meta.h"
#include "frame/model/row_ops.h"

namespace qv::py {

using frame::DataFrame;

namespace {
namespace frame_time_axis_bodies_local {

SharedRef<PyDataFrame> ta_read_self(nb::handle self) {
  PyDataFrame* v = downcast<PyDataFrame>(self);
  if (v == nullptr) raise_class_mismatch(self, ClassId::DataFrame);
  return borrow_shared(*v);
}

// A non-negative int argument or None; none when not given or None.
std::optional<std::uint64_t> ta_opt_count(const BoundArgs& a, std::size_t i, const char* name) {
  return arg_opt_count(a.get_or(i, nb::none()), name);
}

nb::object to_period(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("to_period", {pos("freq"), pos("axis"), pos("copy")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::optional<std::string_view> freq = arg_opt_str(a.get_or(0, nb::none()), "freq");
  const std::uint64_t axis = ta_opt_count(a, 1, "axis").value_or(0);
  arg_opt_bool(a.get_or(2, nb::none()), "copy");
  SharedRef<PyDataFrame> ref = ta_read_self(self);
  reject_unsupported_kwargs("DataFrame.to_period", {{"axis", axis == 0}});
  index::Index periods = to_period_index(ref->value, freq);
  try {
    return new_dataframe_object(
        frame::inherit_frame_metadata(frame::frame_set_row_index(ref->value, std::move(periods)), ref->value));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

nb::object to_timestamp(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("to_timestamp", {pos("freq"), pos("how"), pos("axis"), pos("copy")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::string how(a.given(1) ? arg_str(a[1], "how") : std::string_view("start"));
  const std::optional<std::uint64_t> axis = ta_opt_count(a, 2, "axis");
  arg_opt_bool(a.get_or(3, nb::none()), "copy");
  SharedRef<PyDataFrame> ref = ta_read_self(self);
  reject_unsupported_kwargs("DataFrame.to_timestamp", {{"axis", axis.value_or(0) == 0}});
  index::Index stamps = index_to_timestamp(ref->value.index, a.get_or(0, nb::none()), how);
  try {
    return new_dataframe_object(
        frame::inherit_frame_metadata(frame::frame_set_row_index(ref->value, std::move(stamps)), ref->value));
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

TzAxisArgs ta_tz_axis_args(const BoundArgs& a) {
  TzAxisArgs out;
  if (auto axis = ta_opt_count(a, 1, "axis")) {
    out.axis_given = true;
    out.axis = static_cast<std::int64_t>(*axis);
  }
  out.level_given = ta_opt_count(a, 2, "level").has_value();
  arg_opt_bool(a.get_or(3, nb::none()), "copy");
  return out;
}

nb::object tz_convert(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("tz_convert", {pos_required("tz"), pos("axis"), pos("level"), pos("copy")});
  BoundArgs a = sig.bind(args, kwargs);
  const TzAxisArgs axis = ta_tz_axis_args(a);
  SharedRef<PyDataFrame> ref = ta_read_self(self);
  return new_dataframe_object(py_frame_tz_convert(ref->value, a[0], axis));
}

nb::object tz_localize(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("tz_localize", {pos_required("tz"), pos("axis"), pos("level"), pos("copy"),
                                             pos("ambiguous"), pos("nonexistent")});
  BoundArgs a = sig.bind(args, kwargs);
  const TzAxisArgs axis = ta_tz_axis_args(a);
  SharedRef<PyDataFrame> ref = ta_read_self(self);
  return new_dataframe_object(py_frame_tz_localize(ref->value, a[0], axis, a.present(4) ? a[4] : nb::handle(),
                                                   a.present(5) ? a[5] : nb::handle()));
}

nb::object between_time(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("between_time",
                             {pos_required("start_time"), pos_required("end_time"), pos("inclusive"), pos("axis")});
  BoundArgs a = sig.bind(args, kwargs);
  const std::string start(arg_str(a[0], "start_time"));
  const std::string end(arg_str(a[1], "end_time"));
  const std::string inclusive(a.given(2) ? arg_str(a[2], "inclusive") : std::string_view("both"));
  SharedRef<PyDataFrame> ref = ta_read_self(self);
  return new_dataframe_object(
      py_frame_between_time(ref->value, start, end, inclusive, a.present(3) ? a[3] : nb::handle()));
}

}  // namespace frame_time_axis_bodies_local
}  // namespace

void define_frame_time_axis(FrameClass& cls) {
  cls.def("to_period", &frame_time_axis_bodies_local::to_period,
          "The rows' DatetimeIndex becomes a PeriodIndex at `freq`; the columns (axis=1) are refused.");
  cls.def("to_timestamp", &frame_time_axis_bodies_local::to_timestamp,
          "The rows' PeriodIndex becomes a DatetimeIndex (the start or end of each period by `how`); "
          "the columns (axis=1) are refused.");
  cls.def("tz_convert", &frame_time_axis_bodies_local::tz_convert,
          "Same as `Series.tz_convert`, on the row DatetimeIndex.");
  cls.def("tz_localize", &frame_time_axis_bodies_local::tz_localize,
          "Same as `Series.tz_localize`, on the row DatetimeIndex.");
  cls.def("between_time", &frame_time_axis_bodies_local::between_time,
          "The rows whose time of day lies between start_time and end_time, as Series.between_time.");
}

}  // namespace qv::py
