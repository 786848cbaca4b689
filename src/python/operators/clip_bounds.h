// clip of Series and DataFrame on the Python side: reading the bounds and choosing the
// engine clip that fits them.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "types/dtype.h"

namespace qv::py {

namespace nb = nanobind;

// A parsed bound: a number or a Series (none is std::monostate).
using ClipBoundValue = std::variant<std::monostate, double, frame::Series>;

ClipBoundValue series_clip_bound(nb::handle obj);
std::optional<std::int64_t> series_clip_temporal_bound(const frame::Series& series, nb::handle obj);
std::optional<frame::Series> series_clip_bound_series(const frame::Series& series, ClipBoundValue bound);
ClipBoundValue frame_clip_bound(nb::handle obj);
std::optional<frame::Series> frame_clip_bound_series(int axis, const frame::DataFrame& frame, ClipBoundValue bound);

// The clipped value; `lower`, `upper`, `axis` are invalid handles when absent. `kwargs`
// may be invalid.
frame::Series series_clip_driver(const frame::Series& series, nb::handle lower, nb::handle upper, nb::handle axis,
                                 nb::handle kwargs);
frame::DataFrame frame_clip_py(const frame::DataFrame& frame, nb::handle lower, nb::handle upper, nb::handle axis,
                               nb::handle kwargs);

}  // namespace qv::py
