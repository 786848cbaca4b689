// Time zones of datetime indexes: placing naive wall-clock labels into a zone, moving a
// zoned index to another zone or dropping its zone, and the datetime-only check.
#pragma once

#include <optional>
#include <string_view>

#include "index/index.h"
#include "types/zone.h"

namespace qv::index {

// Naive index and a zone: the labels read as wall clock in the zone (policies as for
// tz_localize_sequence; Infer reads the order of repeated wall times), kept frequency
// only for "UTC". Zoned index and no zone: the wall-clock labels, naive. Throws
// IndexEngineError: TimeZone for zone failures, TimeZoneMismatch for a zoned index
// given a zone, InvalidArgument for a label that is not a datetime or NaT.
Index index_tz_localize(const Index& index, std::optional<std::string_view> tz,
                        types::AmbiguousPolicy ambiguous = types::AmbiguousPolicy::Raise,
                        types::NonexistentPolicy nonexistent = {});
// A zoned index under another zone (the instants unchanged), or naive in UTC wall clock
// without a zone. Throws TimeZoneMismatch for a naive index.
Index index_tz_convert(const Index& index, std::optional<std::string_view> tz);
// The index unchanged when every label is a Datetime64; else throws InvalidArgument.
Index require_datetime_labels(Index index);

}  // namespace qv::index
