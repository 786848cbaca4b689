#include "python/window/window_builders.h"

#include <utility>

#include "python/args/arg_checks.h"
#include "python/module/class_values.h"
#include "python/module/objects.h"

namespace qv::py {

void check_resample_axis_args(std::string_view, nb::handle, nb::handle, nb::handle) {}

void check_resample_level(const frame::DataFrame&, nb::handle, bool) {}

ResampleSpec resample_spec_from_args(const frame::DataFrame&, std::string_view, std::optional<std::string>,
                                     nb::handle, std::optional<std::string>, std::optional<std::string>) {
  throw not_supported_error("resample");
}

ResamplerRecord build_resampler(WindowSource, std::string, std::optional<std::string>, std::optional<std::string>,
                                std::optional<ResampleSpec>) {
  throw not_supported_error("resample");
}

nb::object new_resampler_object(ResamplerRecord) { return new_object(PyResampler{}); }

}  // namespace qv::py
