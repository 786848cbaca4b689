// Standard deviation, variance, standard error, skewness and kurtosis of a DataFrame along
// either axis (skewness and kurtosis also over every cell for axis=None).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"

namespace qv::py {

namespace nb = nanobind;

// `axis` is the argument as given (an invalid handle when absent); `ddof` none for absent or
// None (1); `kwargs` the extra keywords (an invalid handle when none).
frame::Series reduce_frame_std(const frame::DataFrame& frame, nb::handle axis, bool skipna,
                               std::optional<std::uint64_t> ddof, bool numeric_only, nb::handle kwargs);
frame::Series reduce_frame_var(const frame::DataFrame& frame, nb::handle axis, bool skipna,
                               std::optional<std::uint64_t> ddof, bool numeric_only, nb::handle kwargs);
frame::Series reduce_frame_sem(const frame::DataFrame& frame, nb::handle axis, bool skipna,
                               std::optional<std::uint64_t> ddof, bool numeric_only);
// A new Python Series, or the scalar over every cell for axis=None.
nb::object reduce_frame_skew(const frame::DataFrame& frame, nb::handle axis, bool skipna, bool numeric_only);
nb::object reduce_frame_kurt(const frame::DataFrame& frame, nb::handle axis, bool skipna, bool numeric_only);

}  // namespace qv::py
