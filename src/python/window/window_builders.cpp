#include "python/window/window_builders.h"

#include <utility>

#include "python/args/arg_checks.h"
#include "python/module/class_values.h"
#include "python/module/objects.h"

namespace qv::py {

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

RollingRecord build_rolling(WindowSource, nb::handle, std::optional<std::uint64_t>, bool, std::optional<std::string>,
                            nb::handle, std::optional<std::string>, nb::handle, std::string_view) {
  throw not_supported_error("rolling");
}

WeightedWindowRecord build_weighted_window(WindowSource, nb::handle, std::optional<std::uint64_t>, bool, nb::handle,
                                           std::optional<std::string>, nb::handle, std::optional<std::string>,
                                           nb::handle, std::string_view) {
  throw not_supported_error("rolling(win_type=...)");
}

EwmRecord build_ewm(std::string_view op_name, WindowSource, std::optional<double>, std::optional<double>, nb::handle,
                    std::optional<double>, std::uint64_t, bool, bool, nb::handle, nb::handle, std::string_view) {
  throw not_supported_error(op_name);
}

nb::object new_rolling_object(RollingRecord) { return new_object(PyRolling{}); }
nb::object new_window_object(WeightedWindowRecord) { return new_object(PyWindow{}); }
nb::object new_exponential_moving_window_object(EwmRecord) { return new_object(PyExponentialMovingWindow{}); }

}  // namespace qv::py
