#include "frame/binary/operand_gates.h"

#include "types/error.h"

namespace qv::frame {

Column take_rows_with_missing(const Column&, std::span<const std::int64_t>) {
  QV_PANIC("take_rows_with_missing not built");
}
bool needs_float_widening(const Column&, bool) { QV_PANIC("needs_float_widening not built"); }
std::optional<ArithOp> int64_kernel_op(std::optional<ArithOp>, const Column&, const Column&) {
  QV_PANIC("int64_kernel_op not built");
}
std::string repeat_text(std::string_view, std::uint64_t) { QV_PANIC("repeat_text not built"); }
FrameError int64_addition_overflow_error(const OverflowReport&) {
  QV_PANIC("int64_addition_overflow_error not built");
}

}  // namespace qv::frame
