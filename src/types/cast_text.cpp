#include <fmt/format.h>

#include "types/float_text.h"
#include "types/scalar_display.h"
#include "types/time_text.h"

namespace qv::types {

std::string scalar_cast_text(const Scalar& value) {
  switch (value.tag()) {
    case ScalarTag::Null:
      switch (value.null_kind()) {
        case NullKind::NaN: return "nan";
        case NullKind::NaT: return "NaT";
        case NullKind::Null: break;
      }
      return "None";
    case ScalarTag::Bool: return value.as_bool() ? "True" : "False";
    case ScalarTag::Int64: return fmt::format("{}", value.as_int64());
    case ScalarTag::Float64: return format_float(value.as_f64());
    case ScalarTag::Utf8: return value.as_utf8();
    case ScalarTag::Timedelta64: return format_timedelta_ns(value.as_timedelta_ns());
    case ScalarTag::Datetime64:
      if (value.as_datetime_ns() == kNaT) return "NaT";
      return timestamp_default_text(value.as_datetime_ns());
    case ScalarTag::Period: return format_period_text(value.as_period());
    case ScalarTag::Interval: return interval_display(value.as_interval());
    case ScalarTag::Object: return object_cell_display(value.as_object());
  }
  return "None";
}

}  // namespace qv::types
