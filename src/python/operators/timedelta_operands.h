// Operands of Series arithmetic that need their own rules: timedelta checks, date offsets
// and integer shifts of periods.
#pragma once

#include <optional>
#include <string_view>

#include <nanobind/nanobind.h>

#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// Raises the Python error of an operand that timedelta values refuse under `op_name`
// ("add", "sub", "mul", "truediv", "mod", "floordiv"); nothing for other Series.
void check_timedelta_operand(const frame::Series& self, nb::handle operand, std::string_view op_name,
                             bool reflected);

// self + sign * offset for a DateOffset object.
frame::Series series_add_date_offset(const frame::Series& self, nb::handle offset, int sign);

// A Period Series shifted by an integer operand times `sign`; none when the route declines.
std::optional<frame::Series> shift_period_series(const frame::Series& self, nb::handle operand, int sign);

}  // namespace qv::py
