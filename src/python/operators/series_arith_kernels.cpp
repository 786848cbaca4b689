#include "python/operators/series_arith_kernels.h"

#include "python/operators/series_operators.h"

namespace qv::py {

frame::Series series_op_kernel_dispatch(const frame::Series& self, nb::handle other, columnar::ArithOp op,
                                        bool reflected) {
  return series_arith_op(self, other, op, reflected);
}

}  // namespace qv::py
