#include "columnar/arith/f64_binary.h"

#include <fmt/format.h>

#include <algorithm>

#include "columnar/arith/arith_internal.h"
#include "columnar/arith/arith_workers.h"
#include "columnar/arith/elementwise_exec.h"
#include "columnar/parallel/env_knobs.h"
#include "columnar/parallel/worker_pool.h"
#include "dot_kernel/cpu_features.h"
#include "dot_kernel/elementwise.h"
#include "dot_kernel/output_buffer.h"
#include "types/error.h"

namespace qv::columnar {

using arith_detail::any_nan;
using arith_detail::is_cheap;

namespace {

constexpr std::uint64_t kCheapOpParMin = std::uint64_t{1} << 20;
constexpr std::uint32_t kInputNan = 1, kOutputNan = 2;

// Every operator but pow turns an operand NaN into a NaN result, so operands are
// scanned only when a NaN came out.
std::uint32_t with_input_flag(bool output_nan, std::span<const double> a, std::span<const double> b) {
  if (!output_nan) return 0;
  return kOutputNan | ((any_nan(a) || any_nan(b)) ? kInputNan : 0);
}

// Fills out with a op b over one range (out, a, b of one length) and reports its flags.
std::uint32_t fill_range(ArithOp op, std::span<double> out, std::span<const double> a, std::span<const double> b) {
  if (is_cheap(op) && dot::avx2_enabled()) {
    bool nan;
    switch (op) {
      case ArithOp::add: nan = dot::add_f64_into(a, b, out); break;
      case ArithOp::sub: nan = dot::sub_f64_into(a, b, out); break;
      case ArithOp::mul: nan = dot::mul_f64_into(a, b, out); break;
      default: nan = dot::div_f64_into(a, b, out); break;
    }
    return with_input_flag(nan, a, b);
  }
  const double* pa = a.data();
  const double* pb = b.data();
  switch (op) {
    case ArithOp::add: return with_input_flag(f64_map_into(out, pa, pb, float_add), a, b);
    case ArithOp::sub: return with_input_flag(f64_map_into(out, pa, pb, float_sub), a, b);
    case ArithOp::mul: return with_input_flag(f64_map_into(out, pa, pb, float_mul), a, b);
    case ArithOp::div: return with_input_flag(f64_map_into(out, pa, pb, float_div), a, b);
    case ArithOp::mod: return with_input_flag(f64_map_into(out, pa, pb, float_mod), a, b);
    case ArithOp::floordiv: return with_input_flag(f64_map_into(out, pa, pb, float_floordiv), a, b);
    case ArithOp::pow: {
      // pow(1, NaN) and pow(NaN, 0) are 1: operand NaNs are recorded in the loop.
      bool in_nan = false, out_nan = false;
      for (std::size_t i = 0; i < out.size(); ++i) {
        const double r = float_pow(pa[i], pb[i]);
        out[i] = r;
        out_nan |= r != r;
        in_nan |= (pa[i] != pa[i]) | (pb[i] != pb[i]);
      }
      return (in_nan ? kInputNan : 0) | (out_nan ? kOutputNan : 0);
    }
  }
  panic_arith_op(op);
}

F64ArithResult result_of(std::vector<double> values, std::uint32_t flags) {
  return F64ArithResult{std::move(values), (flags & kInputNan) != 0, (flags & kOutputNan) != 0};
}

}  // namespace

F64ArithResult f64_binary_arith(ArithOp op, std::span<const double> a, std::span<const double> b) {
  if (a.size() != b.size()) [[unlikely]]
    QV_PANIC(fmt::format("f64_binary_arith: a/b length mismatch (left: {}, right: {})", a.size(), b.size()));
  const std::uint64_t n = a.size();
  const std::uint64_t threshold = is_cheap(op) ? kCheapOpParMin : elementwise_env_knobs().par_min;
  const std::uint64_t workers = std::min<std::uint64_t>(worker_pool_size(), kElementwiseMaxWorkers);
  const std::uint64_t chunks = std::min(std::max<std::uint64_t>(n, 1), workers);

  if (n < threshold || chunks < 2) {
    if (is_cheap(op) && dot::avx2_enabled()) {
      // The kernel writes a fresh vector in one pass.
      dot::F64Collected c;
      switch (op) {
        case ArithOp::add: c = dot::add_f64_collect(a, b); break;
        case ArithOp::sub: c = dot::sub_f64_collect(a, b); break;
        case ArithOp::mul: c = dot::mul_f64_collect(a, b); break;
        default: c = dot::div_f64_collect(a, b); break;
      }
      const std::uint32_t flags = with_input_flag(c.any_nan, a, b);
      return result_of(std::move(c.values), flags);
    }
    std::vector<double> values = dot::zeroed_f64_vector(n);
    const std::uint32_t flags = fill_range(op, values, a, b);
    return result_of(std::move(values), flags);
  }

  std::vector<double> values = dot::zeroed_f64_vector(n);
  const std::span<double> out(values);
  const std::uint32_t flags =
      elementwise_fanout_ranges(n, n / chunks + (n % chunks != 0), [&](std::uint64_t s, std::uint64_t e) -> std::uint32_t {
        return fill_range(op, out.subspan(s, e - s), a.subspan(s, e - s), b.subspan(s, e - s));
      });
  return result_of(std::move(values), flags);
}

}  // namespace qv::columnar
