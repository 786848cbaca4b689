// The Python-layer work behind DataFrame.interpolate.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"

namespace qv::py {

namespace nb = nanobind;

// Interpolated values (method "linear"); nothing after replacing the frame when inplace.
// Absent arguments are invalid handles or none.
std::optional<frame::DataFrame> py_frame_interpolate(frame::DataFrame& frame, std::string_view method,
                                                     nb::handle axis, std::optional<std::uint64_t> limit, bool inplace,
                                                     std::optional<std::string_view> limit_direction,
                                                     std::optional<std::string_view> limit_area, nb::handle downcast,
                                                     nb::handle kwargs);

}  // namespace qv::py
