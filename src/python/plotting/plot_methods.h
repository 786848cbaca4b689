// The chart methods on the Series and DataFrame classes: hist and boxplot draw a default
// chart; they take no styling arguments.
#pragma once

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// Any positional argument or keyword (None included) is refused with NotImplementedError.
void reject_plot_style_args(std::size_t positional, nb::handle kwargs);

nb::object series_hist_result(const frame::Series& series);
nb::object frame_hist_result(const frame::DataFrame& frame);
nb::object frame_boxplot_result(const frame::DataFrame& frame);

}  // namespace qv::py
