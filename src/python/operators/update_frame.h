// DataFrame.update: the frame's cells replaced from another frame or a Series.
#pragma once

#include <string_view>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"

namespace qv::py {

namespace nb = nanobind;

// The updated frame; the caller puts it in place of self's value only once it is
// built, so self is unchanged on every error.
frame::DataFrame frame_update_py(const frame::DataFrame& self, nb::handle other, std::string_view join, bool overwrite,
                                 nb::handle filter_func, std::string_view errors);

}  // namespace qv::py
