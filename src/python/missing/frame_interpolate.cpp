#include "python/missing/frame_interpolate.h"

#include <fmt/format.h>

#include "frame/missing/numeric_fills.h"
#include "frame/model/column_meta.h"
#include "python/args/arg_checks.h"
#include "python/errors/py_errors.h"

namespace qv::py {

std::optional<frame::DataFrame> py_frame_interpolate(frame::DataFrame& frame, std::string_view method,
                                                     nb::handle axis, std::optional<std::uint64_t> limit, bool inplace,
                                                     std::optional<std::string_view> limit_direction,
                                                     std::optional<std::string_view> limit_area, nb::handle downcast,
                                                     nb::handle kwargs) {
  const int ax = parse_axis(axis, "DataFrame").value_or(0);
  reject_unsupported_kwargs("DataFrame.interpolate", {{"downcast", !downcast.is_valid() || downcast.is_none()}});
  reject_kwargs_not_supported("DataFrame.interpolate", kwargs, {});
  if (method != "linear") raise_not_supported(fmt::format("DataFrame.interpolate(method='{}')", method));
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
      return frame::inherit_frame_metadata(frame::frame_interpolate_linear(frame, ax, limit, direction, area), frame);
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
