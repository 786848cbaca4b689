#include "python/missing/frame_interpolate.h"

#include <fmt/format.h>

#include "frame/missing/numeric_fills.h"
#include "frame/model/column_meta.h"
#include "python/args/arg_checks.h"
#include "python/errors/py_errors.h"
#include "index/index.h"

namespace qv::py {

namespace {
namespace frame_interpolate_local {

std::vector<double> interpolation_coordinates(const index::Index& rows, bool time) {
  std::vector<double> x;
  for (const types::IndexLabel& l : index::index_values_slice(rows)) {
    if (time) {
      if (!l.is(types::IndexLabelKind::Datetime64)) {
        raise_value_error("time-weighted interpolation only works on Series or DataFrames with a DatetimeIndex");
      }
      x.push_back(static_cast<double>(l.as_datetime_ns()));
    } else if (l.is(types::IndexLabelKind::Int64)) {
      x.push_back(static_cast<double>(l.as_int64()));
    } else if (l.is(types::IndexLabelKind::Float64)) {
      x.push_back(l.as_f64());
    } else if (l.is(types::IndexLabelKind::Datetime64)) {
      x.push_back(static_cast<double>(l.as_datetime_ns()));
    } else {
      raise_value_error(
          "Index column must be numeric or datetime type when using index method other than linear. Try setting "
          "a numeric or datetime index column before interpolating.");
    }
  }
  return x;
}

}  // namespace frame_interpolate_local
}  // namespace

using frame_interpolate_local::interpolation_coordinates;

std::optional<frame::DataFrame> py_frame_interpolate(frame::DataFrame& frame, std::string_view method,
                                                     nb::handle axis, std::optional<std::uint64_t> limit, bool inplace,
                                                     std::optional<std::string_view> limit_direction,
                                                     std::optional<std::string_view> limit_area, nb::handle downcast,
                                                     nb::handle kwargs) {
  const int ax = parse_axis(axis, "DataFrame").value_or(0);
  reject_unsupported_kwargs("DataFrame.interpolate", {{"downcast", !downcast.is_valid() || downcast.is_none()}});
  reject_kwargs_not_supported("DataFrame.interpolate", kwargs, {});
  // "index" and "values" run the line through the numeric row labels, "time" through the
  // instants of a datetime row index; "linear" through the positions.
  std::optional<std::vector<double>> x;
  if (method == "index" || method == "values" || method == "time") {
    if (ax != 0) raise_not_supported(fmt::format("DataFrame.interpolate(method='{}', axis=1)", method));
    x = interpolation_coordinates(frame.index, method == "time");
  } else if (method != "linear") {
    raise_not_supported(fmt::format("DataFrame.interpolate(method='{}')", method));
  }
  frame::LimitDirection direction = frame::LimitDirection::Forward;
  if (limit_direction) {
    if (*limit_direction == "forward") {
      direction = frame::LimitDirection::Forward;
    } else if (*limit_direction == "backward") {
      direction = frame::LimitDirection::Backward;
    } else if (*limit_direction == "both") {
      direction = frame::LimitDirection::Both;
    } else {
      raise_value_error(fmt::format(
          "Invalid limit_direction: expecting one of ['forward', 'backward', 'both'], got '{}'.", *limit_direction));
    }
  }
  frame::LimitArea area = frame::LimitArea::Any;
  if (limit_area) {
    if (*limit_area == "inside") {
      area = frame::LimitArea::Inside;
    } else if (*limit_area == "outside") {
      area = frame::LimitArea::Outside;
    } else {
      raise_value_error(
          fmt::format("Invalid limit_area: expecting one of ['inside', 'outside'], got {}.", *limit_area));
    }
  }
  if (limit && *limit == 0) raise_value_error("Limit must be greater than 0");
  frame::DataFrame result = [&] {
    try {
      return frame::inherit_frame_metadata(frame::frame_interpolate_linear(frame, ax, limit, direction, area, x ? &*x : nullptr), frame);
    } catch (const qv::Error& e) {
      throw engine_error_to_pyerr(e);
    }
  }();
  if (inplace) {
    frame = std::move(result);
    return std::nullopt;
  }
  return result;
}

}  // namespace qv::py
