#include "python/groupby/groupby_methods.h"

#include "types/error.h"

namespace qv::py {

std::span<PyMethodDef> groupby_agg_methods() { return {}; }

}  // namespace qv::py
