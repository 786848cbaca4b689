// Column-with-scalar kernels: one float64 result per value of a typed run, combined
// with one float64 scalar.
//
// Every operation is the same routine over a different element formula, so serial,
// split and masked runs compute bit-identical results. Integers are converted to the
// nearest double first. Each step rounds on its own (no fused multiply-add): mod is
// v - floor(v / s) * s, divided, floored, multiplied and subtracted in that order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "columnar/storage/validity.h"

namespace qv::frame {

// Column on the left: add .. pow; scalar on the left: rsub .. rpow.
enum class ScalarKernelOp : std::uint8_t {
  add,
  sub,
  mul,
  truediv,
  floordiv,
  mod,
  pow,
  rsub,
  rtruediv,
  rfloordiv,
  rmod,
  rpow,
};

// The split of a run of n values over w workers: serial below 200,000 values or below 2
// workers, else k = min(w, 8) pieces of ceil(n / k) values (the last one shorter).
// Fixed constants: the QV_ELEMENTWISE_* settings do not apply here.
struct ScalarKernelSplit {
  std::uint64_t pieces = 0;  // 0: serial
  std::uint64_t chunk = 0;
  bool parallel() const { return pieces >= 2; }
};
ScalarKernelSplit scalar_kernel_split(std::uint64_t n, std::uint64_t workers);

// One element: v op s (or s op v for the reflected operations). pow with s = 2, 0.5 or
// -1 squares, takes the square root or the reciprocal; rpow is plain C pow.
double scalar_kernel_element(ScalarKernelOp op, double v, double s);

// The kernel: split over worker_pool_size() workers as scalar_kernel_split says.
std::vector<double> scalar_op_kernel(ScalarKernelOp op, std::span<const double> values, double s);
std::vector<double> scalar_op_kernel(ScalarKernelOp op, std::span<const std::int64_t> values, double s);

// The same formula in one loop on the calling thread.
std::vector<double> scalar_op_serial(ScalarKernelOp op, std::span<const double> values, double s);
std::vector<double> scalar_op_serial(ScalarKernelOp op, std::span<const std::int64_t> values, double s);

// On the calling thread, over values beside a validity mask: a valid row gets the
// formula, a missing one `missing_result`.
std::vector<double> scalar_op_masked(ScalarKernelOp op, std::span<const double> values,
                                     const columnar::ValidityMask& validity, double s, double missing_result);
std::vector<double> scalar_op_masked(ScalarKernelOp op, std::span<const std::int64_t> values,
                                     const columnar::ValidityMask& validity, double s, double missing_result);

}  // namespace qv::frame
