// Float64 binary arithmetic driver: the seven operators over two float64 arrays,
// serial or in parallel chunks, AVX2 or portable, with the same bits on every path.
#pragma once

#include <span>
#include <vector>

#include "columnar/arith/arith_elements.h"

namespace qv::columnar {

struct F64ArithResult {
  std::vector<double> values;
  bool input_has_nan = false;   // some operand value is NaN
  bool output_has_nan = false;  // some result is NaN
};

// a[i] op b[i]; mod and floordiv as Python's floats, pow as the C library. Parallel
// from 2^20 rows (add, sub, mul, div) or QV_ELEMENTWISE_PAR_MIN rows (mod, pow,
// floordiv), with at most 8 workers. Unequal lengths panic.
F64ArithResult f64_binary_arith(ArithOp op, std::span<const double> a, std::span<const double> b);

}  // namespace qv::columnar
