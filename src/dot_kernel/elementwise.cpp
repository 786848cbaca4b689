#include "dot_kernel/elementwise.h"

#include <fmt/format.h>

#include <string_view>

#include "dot_kernel/cpu_features.h"
#include "dot_kernel/elementwise_impl.h"
#include "dot_kernel/output_buffer.h"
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

void check_pair_lengths(std::string_view kernel, std::size_t a, std::size_t b) {
  if (a != b) panic_length(kernel, "a/b", a, b);
}

using detail::Arith;

bool made_nan_into(std::string_view kernel, Arith op, std::span<const double> a, std::span<const double> b,
                   std::span<double> out) {
  check_into_lengths(kernel, a, b, out);
  if (avx2_enabled()) return avx2::made_nan_into(op, a.data(), b.data(), out.data(), a.size());
  bool made = false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double r = detail::arith_one(op, a[i], b[i]);
    out[i] = r;
    made |= (r != r) & (a[i] == a[i]) & (b[i] == b[i]);
  }
  return made;
}

F64Collected collect(std::string_view kernel, Arith op, std::span<const double> a, std::span<const double> b) {
  check_pair_lengths(kernel, a.size(), b.size());
  F64Collected r;
  r.values = zeroed_f64_vector(a.size());
  if (avx2_enabled()) {
    r.any_nan = avx2::collect_f64(op, a.data(), b.data(), r.values.data(), a.size());
  } else {
    for (std::size_t i = 0; i < a.size(); ++i) {
      const double v = detail::arith_one(op, a[i], b[i]);
      r.values[i] = v;
      r.any_nan |= v != v;
    }
  }
  return r;
}

// One position at a time on every path: the shared buffer is written in place.
F64MadeNanArc made_nan_arc(std::string_view kernel, Arith op, std::span<const double> a, std::span<const double> b) {
  check_pair_lengths(kernel, a.size(), b.size());
  auto buf = std::make_shared<std::vector<double>>(zeroed_f64_vector(a.size()));
  std::uint64_t made = 0;
  double* out = buf->data();
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double r = detail::arith_one(op, a[i], b[i]);
    out[i] = r;
    made += (r != r) & (a[i] == a[i]) & (b[i] == b[i]);
  }
  return F64MadeNanArc{std::move(buf), made > 0};
}

F64Collected f64_i64_collect(std::string_view kernel, Arith op, std::span<const double> a,
                             std::span<const std::int64_t> b, bool int_on_left) {
  check_pair_lengths(kernel, a.size(), b.size());
  F64Collected r;
  r.values = zeroed_f64_vector(a.size());
  if (avx2_enabled()) {
    r.any_nan = avx2::f64_i64(op, a.data(), b.data(), r.values.data(), a.size(), int_on_left);
  } else {
    for (std::size_t i = 0; i < a.size(); ++i) {
      const double c = static_cast<double>(b[i]);
      const double v = int_on_left ? detail::arith_one(op, c, a[i]) : detail::arith_one(op, a[i], c);
      r.values[i] = v;
      r.any_nan |= v != v;
    }
  }
  return r;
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

bool add_f64_made_nan_into(std::span<const double> a, std::span<const double> b, std::span<double> out) {
  return made_nan_into("add_f64_made_nan_into", Arith::Add, a, b, out);
}
bool sub_f64_made_nan_into(std::span<const double> a, std::span<const double> b, std::span<double> out) {
  return made_nan_into("sub_f64_made_nan_into", Arith::Sub, a, b, out);
}
bool mul_f64_made_nan_into(std::span<const double> a, std::span<const double> b, std::span<double> out) {
  return made_nan_into("mul_f64_made_nan_into", Arith::Mul, a, b, out);
}
bool div_f64_made_nan_into(std::span<const double> a, std::span<const double> b, std::span<double> out) {
  return made_nan_into("div_f64_made_nan_into", Arith::Div, a, b, out);
}

F64Collected add_f64_collect(std::span<const double> a, std::span<const double> b) {
  return collect("add_f64_collect", Arith::Add, a, b);
}
F64Collected sub_f64_collect(std::span<const double> a, std::span<const double> b) {
  return collect("sub_f64_collect", Arith::Sub, a, b);
}
F64Collected mul_f64_collect(std::span<const double> a, std::span<const double> b) {
  return collect("mul_f64_collect", Arith::Mul, a, b);
}
F64Collected div_f64_collect(std::span<const double> a, std::span<const double> b) {
  return collect("div_f64_collect", Arith::Div, a, b);
}

F64MadeNanArc add_f64_made_nan_arc(std::span<const double> a, std::span<const double> b) {
  return made_nan_arc("add_f64_made_nan_arc", Arith::Add, a, b);
}
F64MadeNanArc sub_f64_made_nan_arc(std::span<const double> a, std::span<const double> b) {
  return made_nan_arc("sub_f64_made_nan_arc", Arith::Sub, a, b);
}
F64MadeNanArc mul_f64_made_nan_arc(std::span<const double> a, std::span<const double> b) {
  return made_nan_arc("mul_f64_made_nan_arc", Arith::Mul, a, b);
}
F64MadeNanArc div_f64_made_nan_arc(std::span<const double> a, std::span<const double> b) {
  return made_nan_arc("div_f64_made_nan_arc", Arith::Div, a, b);
}

std::vector<std::int64_t> mul_i64_collect(std::span<const std::int64_t> a, std::span<const std::int64_t> b) {
  check_pair_lengths("mul_i64_collect", a.size(), b.size());
  std::vector<std::int64_t> out = zeroed_i64_vector(a.size());
  if (avx2_enabled()) {
    avx2::mul_i64(a.data(), b.data(), out.data(), a.size());
  } else {
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = static_cast<std::int64_t>(detail::wrapping_mul(a[i], b[i]));
  }
  return out;
}

F64Collected add_f64_i64_collect(std::span<const double> a, std::span<const std::int64_t> b, bool int_on_left) {
  return f64_i64_collect("add_f64_i64_collect", Arith::Add, a, b, int_on_left);
}
F64Collected sub_f64_i64_collect(std::span<const double> a, std::span<const std::int64_t> b, bool int_on_left) {
  return f64_i64_collect("sub_f64_i64_collect", Arith::Sub, a, b, int_on_left);
}
F64Collected mul_f64_i64_collect(std::span<const double> a, std::span<const std::int64_t> b, bool int_on_left) {
  return f64_i64_collect("mul_f64_i64_collect", Arith::Mul, a, b, int_on_left);
}
F64Collected div_f64_i64_collect(std::span<const double> a, std::span<const std::int64_t> b, bool int_on_left) {
  return f64_i64_collect("div_f64_i64_collect", Arith::Div, a, b, int_on_left);
}

// A plain element loop on every path.
F64Collected div_i64_i64_collect(std::span<const std::int64_t> a, std::span<const std::int64_t> b) {
  check_pair_lengths("div_i64_i64_collect", a.size(), b.size());
  F64Collected r;
  r.values = zeroed_f64_vector(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double v = static_cast<double>(a[i]) / static_cast<double>(b[i]);
    r.values[i] = v;
    r.any_nan |= v != v;
  }
  return r;
}

std::optional<std::vector<std::int64_t>> trunc_f64_to_int_collect(std::span<const double> a, std::uint64_t mask,
                                                                  std::uint64_t sign_bit) {
  std::vector<std::int64_t> out = zeroed_i64_vector(a.size());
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
