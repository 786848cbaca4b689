// The window and resampler builders: they check the arguments of rolling, ewm and resample
// and record them beside a copy of the rows. Nothing is computed here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "python/window/window_records.h"

namespace qv::py {

namespace nb = nanobind;

WindowSource table_source(frame::DataFrame frame);
WindowSource series_source(frame::Series series);

// Checks the rolling arguments; `window` is a row count or a time span (a frequency text or
// a timedelta). Errors are Python exceptions.
RollingRecord build_rolling(WindowSource source, nb::handle window, std::optional<std::uint64_t> min_periods,
                            bool center, std::optional<std::string> on, nb::handle axis,
                            std::optional<std::string> closed, nb::handle step, std::string_view method);
// As build_rolling, with a weight function named by `win_type`.
WeightedWindowRecord build_weighted_window(WindowSource source, nb::handle window,
                                           std::optional<std::uint64_t> min_periods, bool center,
                                           nb::handle win_type, std::optional<std::string> on, nb::handle axis,
                                           std::optional<std::string> closed, nb::handle step,
                                           std::string_view method);
// Checks the exponential arguments; `op_name` ("DataFrame.ewm") names the caller in refusals.
EwmRecord build_ewm(std::string_view op_name, WindowSource source, std::optional<double> com,
                    std::optional<double> span, nb::handle halflife, std::optional<double> alpha,
                    std::uint64_t min_periods, bool adjust, bool ignore_na, nb::handle axis, nb::handle times,
                    std::string_view method);

// The deprecated `axis`, `kind` and `convention` of resample: FutureWarnings, and refusals of
// axis=1 and kind='period'. Invalid handles are not given.
void check_resample_axis_args(std::string_view op_name, nb::handle axis, nb::handle kind, nb::handle convention);
// A `level` of resample: absent, None, 0 or the row index's name.
void check_resample_level(const frame::DataFrame& frame, nb::handle level, bool has_on);
// Resolves `origin` and `offset` against the source rows and checks `closed` and `label`.
ResampleOrigin resample_origin_from_args(const frame::DataFrame& source, std::string_view freq,
                                     std::optional<std::string> origin, nb::handle offset,
                                     std::optional<std::string> closed, std::optional<std::string> label);
// The resampler over the source's row index, which must be datetime-like; `origin` is absent
// when groupby builds it.
ResamplerRecord build_resampler(WindowSource source, std::string freq, std::optional<std::string> closed,
                                std::optional<std::string> label, std::optional<ResampleOrigin> origin);

// Move a built record into a new object of its class.
nb::object new_rolling_object(RollingRecord record);
nb::object new_window_object(WeightedWindowRecord record);
nb::object new_exponential_moving_window_object(EwmRecord record);
nb::object new_resampler_object(ResamplerRecord record);

}  // namespace qv::py
