// Placeholders until the datetime and frequency conversions land; each line goes as its
// function is implemented.
#include "python/datetime_values.h"
#include "python/freq_args.h"
#include "types/error.h"

namespace qv::py {


std::optional<PyDateOffset> offset_from_freq_text(std::string_view) { QV_PANIC("offset_from_freq_text pending"); }
PyDateOffset day_offset(std::int64_t) { QV_PANIC("day_offset pending"); }
PyDateOffset hour_offset(std::int64_t) { QV_PANIC("hour_offset pending"); }
PyDateOffset minute_offset(std::int64_t) { QV_PANIC("minute_offset pending"); }
PyDateOffset second_offset(std::int64_t) { QV_PANIC("second_offset pending"); }
PyDateOffset milli_offset(std::int64_t) { QV_PANIC("milli_offset pending"); }
PyDateOffset micro_offset(std::int64_t) { QV_PANIC("micro_offset pending"); }
PyDateOffset nano_offset(std::int64_t) { QV_PANIC("nano_offset pending"); }
PyDateOffset business_day_offset(std::int64_t) { QV_PANIC("business_day_offset pending"); }
PyDateOffset month_end_offset(std::int64_t) { QV_PANIC("month_end_offset pending"); }
PyDateOffset month_begin_offset(std::int64_t) { QV_PANIC("month_begin_offset pending"); }
PyDateOffset business_month_end_offset(std::int64_t) { QV_PANIC("business_month_end_offset pending"); }
PyDateOffset business_month_begin_offset(std::int64_t) { QV_PANIC("business_month_begin_offset pending"); }
PyDateOffset week_offset(std::int64_t, bool, std::optional<std::int64_t>) { QV_PANIC("week_offset pending"); }
PyDateOffset semi_month_offset(std::string_view, std::string_view, std::int64_t, bool, std::int64_t) { QV_PANIC("semi_month_offset pending"); }
PyDateOffset anchored_month_offset(std::string_view, std::string_view, std::int64_t, bool, std::string_view, std::int64_t) { QV_PANIC("anchored_month_offset pending"); }
std::int64_t tick_freq_nanos(std::string_view) { QV_PANIC("tick_freq_nanos pending"); }
std::string freq_arg_text(nb::handle, std::string_view) { QV_PANIC("freq_arg_text pending"); }
std::optional<std::string> index_arg_freq(nb::handle) { QV_PANIC("index_arg_freq pending"); }
std::int64_t apply_date_offset(const PyDateOffset&, std::int64_t, std::int64_t) { QV_PANIC("apply_date_offset pending"); }
std::uint32_t offset_field_u32(std::int64_t) { QV_PANIC("offset_field_u32 pending"); }
nb::python_error offset_overflow_error() { QV_PANIC("offset_overflow_error pending"); }
std::int64_t calendar_month_step(std::int64_t, std::int64_t) { QV_PANIC("calendar_month_step pending"); }
std::int64_t roll_to_anchored_offset(std::int64_t, std::string_view, std::int64_t) { QV_PANIC("roll_to_anchored_offset pending"); }

}  // namespace qv::py
