#include "python/groupby/grouped_ops.h"

#include "python/groupby/groupby_methods.h"
#include "types/error.h"

namespace qv::py {

frame::DataFrame grouped_cumsum(const PyDataFrameGroupBy& s, nb::handle axis, bool numeric_only) { QV_PANIC("grouped_cumsum: not built yet"); }
frame::DataFrame grouped_cumprod(const PyDataFrameGroupBy& s, nb::handle axis, bool numeric_only) { QV_PANIC("grouped_cumprod: not built yet"); }
frame::DataFrame grouped_cummin(const PyDataFrameGroupBy& s, nb::handle axis, bool numeric_only) { QV_PANIC("grouped_cummin: not built yet"); }
frame::DataFrame grouped_cummax(const PyDataFrameGroupBy& s, nb::handle axis, bool numeric_only) { QV_PANIC("grouped_cummax: not built yet"); }
frame::DataFrame grouped_diff(const PyDataFrameGroupBy& s, std::uint64_t periods, nb::handle axis) { QV_PANIC("grouped_diff: not built yet"); }
frame::DataFrame grouped_ffill(const PyDataFrameGroupBy& s, std::optional<std::uint64_t> limit) { QV_PANIC("grouped_ffill: not built yet"); }
frame::DataFrame grouped_bfill(const PyDataFrameGroupBy& s, std::optional<std::uint64_t> limit) { QV_PANIC("grouped_bfill: not built yet"); }
std::span<PyMethodDef> groupby_transform_methods() { return {}; }

}  // namespace qv::py
