#include "python/reductions/engine_reduce.h"

#include "python/errors/py_errors.h"

namespace qv::py {

frame::Series engine_reduce_max(const frame::DataFrame&, int, bool, bool) { raise_not_implemented("engine_reduce_max"); }
frame::Series engine_reduce_min(const frame::DataFrame&, int, bool, bool) { raise_not_implemented("engine_reduce_min"); }
frame::Series engine_reduce_median(const frame::DataFrame&, int, bool, bool) { raise_not_implemented("engine_reduce_median"); }
frame::Series engine_reduce_sum(const frame::DataFrame&, int, bool, bool) { raise_not_implemented("engine_reduce_sum"); }
frame::Series engine_reduce_mean(const frame::DataFrame&, int, bool, bool) { raise_not_implemented("engine_reduce_mean"); }
frame::Series engine_reduce_prod(const frame::DataFrame&, int, bool, bool) { raise_not_implemented("engine_reduce_prod"); }
frame::Series engine_reduce_skew(const frame::DataFrame&, int, bool) { raise_not_implemented("engine_reduce_skew"); }
frame::Series engine_reduce_kurt(const frame::DataFrame&, int, bool) { raise_not_implemented("engine_reduce_kurt"); }
frame::Series reduce_by_op_name(const frame::DataFrame&, std::string_view, int, bool, std::uint64_t) {
  raise_not_implemented("reduce_by_op_name");
}
frame::Series frame_std_var_sem(const frame::DataFrame&, std::string_view, int, bool, std::uint64_t, bool) {
  raise_not_implemented("frame_std_var_sem");
}

}  // namespace qv::py
