#include "python/operators/scalar_column.h"

#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/binary/frame_arith.h"
#include "python/errors/py_errors.h"
#include "types/error.h"

namespace qv::py {

columnar::Column broadcast_scalar_column(types::Scalar value, std::uint64_t n) {
  using types::ScalarTag;
  const bool typed = value.is(ScalarTag::Bool) || value.is(ScalarTag::Int64) || value.is(ScalarTag::Float64);
  try {
    if (typed && n > 0) return frame::scalar_to_column(value, n);
    return columnar::column_from_scalars(std::vector<types::Scalar>(n, value));
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

columnar::Column broadcast_scalar_for_column(types::Scalar value, std::uint64_t n) {
  using types::ScalarTag;
  const bool nan = value.is(ScalarTag::Null) && value.null_kind() == types::NullKind::NaN;
  const bool typed = value.is(ScalarTag::Bool) || value.is(ScalarTag::Int64) || value.is(ScalarTag::Float64);
  if (!nan && !(typed && n == 0)) return broadcast_scalar_column(std::move(value), n);
  try {
    // The engine's fill gives the NaN marker and the typed values their own dtype at any length.
    return frame::scalar_to_column(value, n);
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

}  // namespace qv::py
