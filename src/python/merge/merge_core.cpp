// The merge core: argument parsing, key resolution and the choice of route.
#include "python/args/arg_checks.h"
#include "python/merge/merge_args.h"

namespace qv::py {

frame::DataFrame merge_impl(const frame::DataFrame&, const frame::DataFrame&, const MergeArgs&) {
  throw not_supported_error("merge");
}

std::vector<std::string> merge_key_names(const frame::DataFrame&, nb::handle) { throw not_supported_error("merge"); }

bool column_is_int64(const columnar::Column& column) { return column.dtype().kind() == types::DTypeKind::Int64; }

}  // namespace qv::py
