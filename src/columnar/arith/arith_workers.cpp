#include "columnar/arith/arith_workers.h"

#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <limits>

#include "columnar/arith/arith_elements.h"
#include "columnar/arith/arith_internal.h"
#include "columnar/storage/column_storage.h"
#include "columnar/parallel/fan_out.h"
#include "dot_kernel/cpu_features.h"
#include "dot_kernel/elementwise.h"
#include "dot_kernel/output_buffer.h"
#include "types/error.h"

namespace qv::columnar {

namespace arith_detail {
void check_piece(std::uint64_t r0, std::uint64_t m, std::uint64_t len) {
  if (r0 > len || m > len - r0) [[unlikely]]
    QV_PANIC(fmt::format("arithmetic worker rows {}..{} past an input of {} rows", r0, r0 + m, len));
}
}  // namespace arith_detail

using arith_detail::check_piece;
using arith_detail::kNaN;

namespace {

constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;

inline double flip_sign(double x) { return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) ^ kSignBit); }

void check_words(std::span<std::uint64_t> words, std::uint64_t m) {
  if (words.size() < word_count_for(m)) [[unlikely]]
    QV_PANIC(fmt::format("square-root worker needs {} bitmap words, got {}", word_count_for(m), words.size()));
}

inline std::uint64_t run_end(const NullRun& r) {
  std::uint64_t end;
  return __builtin_add_overflow(r.start, r.length, &end) ? ~std::uint64_t{0} : end;
}

template <class T>
SqrtFlags sqrt_masked(std::span<double> out, std::span<std::uint64_t> out_words, std::uint64_t r0,
                      std::span<const T> x, const ValidityMask& mask) {
  const std::uint64_t m = out.size();
  check_piece(r0, m, x.size());
  check_words(out_words, m);
  const T* px = x.data() + r0;
  SqrtFlags flags;
  ValidityWordReader reader(mask, r0);
  for (std::uint64_t base = 0; base < m; base += 64) {
    const std::uint64_t count = std::min<std::uint64_t>(64, m - base);
    const std::uint64_t valid = reader.next(count);
    std::uint64_t word = 0;
    for (std::uint64_t j = 0; j < count; ++j) {
      if (!((valid >> j) & 1)) {
        out[base + j] = kNaN;
        flags.all_non_negative = false;
        flags.all_finite = false;
        continue;
      }
      const T v = px[base + j];
      const double r = std::sqrt(static_cast<double>(v));
      out[base + j] = r;
      if (!std::isfinite(r)) flags.all_finite = false;
      if (v >= 0)
        word |= std::uint64_t{1} << j;
      else
        flags.all_non_negative = false;
    }
    out_words[base >> 6] = word;
  }
  return flags;
}

template <class T>
SqrtFlags sqrt_dense(std::span<double> out, std::uint64_t r0, std::span<const T> x, FiniteHint hint) {
  check_piece(r0, out.size(), x.size());
  const T* px = x.data() + r0;
  bool non_negative = true, finite = true;
  if (hint == FiniteHint::Unknown) {
    for (std::size_t k = 0; k < out.size(); ++k) {
      const double r = std::sqrt(static_cast<double>(px[k]));
      out[k] = r;
      non_negative &= px[k] >= 0;
      finite &= std::isfinite(r);
    }
  } else {
    for (std::size_t k = 0; k < out.size(); ++k) {
      out[k] = std::sqrt(static_cast<double>(px[k]));
      non_negative &= px[k] >= 0;
    }
    finite = hint == FiniteHint::Finite;
  }
  return {non_negative, finite};
}

}  // namespace

// ---- ValidityWordReader ----

ValidityWordReader::ValidityWordReader(const ValidityMask& mask, std::uint64_t first_row)
    : mask_(mask), row_(first_row) {
  if (mask.has_runs()) {
    const NullRunList& runs = *mask.null_runs();
    run_ = std::partition_point(runs.begin(), runs.end(), [&](const NullRun& r) { return run_end(r) <= first_row; }) -
           runs.begin();
  }
}

std::uint64_t ValidityWordReader::next(std::uint64_t count) {
  const std::uint64_t row = row_;
  row_ += count;
  const std::uint64_t len = mask_.len();
  if (row >= len) return 0;
  const std::uint64_t inside = std::min(count, len - row);
  std::uint64_t bits = low_bits_mask(inside);
  if (mask_.has_runs()) {
    const NullRunList& runs = *mask_.null_runs();
    const std::uint64_t end = row + inside;
    std::size_t i = run_;
    while (i < runs.size() && runs[i].start < end) {
      const std::uint64_t from = std::max(runs[i].start, row), to = std::min(run_end(runs[i]), end);
      if (from < to) bits &= ~(low_bits_mask(to - row) & ~low_bits_mask(from - row));
      if (run_end(runs[i]) > end) break;  // the run goes on into the next rows
      ++i;
    }
    run_ = i;
    return bits;
  }
  const WordVec& words = mask_.words();
  if (words.empty()) return bits;
  const std::uint64_t wi = row >> 6, shift = row & 63;
  QV_CHECK(((row + inside - 1) >> 6) < words.size(), "validity word index in bounds");
  std::uint64_t w = words[wi] >> shift;
  if (shift != 0 && wi + 1 < words.size()) w |= words[wi + 1] << (64 - shift);
  return w & bits;
}

