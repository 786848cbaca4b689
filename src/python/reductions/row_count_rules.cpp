#include "python/reductions/row_count_rules.h"

#include "python/errors/py_errors.h"

namespace qv::py {

std::optional<frame::Series> rows_bool_mix_reduce(const frame::DataFrame&, int, bool, bool, std::uint64_t,
                                                  std::string_view) {
  raise_not_implemented("rows_bool_mix_reduce");
}
void rows_bool_mix_median_check(const frame::DataFrame&, int, bool) {
  raise_not_implemented("rows_bool_mix_median_check");
}
frame::Series reduction_counts(const frame::DataFrame&, int, bool) { raise_not_implemented("reduction_counts"); }
frame::Series apply_skipna_rule(const frame::DataFrame&, frame::Series, int, bool, bool) {
  raise_not_implemented("apply_skipna_rule");
}
frame::Series apply_min_count_rule(const frame::DataFrame&, frame::Series, int, bool, std::uint64_t) {
  raise_not_implemented("apply_min_count_rule");
}

}  // namespace qv::py
