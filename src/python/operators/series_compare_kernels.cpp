#include "python/operators/series_compare_kernels.h"

#include "python/errors/py_errors.h"

namespace qv::py {

frame::Series series_compare_kernel(const frame::Series&, nb::handle, columnar::CompareOp) {
  raise_not_implemented("Series comparison is not built yet");
}

}  // namespace qv::py
