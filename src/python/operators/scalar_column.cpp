#include "python/operators/scalar_column.h"

#include "frame/binary/frame_arith.h"
#include "python/errors/py_errors.h"
#include "types/error.h"

namespace qv::py {

columnar::Column scalar_to_column(const types::Scalar& value, std::uint64_t n) {
  try {
    return frame::scalar_to_column(value, n);
  } catch (const qv::Error& e) {
    throw column_error_to_pyerr(e);
  }
}

}  // namespace qv::py
