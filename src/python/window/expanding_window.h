// The expanding window a DataFrame or Series method makes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "python/module/class_values.h"

namespace qv::py {

namespace nb = nanobind;

// The window over the target; a method other than 'single' or 'table' is ValueError
// "method must be 'table' or 'single", and 'table' is refused as not supported.
PyExpanding expanding_of(frame::DataFrame target, std::optional<std::uint64_t> min_periods, nb::handle axis,
                         std::string_view method);
// Moves the window into a new Expanding object.
nb::object new_expanding_object(PyExpanding value);

}  // namespace qv::py
