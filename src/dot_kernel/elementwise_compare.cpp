// The comparison kernels: length checks, then the AVX2 body or its portable twin.
#include <fmt/format.h>

#include <string_view>

#include "dot_kernel/cpu_features.h"
#include "dot_kernel/elementwise.h"
#include "dot_kernel/elementwise_impl.h"
#include "types/error.h"

namespace qv::dot {

namespace {

using detail::Cmp;

void check_lengths(std::string_view kernel, std::string_view what, std::size_t left, std::size_t right) {
  if (left != right) [[unlikely]]
    QV_PANIC(fmt::format("{}: {} length mismatch (left: {}, right: {})", kernel, what, left, right));
}

ArcBuf<std::uint8_t> pairs_arc(std::string_view kernel, Cmp op, std::span<const double> a, std::span<const double> b) {
  check_lengths(kernel, "a/b", a.size(), b.size());
  auto buf = std::make_shared<std::vector<std::uint8_t>>(a.size());
  std::uint8_t* out = buf->data();
  if (avx2_enabled()) {
    avx2::cmp_f64_pairs(op, a.data(), b.data(), out, a.size());
  } else {
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = detail::cmp_one(op, a[i], b[i]);
  }
  return buf;
}

void f64_scalar_fill(Cmp op, std::span<const double> a, double x, std::uint8_t* out) {
  if (avx2_enabled()) {
    avx2::cmp_f64_scalar(op, a.data(), x, out, a.size());
  } else {
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = detail::cmp_one(op, a[i], x);
  }
}

ArcBuf<std::uint8_t> f64_scalar_arc(Cmp op, std::span<const double> a, double x) {
  auto buf = std::make_shared<std::vector<std::uint8_t>>(a.size());
  f64_scalar_fill(op, a, x, buf->data());
  return buf;
}

void f64_scalar_into(std::string_view kernel, Cmp op, std::span<const double> a, double x,
                     std::span<std::uint8_t> out) {
  check_lengths(kernel, "out", a.size(), out.size());
  f64_scalar_fill(op, a, x, out.data());
}

void i64_scalar_into(std::string_view kernel, Cmp op, std::span<const std::int64_t> a, std::int64_t x,
                     std::span<std::uint8_t> out) {
  check_lengths(kernel, "out", a.size(), out.size());
  if (avx2_enabled()) {
    avx2::cmp_i64_scalar(op, a.data(), x, out.data(), a.size());
  } else {
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = detail::cmp_one(op, a[i], x);
  }
}

std::vector<std::uint8_t> compare_f64_i64_collect(std::string_view kernel, Cmp op, std::span<const double> a,
                                                  std::span<const std::int64_t> b) {
  check_lengths(kernel, "a/b", a.size(), b.size());
  std::vector<std::uint8_t> out(a.size());
  if (avx2_enabled()) {
    avx2::cmp_f64_i64(op, a.data(), b.data(), out.data(), a.size());
  } else {
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = detail::cmp_one(op, a[i], static_cast<double>(b[i]));
  }
  return out;
}

}  // namespace

#define QV_CMP_KERNELS(name, op)                                                                           \
  ArcBuf<std::uint8_t> name##_f64_pairs_arc(std::span<const double> a, std::span<const double> b) {        \
    return pairs_arc(#name "_f64_pairs_arc", op, a, b);                                                    \
  }                                                                                                        \
  ArcBuf<std::uint8_t> name##_f64_scalar_arc(std::span<const double> a, double x) {                        \
    return f64_scalar_arc(op, a, x);                                                                       \
  }                                                                                                        \
  void name##_f64_scalar_into(std::span<const double> a, double x, std::span<std::uint8_t> out) {          \
    f64_scalar_into(#name "_f64_scalar_into", op, a, x, out);                                              \
  }                                                                                                        \
  void name##_i64_scalar_into(std::span<const std::int64_t> a, std::int64_t x, std::span<std::uint8_t> out) { \
    i64_scalar_into(#name "_i64_scalar_into", op, a, x, out);                                              \
  }                                                                                                        \
  std::vector<std::uint8_t> name##_f64_i64_collect(std::span<const double> a, std::span<const std::int64_t> b) { \
    return compare_f64_i64_collect(#name "_f64_i64_collect", op, a, b);                                    \
  }

QV_CMP_KERNELS(eq, Cmp::Eq)
QV_CMP_KERNELS(ne, Cmp::Ne)
QV_CMP_KERNELS(lt, Cmp::Lt)
QV_CMP_KERNELS(le, Cmp::Le)
QV_CMP_KERNELS(gt, Cmp::Gt)
QV_CMP_KERNELS(ge, Cmp::Ge)

#undef QV_CMP_KERNELS

}  // namespace qv::dot
