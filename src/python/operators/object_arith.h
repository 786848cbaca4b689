// Arithmetic computed element by element through Python's operator module, for Series that
// hold Python objects or operands that do.
#pragma once

#include <optional>
#include <string_view>

#include <nanobind/nanobind.h>

#include "columnar/storage/column.h"
#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// The whole result when either side holds Python objects; none when the route declines.
std::optional<frame::Series> series_object_arith(const frame::Series& self, nb::handle operand,
                                                 std::string_view op_name, bool reflected);

// Whether a column's values are Python objects or texts of the object dtype.
bool column_is_object_like(const columnar::Column& column);

}  // namespace qv::py
