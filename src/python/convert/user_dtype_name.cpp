#include "python/convert/user_dtype_name.h"

#include "python/args/arg_checks.h"
#include "python/args/dtype_args.h"

namespace qv::py {

std::string user_dtype_name(const columnar::Column& column) { return column_dtype_name(column); }

frame::DataFrame restore_column_labels(frame::DataFrame, std::span<const types::IndexLabel>) {
  throw not_supported_error("restore_column_labels");
}

}  // namespace qv::py
