// Per-piece bodies of the column arithmetic.
//
// A spawning operation cuts its rows into contiguous pieces and runs one worker per
// piece (or one for all rows when serial). A worker fills its own output piece,
// element k being row r0 + k of the shared read-only inputs, and takes no lock. Each
// input is checked once per piece: a piece that would read past an input is a broken
// invariant (qv::Panic), as is a zero integer divisor, which callers exclude first.
// Integer arithmetic wraps modulo 2^64.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "columnar/storage/shared_buf.h"
#include "columnar/storage/validity.h"

namespace qv::columnar {

enum class FiniteHint : std::uint8_t;  // column_storage.h

namespace arith_detail {
// Panics unless rows [r0, r0 + m) lie inside an input of `len` rows.
void check_piece(std::uint64_t r0, std::uint64_t m, std::uint64_t len);
}  // namespace arith_detail

// Reads a ValidityMask 64 rows at a time from a first row on, so workers test validity
// by words: rows at or past the mask's length are invalid, rows in a null run are
// invalid, otherwise the row's bit decides (no bits: valid).
class ValidityWordReader {
 public:
  ValidityWordReader(const ValidityMask& mask, std::uint64_t first_row);
  // Validity of the next `count` (1 to 64) rows, bit j for the j-th; higher bits 0.
  std::uint64_t next(std::uint64_t count);

