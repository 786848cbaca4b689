// Group sizes, row numbering within groups and value counts of DataFrameGroupBy.
#include "python/groupby/group_listing.h"
#include "python/groupby/groupby_methods.h"
#include "types/error.h"

namespace qv::py {

nb::object grouped_size(const PyDataFrameGroupBy&) { QV_PANIC("grouped_size: not built yet"); }
std::span<PyMethodDef> groupby_listing_methods() { return {}; }

}  // namespace qv::py
