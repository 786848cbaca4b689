// The Series reductions behind the methods of the same names, taking plain engine values
// and flags so that aggregation by name runs the same checks and conversions.
#pragma once

#include <cstdint>
#include <optional>

#include <nanobind/nanobind.h>

#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// `axis` and `kwargs` may be invalid handles (not given). Each returns the Python result
// or raises.
nb::object reduce_series_sum(const frame::Series& s, nb::handle axis, bool skipna, bool numeric_only,
                             std::uint64_t min_count, nb::handle kwargs);
nb::object reduce_series_prod(const frame::Series& s, nb::handle axis, bool skipna, bool numeric_only,
                              std::optional<std::uint64_t> min_count, nb::handle kwargs);
nb::object reduce_series_mean(const frame::Series& s, nb::handle axis, bool skipna, bool numeric_only,
                              nb::handle kwargs);
nb::object reduce_series_median(const frame::Series& s, nb::handle axis, bool skipna, bool numeric_only,
                                nb::handle kwargs);
nb::object reduce_series_min(const frame::Series& s, nb::handle axis, bool skipna, bool numeric_only,
                             nb::handle kwargs);
nb::object reduce_series_max(const frame::Series& s, nb::handle axis, bool skipna, bool numeric_only,
                             nb::handle kwargs);
nb::object reduce_series_std(const frame::Series& s, nb::handle axis, bool skipna, std::optional<std::uint64_t> ddof,
                             bool numeric_only, nb::handle kwargs);
nb::object reduce_series_var(const frame::Series& s, nb::handle axis, bool skipna, std::optional<std::uint64_t> ddof,
                             bool numeric_only, nb::handle kwargs);
nb::object reduce_series_sem(const frame::Series& s, nb::handle axis, bool skipna, std::optional<std::uint64_t> ddof,
                             bool numeric_only);
nb::object reduce_series_skew(const frame::Series& s, nb::handle axis, bool skipna, bool numeric_only);
nb::object reduce_series_kurt(const frame::Series& s, nb::handle axis, bool skipna, bool numeric_only);

}  // namespace qv::py
