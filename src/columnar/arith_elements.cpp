#include "columnar/arith_elements.h"

#include "types/error.h"

namespace qv::columnar::arith_detail {

void panic_div_by_zero() { QV_PANIC("attempt to divide by zero"); }
void panic_rem_by_zero() { QV_PANIC("attempt to calculate the remainder with a divisor of zero"); }

}  // namespace qv::columnar::arith_detail