// ---- integer workers ----

void i64_floor_mod_worker(std::span<std::int64_t> out, std::uint64_t r0, std::span<const std::int64_t> a,
                          std::span<const std::int64_t> b) {
  binary_worker(out, r0, a, b, int_mod);
}

void i64_floor_div_worker(std::span<std::int64_t> out, std::uint64_t r0, std::span<const std::int64_t> a,
                          std::span<const std::int64_t> b) {
  binary_worker(out, r0, a, b, int_floordiv);
}

InvariantDivisor invariant_divisor_for(std::int64_t d) {
  if (d <= 0) QV_PANIC(fmt::format("invariant divisor must be positive, got {}", d));
  const auto u = static_cast<std::uint64_t>(d);
  if (u == 1) return {0, 0, 0};
  if (std::has_single_bit(u)) return {1, static_cast<std::uint32_t>(std::countr_zero(u)), 0};
  const auto l = static_cast<std::uint32_t>(63 - std::countl_zero(u - 1));
  const unsigned __int128 m = (static_cast<unsigned __int128>(1) << (65 + l)) / u;
  return {2, l, static_cast<std::uint64_t>(m) + 1};
}

void i64_floor_div_by_invariant_worker(std::span<std::int64_t> out, std::uint64_t r0,
                                       std::span<const std::int64_t> x, std::int64_t d,
                                       const InvariantDivisor& divider) {
  check_piece(r0, out.size(), x.size());
  if (d <= 0) QV_PANIC(fmt::format("invariant divisor must be positive, got {}", d));
  if (divider.kind > 2 || divider.shift > 63) QV_PANIC("invariant divisor has a known kind and shift");
  const std::int64_t* px = x.data() + r0;
  const std::uint32_t s = divider.shift;
  const std::uint64_t mult = divider.multiplier;
  // Negative x: floor(x / d) = -floor((-x - 1 + d) / d), and ~x + d never wraps.
  auto apply = [&](auto quotient) {
    for (std::size_t k = 0; k < out.size(); ++k) {
      const std::int64_t v = px[k];
      const auto uv = static_cast<std::uint64_t>(v);
      out[k] = v >= 0 ? static_cast<std::int64_t>(quotient(uv))
                      : static_cast<std::int64_t>(0 - quotient(~uv + static_cast<std::uint64_t>(d)));
    }
  };
  switch (divider.kind) {
    case 0:
      apply([](std::uint64_t y) { return y; });
      break;
    case 1:
      apply([s](std::uint64_t y) { return y >> s; });
      break;
    default:
      apply([s, mult](std::uint64_t y) {
        const auto h = static_cast<std::uint64_t>((static_cast<unsigned __int128>(y) * mult) >> 64);
        return (h + ((y - h) >> 1)) >> s;
      });
      break;
  }
}

void i64_pow_worker(std::span<std::int64_t> out, std::uint64_t r0, std::span<const std::int64_t> a,
                    std::span<const std::int64_t> b) {
  binary_worker(out, r0, a, b, int_wrapping_pow);
}

void i64_negate_worker(std::span<std::int64_t> out, std::uint64_t r0, std::span<const std::int64_t> x) {
  check_piece(r0, out.size(), x.size());
  const std::int64_t* px = x.data() + r0;
  for (std::size_t k = 0; k < out.size(); ++k)
    out[k] = static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(px[k]));
}

// ---- float workers ----

void f64_pow_scalar_worker(std::span<double> out, std::uint64_t r0, std::span<const double> x, double e) {
  scalar_right_worker(out, r0, x, e, [](double v, double p) { return std::pow(v, p); });
}

double pow10_scale(std::int32_t decimals) {
  double result = 1.0, base = 10.0;
  std::uint32_t e = decimals < 0 ? 0u - static_cast<std::uint32_t>(decimals) : static_cast<std::uint32_t>(decimals);
  while (e != 0) {
    if (e & 1) result *= base;
    e >>= 1;
    if (e != 0) base *= base;
  }
  return decimals < 0 ? 1.0 / result : result;
}

void f64_round_worker(std::span<double> out, std::uint64_t r0, std::span<const double> x, std::int32_t decimals) {
  scalar_right_worker(out, r0, x, pow10_scale(decimals), [](double v, double s) { return std::rint(v * s) / s; });
}

void f64_negate_worker(std::span<double> out, std::uint64_t r0, std::span<const double> x) {
  check_piece(r0, out.size(), x.size());
  const double* px = x.data() + r0;
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = flip_sign(px[k]);
}

