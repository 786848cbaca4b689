// The column labels that reset_index gives its new front columns when the columns carry
// a MultiIndex: the moved label at col_level, col_fill on the other levels.
#pragma once

#include <cstdint>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"

namespace qv::py {

namespace nb = nanobind;

// `frame` holds the new columns in front of its `before` old ones. Without a column
// MultiIndex or new columns it comes back as it is, the arguments unread. col_level absent
// or None is level 0; col_fill absent is "", None repeats the moved label.
frame::DataFrame reset_index_column_levels(std::uint64_t before, nb::handle col_level, nb::handle col_fill,
                                           frame::DataFrame frame);

}  // namespace qv::py
