#include "python/reductions/result_to_py.h"

#include "python/errors/py_errors.h"

namespace qv::py {

nb::object numpy_scalar_of_code(const types::Scalar&, std::uint8_t) { raise_not_implemented("numpy_scalar_of_code"); }

nb::object reduction_result_to_py(const frame::Series&, std::string_view, const types::Scalar&) {
  raise_not_implemented("reduction_result_to_py");
}

}  // namespace qv::py
