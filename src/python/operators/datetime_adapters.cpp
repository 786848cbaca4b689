#include "python/operators/datetime_adapters.h"

#include <string>

#include <fmt/format.h>

#include "index/index_errors.h"
#include "index/period_index_ops.h"
#include "python/errors/py_errors.h"
#include "types/scalar_parse.h"

namespace qv::py {

ParsedDatetime py_parse_datetime_string(std::string_view text) {
  // The reason a text is refused is not shown: only that it did not read.
  const std::optional<types::ZonedInstant> instant = types::parse_datetime_zone_text(text);
  if (!instant || instant->ns == types::kNaT) {
    raise_py(ExcClass::DateParseError, fmt::format("Unknown datetime string format, unable to parse: {}", text));
  }
  return ParsedDatetime{instant->zone, instant->ns};
}

types::PeriodValue period_asfreq_value(const types::PeriodValue& period, std::string_view freq, std::string_view how) {
  if (period.ordinal == types::kNaT) return period;
  index::PeriodIndexData one;
  one.periods.push_back(period);
  one.freq = period.freq;
  try {
    const index::PeriodIndexData out = index::period_index_asfreq(one, freq, how);
    if (out.periods.size() != 1) QV_PANIC("one period converted");
    return out.periods.front();
  } catch (const index::IndexEngineError& e) {
    std::string message;
    index::index_engine_error_display(e, message);
    raise_value_error(message);
  } catch (const qv::Error& e) {
    throw engine_error_to_pyerr(e);
  }
}

}  // namespace qv::py
