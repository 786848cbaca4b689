#include "python/groupby/groupby_methods.h"

#include "types/error.h"

namespace qv::py {

std::span<PyMethodDef> groupby_row_methods() { return {}; }

}  // namespace qv::py
