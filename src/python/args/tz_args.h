// Zone arguments and the localisation policies of the Python layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/series.h"
#include "types/zone.h"

namespace qv::py {

namespace nb = nanobind;

// The canonical zone name of a `tz` argument (a str, or any object through str()); an unknown
// zone raises the time-zone error.
std::string py_to_tz_name(nb::handle tz);

// The zone of a datetime.datetime: its tzinfo's key, zone or text when they name a zone, else
// its fixed offset at that instant; none when naive.
std::optional<std::string> tzinfo_zone_name(nb::handle dt);
// The zone a tzinfo names by itself (its key, zone or text), without the offset fallback of
// tzinfo_zone_name; none when it names none. Errors of str() propagate.
std::optional<std::string> tzinfo_own_zone_name(nb::handle tzinfo);

// The one zone shared by the values of a list or tuple (subclasses included): None and NaT
// are skipped, every other item must be a Timestamp or datetime.datetime naming the same zone.
// None for any other object, for a naive or non-datetime item, for differing zones, and when
// no item names a zone.
std::optional<std::string> infer_tz_of_values(nb::handle data);

// A Series just built from Python data, made zone-aware when its column came out naive
// Datetime64 while the data carried a zone. `data` may be an invalid handle (no data).
frame::Series series_tz_of_values(frame::Series series, nb::handle data);

struct TzLocalizeOptions {
  types::AmbiguousPolicy ambiguous = types::AmbiguousPolicy::Raise;
  // One flag per value (true: the earlier instant) when `ambiguous` was an array-like.
  std::optional<std::vector<std::uint8_t>> ambiguous_per_value;
  types::NonexistentPolicy nonexistent{};
};

// Reads `ambiguous=` and `nonexistent=`; an invalid handle or None is the default.
TzLocalizeOptions tz_localize_options(nb::handle ambiguous, nb::handle nonexistent);

// A duration in nanoseconds, NaT as the smallest 64-bit value, or none when the object is not
// duration-like (datetime.timedelta, Timedelta, numpy.timedelta64 and NaT are).
std::optional<std::int64_t> extract_timedelta_ns(nb::handle obj);

}  // namespace qv::py
