// Group keys of DataFrame.groupby as key columns of a copy of the frame.
#include "python/groupby/groupby_keys.h"

#include "python/args/arg_checks.h"

namespace qv::py {

GroupbyKeys resolve_groupby_keys(const frame::DataFrame&, nb::handle) {
  throw not_supported_error("resolve_groupby_keys");
}
GroupbyKeys resolve_groupby_levels(const frame::DataFrame&, nb::handle) {
  throw not_supported_error("resolve_groupby_levels");
}
void check_hashable_key_column(const frame::Column&) { throw not_supported_error("check_hashable_key_column"); }
std::vector<types::Scalar> check_category_key(const frame::DataFrame&, const std::vector<std::string>&,
                                              std::optional<bool>) {
  throw not_supported_error("check_category_key");
}
void prepare_groupby_frame(const frame::DataFrame&, const std::vector<std::string>&) {
  throw not_supported_error("prepare_groupby_frame");
}

}  // namespace qv::py
