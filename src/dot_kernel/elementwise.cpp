#include "dot_kernel/elementwise.h"

#include <fmt/format.h>

#include <string_view>

#include "dot_kernel/cpu_features.h"
#include "dot_kernel/elementwise_impl.h"
#include "types/error.h"

namespace qv::dot {

namespace {

[[noreturn]] void panic_length(std::string_view kernel, std::string_view what, std::size_t left, std::size_t right) {
  QV_PANIC(fmt::format("{}: {} length mismatch (left: {}, right: {})", kernel, what, left, right));
}

void check_into_lengths(std::string_view kernel, std::span<const double> a, std::span<const double> b,
                        std::span<double> out) {
  if (a.size() != b.size()) panic_length(kernel, "a/b", a.size(), b.size());
  if (a.size() != out.size()) panic_length(kernel, "out", a.size(), out.size());
}

// The portable body: the same operation per position as the AVX2 lanes, so the same
// bits; the NaN flag never exits the loop early.
template <class Op>
bool binary_into_portable(const double* a, const double* b, double* out, std::uint64_t n, Op op) {
  bool any_nan = false;
  for (std::uint64_t i = 0; i < n; ++i) {
    const double r = op(a[i], b[i]);
    out[i] = r;
    any_nan |= r != r;
  }
  return any_nan;
}

using Avx2Body = bool (*)(const double*, const double*, double*, std::uint64_t);

template <class Op>
bool binary_into(std::string_view kernel, Avx2Body avx2_body, Op op, std::span<const double> a,
                 std::span<const double> b, std::span<double> out) {
  check_into_lengths(kernel, a, b, out);
  if (avx2_enabled()) return avx2_body(a.data(), b.data(), out.data(), a.size());
  return binary_into_portable(a.data(), b.data(), out.data(), a.size(), op);
}

}  // namespace

bool add_f64_into(std::span<const double> a, std::span<const double> b, std::span<double> out) {
  return binary_into("add_f64_into", avx2::add_f64, [](double x, double y) { return x + y; }, a, b, out);
}

bool sub_f64_into(std::span<const double> a, std::span<const double> b, std::span<double> out) {
  return binary_into("sub_f64_into", avx2::sub_f64, [](double x, double y) { return x - y; }, a, b, out);
}

bool mul_f64_into(std::span<const double> a, std::span<const double> b, std::span<double> out) {
  return binary_into("mul_f64_into", avx2::mul_f64, [](double x, double y) { return x * y; }, a, b, out);
}

bool div_f64_into(std::span<const double> a, std::span<const double> b, std::span<double> out) {
  return binary_into("div_f64_into", avx2::div_f64, [](double x, double y) { return x / y; }, a, b, out);
}

std::optional<std::vector<std::int64_t>> trunc_f64_to_int_collect(std::span<const double> a, std::uint64_t mask,
                                                                  std::uint64_t sign_bit) {
  std::vector<std::int64_t> out(a.size());
  bool ok;
  if (avx2_enabled()) {
    ok = avx2::trunc_f64_to_int(a.data(), out.data(), a.size(), mask, sign_bit);
  } else {
    bool refused = false;
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = detail::trunc_wrap_one(a[i], mask, sign_bit, refused);
    ok = !refused;
  }
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace qv::dot
