// Temporary placeholders, removed one by one as zones and parsers land.
#include "types/error.h"
#include "types/scalar_parse.h"
#include "types/zone.h"

namespace qv::types {
std::optional<ZoneSpec> zone_spec_of_text(std::string_view) { QV_PANIC("zone_spec_of_text not built"); }
ZoneSpec parse_zone_text(std::string_view) { QV_PANIC("parse_zone_text not built"); }
std::optional<std::int32_t> fixed_offset_seconds(std::string_view) { QV_PANIC("fixed_offset_seconds not built"); }
std::int32_t zone_offset_at(const ZoneSpec&, std::int64_t) { QV_PANIC("zone_offset_at not built"); }
std::string zone_display_text(std::string_view, std::int64_t) { QV_PANIC("zone_display_text not built"); }
std::int64_t tz_localize_nanos(std::string_view, std::int64_t, std::uint8_t, std::uint8_t, std::int64_t) {
  QV_PANIC("tz_localize_nanos not built");
}
std::int64_t tz_localize_raise(std::string_view, std::int64_t) { QV_PANIC("tz_localize_raise not built"); }
std::optional<PeriodValue> try_parse_period_text(std::string_view) { QV_PANIC("try_parse_period_text not built"); }
std::optional<IntervalValue> try_parse_interval_text(std::string_view) {
  QV_PANIC("try_parse_interval_text not built");
}
std::optional<std::int64_t> parse_timedelta_text(std::string_view) { QV_PANIC("parse_timedelta_text not built"); }
std::optional<ZonedInstant> parse_datetime_zone_text(std::string_view) {
  QV_PANIC("parse_datetime_zone_text not built");
}
}  // namespace qv::types
