#include "python/groupby/grouped_ops.h"

#include "python/groupby/groupby_methods.h"
#include "types/error.h"

namespace qv::py {

frame::DataFrame grouped_pct_change(const PyDataFrameGroupBy& s, std::int64_t periods, nb::handle fill_method, nb::handle limit, nb::handle freq, nb::handle axis) { QV_PANIC("grouped_pct_change: not built yet"); }
std::span<PyMethodDef> groupby_callback_methods() { return {}; }

}  // namespace qv::py