bool f64_binary_by_kind_worker(std::span<double> out, std::span<const double> x, std::span<const double> y,
                               std::uint8_t kind) {
  const std::size_t n = std::min({out.size(), x.size(), y.size()});
  out = out.first(n);
  x = x.first(n);
  y = y.first(n);
  if (kind <= kKindDiv && dot::avx2_enabled()) {
    switch (kind) {
      case kKindAdd: return dot::add_f64_into(x, y, out);
      case kKindSub: return dot::sub_f64_into(x, y, out);
      case kKindMul: return dot::mul_f64_into(x, y, out);
      default: return dot::div_f64_into(x, y, out);
    }
  }
  switch (kind) {
    case kKindAdd: return f64_map_into(out, x.data(), y.data(), [](double a, double b) { return a + b; });
    case kKindSub: return f64_map_into(out, x.data(), y.data(), [](double a, double b) { return a - b; });
    case kKindMul: return f64_map_into(out, x.data(), y.data(), [](double a, double b) { return a * b; });
    case kKindDiv: return f64_map_into(out, x.data(), y.data(), [](double a, double b) { return a / b; });
    case kKindMod: return f64_map_into(out, x.data(), y.data(), float_mod);
    case kKindPow: return f64_map_into(out, x.data(), y.data(), [](double a, double b) { return std::pow(a, b); });
    case kKindFloorDiv: return f64_map_into(out, x.data(), y.data(), float_floordiv);
    default: QV_PANIC(fmt::format("float arithmetic kind {} is not one of 0 to 6", kind));
  }
}

// ---- square-root workers ----

SqrtFlags sqrt_masked_worker(std::span<double> out, std::span<std::uint64_t> out_words, std::uint64_t r0,
                             std::span<const double> x, const ValidityMask& mask) {
  return sqrt_masked(out, out_words, r0, x, mask);
}

SqrtFlags sqrt_masked_worker(std::span<double> out, std::span<std::uint64_t> out_words, std::uint64_t r0,
                             std::span<const std::int64_t> x, const ValidityMask& mask) {
  return sqrt_masked(out, out_words, r0, x, mask);
}

SqrtFlags sqrt_dense_worker(std::span<double> out, std::uint64_t r0, std::span<const double> x, FiniteHint hint) {
  return sqrt_dense(out, r0, x, hint);
}

SqrtFlags sqrt_dense_worker(std::span<double> out, std::uint64_t r0, std::span<const std::int64_t> x,
                            FiniteHint hint) {
  return sqrt_dense(out, r0, x, hint);
}

SqrtFlags sqrt_validity_worker(std::span<double> out, std::span<std::uint64_t> out_words, std::uint64_t r0,
                               std::span<const double> x) {
  const std::uint64_t m = out.size();
  check_piece(r0, m, x.size());
  check_words(out_words, m);
  const double* px = x.data() + r0;
  bool all_set = true, finite = true;
  for (std::uint64_t base = 0; base < m; base += 64) {
    const std::uint64_t count = std::min<std::uint64_t>(64, m - base);
    std::uint64_t word = 0;
    for (std::uint64_t j = 0; j < count; ++j) {
      const double r = std::sqrt(px[base + j]);
      out[base + j] = r;
      word |= static_cast<std::uint64_t>(r == r) << j;
      finite &= std::isfinite(r);
    }
    out_words[base >> 6] = word;
    all_set &= word == low_bits_mask(count);
  }
  return {all_set, finite};
}

// ---- negation helpers ----

std::vector<std::int64_t> i64_negated_values(std::span<const std::int64_t> x) {
  std::vector<std::int64_t> out = dot::zeroed_i64_vector(x.size());
  i64_negate_worker(out, 0, x);
  return out;
}

std::vector<double> f64_negated_range(std::span<const double> x, std::uint64_t start, std::uint64_t end) {
  if (start > end) QV_PANIC(fmt::format("negation range starts at {} but ends at {}", start, end));
  check_piece(start, end - start, x.size());
  std::vector<double> out = dot::zeroed_f64_vector(end - start);
  f64_negate_worker(out, start, x);
  return out;
}

SharedBuf<double> f64_negated_range_shared(std::span<const double> x, std::uint64_t start, std::uint64_t end) {
  return share_vec(f64_negated_range(x, start, end));
}

std::vector<double> f64_negated_chunks(std::span<const double> x, std::uint64_t chunk_len) {
  if (chunk_len == 0) QV_PANIC("chunk size must be non-zero");
  std::vector<double> out = dot::zeroed_f64_vector(x.size());
  par_chunks_zip(x, std::span<double>(out), chunk_len,
                 [](std::span<double> piece, std::span<const double> in) { f64_negate_worker(piece, 0, in); });
  return out;
}

}  // namespace qv::columnar