 private:
  const ValidityMask& mask_;
  std::uint64_t row_;
  std::size_t run_ = 0;  // first run that may still cover row_ or later
};

// ---- integer workers ----

// a - b * floor(a / b); (INT64_MIN, -1) gives 0. A zero divisor panics.
void i64_floor_mod_worker(std::span<std::int64_t> out, std::uint64_t r0, std::span<const std::int64_t> a,
                          std::span<const std::int64_t> b);
// floor(a / b); (INT64_MIN, -1) gives INT64_MIN. A zero divisor panics.
void i64_floor_div_worker(std::span<std::int64_t> out, std::uint64_t r0, std::span<const std::int64_t> a,
                          std::span<const std::int64_t> b);

// A positive divisor prepared for division without a hardware divide.
struct InvariantDivisor {
  std::uint32_t kind;        // 0: d = 1, 1: power of two, 2: any other
  std::uint32_t shift;       // log2 d (kind 1); floor(log2(d - 1)) (kind 2)
  std::uint64_t multiplier;  // kind 2: low 64 bits of floor(2^(65 + shift) / d), plus 1
};
// The divider of d; d must be positive.
InvariantDivisor invariant_divisor_for(std::int64_t d);

// floor(x / d) for a positive d through its divider.
void i64_floor_div_by_invariant_worker(std::span<std::int64_t> out, std::uint64_t r0,
                                       std::span<const std::int64_t> x, std::int64_t d,
                                       const InvariantDivisor& divider);

// a raised to |b| by repeated squaring, wrapping; b = 0 gives 1.
void i64_pow_worker(std::span<std::int64_t> out, std::uint64_t r0, std::span<const std::int64_t> a,
                    std::span<const std::int64_t> b);
// -x, wrapping (INT64_MIN stays INT64_MIN).
void i64_negate_worker(std::span<std::int64_t> out, std::uint64_t r0, std::span<const std::int64_t> x);

// f(a, b) on valid rows, 0 on invalid ones; f never sees an invalid row.
template <class F>
void i64_masked_binary_worker(std::span<std::int64_t> out, std::uint64_t r0, std::span<const std::int64_t> a,
                              std::span<const std::int64_t> b, const ValidityMask& mask, F f) {
  const std::uint64_t m = out.size();
  arith_detail::check_piece(r0, m, a.size());
  arith_detail::check_piece(r0, m, b.size());
  const std::int64_t* pa = a.data() + r0;
  const std::int64_t* pb = b.data() + r0;
  ValidityWordReader valid(mask, r0);
  for (std::uint64_t base = 0; base < m; base += 64) {
    const std::uint64_t count = std::min<std::uint64_t>(64, m - base);
    const std::uint64_t bits = valid.next(count);
    if (bits == low_bits_mask(count)) {
      for (std::uint64_t j = base; j < base + count; ++j) out[j] = f(pa[j], pb[j]);
    } else if (bits == 0) {
      std::fill_n(out.begin() + base, count, std::int64_t{0});
    } else {
      for (std::uint64_t j = 0; j < count; ++j)
        out[base + j] = (bits >> j) & 1 ? f(pa[base + j], pb[base + j]) : 0;
    }
  }
}

// ---- workers over any value type, with the element function f ----

// f(x, s): column op scalar.
template <class T, class F>
void scalar_right_worker(std::span<T> out, std::uint64_t r0, std::span<const T> x, T s, F f) {
  arith_detail::check_piece(r0, out.size(), x.size());
  const T* px = x.data() + r0;
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = f(px[k], s);
}

// f(s, x): scalar op column.
template <class T, class F>
void scalar_left_worker(std::span<T> out, std::uint64_t r0, T s, std::span<const T> x, F f) {
  arith_detail::check_piece(r0, out.size(), x.size());
  const T* px = x.data() + r0;
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = f(s, px[k]);
}

// f(a, b): column op column.
template <class T, class F>
void binary_worker(std::span<T> out, std::uint64_t r0, std::span<const T> a, std::span<const T> b, F f) {
  arith_detail::check_piece(r0, out.size(), a.size());
  arith_detail::check_piece(r0, out.size(), b.size());
  const T* pa = a.data() + r0;
  const T* pb = b.data() + r0;
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = f(pa[k], pb[k]);
}

// f(a[k], b[k]) into out[k] for every k of `out`; whether any result is NaN. The flag
// is OR-ed, never branched on, so the loop stays vector code where f allows it.
template <class F>
bool f64_map_into(std::span<double> out, const double* a, const double* b, F f) {
  bool any_nan = false;
  for (std::size_t k = 0; k < out.size(); ++k) {
    const double r = f(a[k], b[k]);
    out[k] = r;
    any_nan |= r != r;
  }
  return any_nan;
}

// ---- float workers ----

// pow(x, e) of the C library.
void f64_pow_scalar_worker(std::span<double> out, std::uint64_t r0, std::span<const double> x, double e);
// rint(x * s) / s with s = pow10_scale(decimals); rint rounds half to even.
void f64_round_worker(std::span<double> out, std::uint64_t r0, std::span<const double> x, std::int32_t decimals);
// 10^decimals by repeated squaring, 1 / 10^|decimals| for negative decimals: +inf from
// 309 on, 0 from -309 down.
double pow10_scale(std::int32_t decimals);
// x with its sign bit flipped (NaN and zeros included).
void f64_negate_worker(std::span<double> out, std::uint64_t r0, std::span<const double> x);

// Kind codes of f64_binary_by_kind_worker.
inline constexpr std::uint8_t kKindAdd = 0, kKindSub = 1, kKindMul = 2, kKindDiv = 3, kKindMod = 4, kKindPow = 5,
                              kKindFloorDiv = 6;
// x op y over the shortest of the three spans (the caller passes the piece's own
// slices); answers whether any result is NaN. Add to div use the named AVX2 kernels
// when the processor has AVX2, a plain loop otherwise; mod and floordiv follow
// Python's float % and //. A kind above 6 panics.
bool f64_binary_by_kind_worker(std::span<double> out, std::span<const double> x, std::span<const double> y,
                               std::uint8_t kind);

// ---- square-root workers ----

// The two-byte flag record of a square-root piece, both starting true.
struct SqrtFlags {
  bool all_non_negative = true;  // every row valid with x >= 0 (for the bitmap-only worker: every bit set)
  bool all_finite = true;        // every result finite
};

// With a mask: an invalid row gives NaN and clears both flags; a valid row gives
// sqrt(x), sets bit k of `out_words` when x >= 0, else clears all_non_negative;
// a non-finite result clears all_finite. `out_words` holds the piece's own words
// (at least ceil(m / 64)) and is written whole.
SqrtFlags sqrt_masked_worker(std::span<double> out, std::span<std::uint64_t> out_words, std::uint64_t r0,
                             std::span<const double> x, const ValidityMask& mask);
SqrtFlags sqrt_masked_worker(std::span<double> out, std::span<std::uint64_t> out_words, std::uint64_t r0,
                             std::span<const std::int64_t> x, const ValidityMask& mask);

// Dense: sqrt(x) everywhere; all_non_negative is computed, all_finite only for an
// Unknown hint (otherwise the hint is passed through).
SqrtFlags sqrt_dense_worker(std::span<double> out, std::uint64_t r0, std::span<const double> x, FiniteHint hint);
SqrtFlags sqrt_dense_worker(std::span<double> out, std::uint64_t r0, std::span<const std::int64_t> x,
                            FiniteHint hint);

// Dense f64 with a validity result: bit k of `out_words` is set when result k is not
// NaN; the flags are (every bit of the piece set, every result finite).
SqrtFlags sqrt_validity_worker(std::span<double> out, std::span<std::uint64_t> out_words, std::uint64_t r0,
                               std::span<const double> x);

// ---- negation helpers ----

std::vector<std::int64_t> i64_negated_values(std::span<const std::int64_t> x);
// Rows [start, end) of x with their sign bits flipped.
std::vector<double> f64_negated_range(std::span<const double> x, std::uint64_t start, std::uint64_t end);
SharedBuf<double> f64_negated_range_shared(std::span<const double> x, std::uint64_t start, std::uint64_t end);
// The negation over scoped workers, one per chunk of `chunk_len` values (non-zero,
// else the panic "chunk size must be non-zero"); a failed worker is "a scoped thread
// panicked", a thread that cannot start "failed to spawn thread".
std::vector<double> f64_negated_chunks(std::span<const double> x, std::uint64_t chunk_len);

}  // namespace qv::columnar
