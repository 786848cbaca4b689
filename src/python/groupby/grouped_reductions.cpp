#include "python/groupby/grouped_ops.h"

#include "python/groupby/groupby_methods.h"
#include "types/error.h"

namespace qv::py {

frame::DataFrame grouped_sum(const PyDataFrameGroupBy& s, bool numeric_only, std::int64_t min_count, std::optional<std::string_view> engine) { QV_PANIC("grouped_sum: not built yet"); }
frame::DataFrame grouped_prod(const PyDataFrameGroupBy& s, bool numeric_only, std::int64_t min_count) { QV_PANIC("grouped_prod: not built yet"); }
frame::DataFrame grouped_mean(const PyDataFrameGroupBy& s, bool numeric_only, std::optional<std::string_view> engine) { QV_PANIC("grouped_mean: not built yet"); }
frame::DataFrame grouped_median(const PyDataFrameGroupBy& s, bool numeric_only) { QV_PANIC("grouped_median: not built yet"); }
frame::DataFrame grouped_min(const PyDataFrameGroupBy& s, bool numeric_only, std::int64_t min_count, std::optional<std::string_view> engine) { QV_PANIC("grouped_min: not built yet"); }
frame::DataFrame grouped_max(const PyDataFrameGroupBy& s, bool numeric_only, std::int64_t min_count, std::optional<std::string_view> engine) { QV_PANIC("grouped_max: not built yet"); }
frame::DataFrame grouped_first(const PyDataFrameGroupBy& s, bool numeric_only, std::int64_t min_count, bool skipna) { QV_PANIC("grouped_first: not built yet"); }
frame::DataFrame grouped_last(const PyDataFrameGroupBy& s, bool numeric_only, std::int64_t min_count, bool skipna) { QV_PANIC("grouped_last: not built yet"); }
std::span<PyMethodDef> groupby_reduction_methods() { return {}; }

}  // namespace qv::py
