#include "python/operators/series_operators.h"

#include "python/operators/series_arith_kernels.h"

namespace qv::py {

frame::Series series_arith_op(const frame::Series& series, nb::handle other, columnar::ArithOp op, bool reflected) {
  return series_op_kernel_dispatch(series, other, op, reflected);
}

}  // namespace qv::py
