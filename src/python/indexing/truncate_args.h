// The bound check of truncate: a before/after bound must be orderable against the axis labels.
#pragma once

#include "index/index.h"
#include "types/index_label.h"

namespace qv::py {

// Judged by the first non-missing label alone: an object label accepts only an object bound
// that orders against it; any other label refuses an object bound. Refusal: TypeError
// "'<' not supported between the index labels and {bound}". An empty or all-missing axis
// accepts every bound.
void truncate_bound_check(const index::Index& axis, const types::IndexLabel& bound);

}  // namespace qv::py
