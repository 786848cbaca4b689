#include "frame/binary/scalar_kernels.h"

#include <algorithm>
#include <cmath>

#include "columnar/parallel/fan_out.h"
#include "columnar/parallel/worker_pool.h"

namespace qv::frame {

namespace {
namespace scalar_kernels_local {

// Fixed for this kernel; deliberately not the QV_ELEMENTWISE_* settings.
constexpr std::uint64_t kSplitFrom = 200000;
constexpr std::uint64_t kMaxPieces = 8;

// The element formulas. floor keeps -0.0, NaN and the infinities.
struct Add { static double apply(double v, double s) { return v + s; } };
struct Sub { static double apply(double v, double s) { return v - s; } };
struct Mul { static double apply(double v, double s) { return v * s; } };
struct TrueDiv { static double apply(double v, double s) { return v / s; } };
struct FloorDiv { static double apply(double v, double s) { return std::floor(v / s); } };
struct Mod {
  static double apply(double v, double s) {
    const double q = std::floor(v / s);
    const double m = q * s;
    return v - m;
  }
};
struct PowSquare { static double apply(double v, double) { return v * v; } };
struct PowSqrt { static double apply(double v, double) { return std::sqrt(v); } };
struct PowRecip { static double apply(double v, double) { return 1.0 / v; } };
struct PowC { static double apply(double v, double s) { return std::pow(v, s); } };
struct RSub { static double apply(double v, double s) { return s - v; } };
struct RTrueDiv { static double apply(double v, double s) { return s / v; } };
struct RFloorDiv { static double apply(double v, double s) { return std::floor(s / v); } };
struct RMod {
  static double apply(double v, double s) {
    const double q = std::floor(s / v);
    const double m = q * v;
    return s - m;
  }
};
struct RPow { static double apply(double v, double s) { return std::pow(s, v); } };

template <class F, class T>
void fill_range(std::span<double> out, std::span<const T> in, double s) {
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = F::apply(static_cast<double>(in[i]), s);
}

enum class Mode : std::uint8_t { Split, Serial };

template <class F, class T>
std::vector<double> run_formula(std::span<const T> values, double s, Mode mode) {
  std::vector<double> out(values.size());
  if (mode == Mode::Split) {
    // Read on every call, n = 0 included: serial mode may have changed it.
    const ScalarKernelSplit plan = scalar_kernel_split(values.size(), columnar::worker_pool_size());
    if (plan.parallel()) {
      columnar::par_chunks_zip(values, std::span<double>(out), plan.chunk,
                               [s](std::span<double> o, std::span<const T> in) { fill_range<F>(o, in, s); });
      return out;
    }
  }
  fill_range<F>(out, values, s);
  return out;
}

// Missing rows take `missing`; whole words are walked at once: an all-valid word runs
// the plain loop, an all-missing word only writes `missing`.
template <class F, class T>
std::vector<double> run_formula_masked(std::span<const T> values, const columnar::ValidityMask& validity, double s,
                                       double missing) {
  if (columnar::validity_all_valid(validity)) return run_formula<F>(values, s, Mode::Serial);
  const std::uint64_t n = values.size();
  const columnar::WordVec words = columnar::validity_to_bitmap(validity);
  std::vector<double> out(n);
  for (std::uint64_t w = 0, base = 0; base < n; ++w, base += 64) {
    const std::uint64_t len = std::min<std::uint64_t>(64, n - base);
    const std::uint64_t word = w < words.size() ? words[w] : 0;
    const std::span<double> o(out.data() + base, len);
    if (word == columnar::low_bits_mask(len) || word == ~std::uint64_t{0}) {
      fill_range<F>(o, values.subspan(base, len), s);
    } else if (word == 0) {
      std::fill(o.begin(), o.end(), missing);
    } else {
      for (std::uint64_t k = 0; k < len; ++k)
        o[k] = (word >> k) & 1 ? F::apply(static_cast<double>(values[base + k]), s) : missing;
    }
  }
  return out;
}

// Calls body.template operator()<F>() with the formula of op; the pow special cases are
// chosen here, once per call.
template <class Body>
decltype(auto) with_formula(ScalarKernelOp op, double s, const Body& body) {
  switch (op) {
    case ScalarKernelOp::add: return body.template operator()<Add>();
    case ScalarKernelOp::sub: return body.template operator()<Sub>();
    case ScalarKernelOp::mul: return body.template operator()<Mul>();
    case ScalarKernelOp::truediv: return body.template operator()<TrueDiv>();
    case ScalarKernelOp::floordiv: return body.template operator()<FloorDiv>();
    case ScalarKernelOp::mod: return body.template operator()<Mod>();
    case ScalarKernelOp::pow:
      if (s == 2.0) return body.template operator()<PowSquare>();
      if (s == 0.5) return body.template operator()<PowSqrt>();
      if (s == -1.0) return body.template operator()<PowRecip>();
      return body.template operator()<PowC>();
    case ScalarKernelOp::rsub: return body.template operator()<RSub>();
    case ScalarKernelOp::rtruediv: return body.template operator()<RTrueDiv>();
    case ScalarKernelOp::rfloordiv: return body.template operator()<RFloorDiv>();
    case ScalarKernelOp::rmod: return body.template operator()<RMod>();
    case ScalarKernelOp::rpow: return body.template operator()<RPow>();
  }
  QV_PANIC("scalar kernel operation in range");
}

template <class T>
std::vector<double> dispatch(ScalarKernelOp op, std::span<const T> values, double s, Mode mode) {
  return with_formula(op, s, [&]<class F>() { return run_formula<F>(values, s, mode); });
}

template <class T>
std::vector<double> dispatch_masked(ScalarKernelOp op, std::span<const T> values,
                                    const columnar::ValidityMask& validity, double s, double missing) {
  if (validity.len() != values.size()) QV_PANIC("validity mask covers the values");
  return with_formula(op, s, [&]<class F>() { return run_formula_masked<F>(values, validity, s, missing); });
}

}  // namespace scalar_kernels_local
}  // namespace

ScalarKernelSplit scalar_kernel_split(std::uint64_t n, std::uint64_t workers) {
  using namespace scalar_kernels_local;
  if (n < kSplitFrom || workers < 2) return {};
  const std::uint64_t k = std::min(workers, kMaxPieces);
  return {k, columnar::ceil_div(n, k)};
}

double scalar_kernel_element(ScalarKernelOp op, double v, double s) {
  return scalar_kernels_local::with_formula(op, s, [&]<class F>() { return F::apply(v, s); });
}

std::vector<double> scalar_op_kernel(ScalarKernelOp op, std::span<const double> values, double s) {
  return scalar_kernels_local::dispatch(op, values, s, scalar_kernels_local::Mode::Split);
}
std::vector<double> scalar_op_kernel(ScalarKernelOp op, std::span<const std::int64_t> values, double s) {
  return scalar_kernels_local::dispatch(op, values, s, scalar_kernels_local::Mode::Split);
}
std::vector<double> scalar_op_serial(ScalarKernelOp op, std::span<const double> values, double s) {
  return scalar_kernels_local::dispatch(op, values, s, scalar_kernels_local::Mode::Serial);
}
std::vector<double> scalar_op_serial(ScalarKernelOp op, std::span<const std::int64_t> values, double s) {
  return scalar_kernels_local::dispatch(op, values, s, scalar_kernels_local::Mode::Serial);
}
std::vector<double> scalar_op_masked(ScalarKernelOp op, std::span<const double> values,
                                     const columnar::ValidityMask& validity, double s, double missing_result) {
  return scalar_kernels_local::dispatch_masked(op, values, validity, s, missing_result);
}
std::vector<double> scalar_op_masked(ScalarKernelOp op, std::span<const std::int64_t> values,
                                     const columnar::ValidityMask& validity, double s, double missing_result) {
  return scalar_kernels_local::dispatch_masked(op, values, validity, s, missing_result);
}

}  // namespace qv::frame
