#include "python/reductions/object_path.h"

#include "python/errors/py_errors.h"

namespace qv::py {

bool is_object_column(const columnar::Column&) { raise_not_implemented("is_object_column"); }
bool needs_object_path(const frame::Series&) { raise_not_implemented("needs_object_path"); }

}  // namespace qv::py
