// Index members that answer set questions about the labels.
#include "python/index/index_members.h"

namespace qv::py {

void define_index_set_members(nb::class_<PyIndex>&) {}

}  // namespace qv::py
