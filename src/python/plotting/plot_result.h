// PlotResult: the object every plotting call returns, owning one finished SVG document.
#pragma once

#include <string>

#include <nanobind/nanobind.h>

#include "python/module/class_values.h"

namespace qv::py {

namespace nb = nanobind;

// A new PlotResult owning the two texts.
nb::object new_plot_result_object(std::string svg, std::string kind);
// Its methods and slots, defined by the class builder.
void define_plot_result(nb::class_<PyPlotResult>& cls);

}  // namespace qv::py
