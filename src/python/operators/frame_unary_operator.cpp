// Unary operator bodies of DataFrame.
#include "python/operators/frame_operators.h"

namespace qv::py {

frame::DataFrame frame_unary_operator(const frame::DataFrame& frame, std::string_view name, FrameUnaryKernel kernel) {
  // Columns of Python objects answer through the engine's own rule here; the engine
  // refuses values the operator has no meaning for.
  (void)name;
  return kernel(frame);
}

}  // namespace qv::py
