#include "python/operators/scalar_column.h"

#include <limits>
#include <vector>

#include "columnar/storage/column_build.h"
#include "python/errors/py_errors.h"
#include "types/error.h"

namespace qv::py {

using types::Scalar;
using types::ScalarTag;

columnar::Column scalar_to_column(const Scalar& value, std::uint64_t n) {
  const std::size_t count = static_cast<std::size_t>(n);
  if (value.is(ScalarTag::Null) && value.null_kind() == types::NullKind::NaN) {
    return columnar::column_from_f64_vec(std::vector<double>(count, std::numeric_limits<double>::quiet_NaN()));
  }
  if (value.is(ScalarTag::Bool)) {
    return columnar::column_from_bool_vec(std::vector<std::uint8_t>(count, value.as_bool() ? 1 : 0));
  }
  if (value.is(ScalarTag::Int64)) return columnar::column_from_i64_vec(std::vector<std::int64_t>(count, value.as_int64()));
  if (value.is(ScalarTag::Float64)) return columnar::column_from_f64_vec(std::vector<double>(count, value.as_f64()));
  try {
    return columnar::column_from_scalars(std::vector<Scalar>(count, value));
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

}  // namespace qv::py
