// Conversion of a Series to datetime64 values.
#include "frame/datetime/series_to_datetime.h"

#include "types/error.h"

namespace qv::frame {

Series series_to_datetime(const Series&, const DatetimeConvertOptions&) { QV_PANIC("unbuilt datetime step"); }

}  // namespace qv::frame
