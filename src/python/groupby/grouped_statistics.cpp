#include "python/groupby/grouped_ops.h"

#include "python/groupby/groupby_methods.h"
#include "types/error.h"

namespace qv::py {

frame::DataFrame grouped_var(const PyDataFrameGroupBy& s, std::int64_t ddof, std::optional<std::string_view> engine, bool numeric_only) { QV_PANIC("grouped_var: not built yet"); }
frame::DataFrame grouped_std(const PyDataFrameGroupBy& s, std::int64_t ddof, std::optional<std::string_view> engine, bool numeric_only) { QV_PANIC("grouped_std: not built yet"); }
frame::DataFrame grouped_sem(const PyDataFrameGroupBy& s, std::int64_t ddof, bool numeric_only) { QV_PANIC("grouped_sem: not built yet"); }
frame::DataFrame grouped_kurt(const PyDataFrameGroupBy& s) { QV_PANIC("grouped_kurt: not built yet"); }
frame::DataFrame grouped_count(const PyDataFrameGroupBy& s) { QV_PANIC("grouped_count: not built yet"); }
frame::DataFrame grouped_nunique(const PyDataFrameGroupBy& s, bool dropna) { QV_PANIC("grouped_nunique: not built yet"); }
frame::DataFrame bool_reduce(const PyDataFrameGroupBy& s, bool all, bool skipna) { QV_PANIC("bool_reduce: not built yet"); }
frame::DataFrame groupby_arg_extreme(const PyDataFrameGroupBy& s, std::string_view name, std::optional<std::uint64_t> axis, std::optional<bool> skipna, std::optional<bool> numeric_only) { QV_PANIC("groupby_arg_extreme: not built yet"); }
frame::DataFrame grouped_ohlc(const PyDataFrameGroupBy& s) { QV_PANIC("grouped_ohlc: not built yet"); }
std::span<PyMethodDef> groupby_statistic_methods() { return {}; }

}  // namespace qv::py
