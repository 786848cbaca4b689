#include "python/operators/timedelta_operands.h"

#include "python/errors/py_errors.h"

namespace qv::py {

void check_timedelta_operand(const frame::Series&, nb::handle, std::string_view, bool) {}

frame::Series series_add_date_offset(const frame::Series&, nb::handle, int) {
  raise_not_implemented("date offset arithmetic is not built yet");
}

std::optional<frame::Series> shift_period_series(const frame::Series&, nb::handle, int) { return std::nullopt; }

}  // namespace qv::py
