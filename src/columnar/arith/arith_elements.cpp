#include "columnar/arith/arith_elements.h"

#include <fmt/format.h>

#include "types/error.h"

namespace qv::columnar::arith_detail {

void panic_div_by_zero() { QV_PANIC("attempt to divide by zero"); }
void panic_rem_by_zero() { QV_PANIC("attempt to calculate the remainder with a divisor of zero"); }

}  // namespace qv::columnar::arith_detail

namespace qv::columnar {

void panic_arith_op(ArithOp op) {
  QV_PANIC(fmt::format("arithmetic operation code {} is not one of 0 to 6", static_cast<int>(op)));
}

}  // namespace qv::columnar
