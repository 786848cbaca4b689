// Temporary placeholders, removed one by one as the text forms land.
#include "types/error.h"
#include "types/scalar_display.h"
#include "types/time_text.h"

namespace qv::types {
std::string format_timedelta_ns(std::int64_t) { QV_PANIC("format_timedelta_ns not built"); }
std::string format_period_text(PeriodValue) { QV_PANIC("format_period_text not built"); }
std::string interval_display(const IntervalValue&) { QV_PANIC("interval_display not built"); }
std::string object_cell_display(const ObjectValue&) { QV_PANIC("object_cell_display not built"); }
std::string scalar_cast_text(const Scalar&) { QV_PANIC("scalar_cast_text not built"); }
std::string bytes_repr(std::string_view) { QV_PANIC("bytes_repr not built"); }
}  // namespace qv::types
