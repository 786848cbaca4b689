// Named elementwise kernels over plain float64 and int64 spans, named
// <op>_<types>_<shape>.
//
// They know nothing of columns or validity: callers apply masks and cut work into
// chunks. Each kernel takes its AVX2 body when the processor has AVX2 (cpu_features.h)
// and a portable body otherwise; both give the same bits (no fused multiply-add, no
// reordering). None allocates on the `_into` shape, none starts a thread.
//
// Shapes: `_into` writes a caller's array, `_collect` returns a new vector, `_arc` a
// new shared buffer that column storage adopts as it is (SharedBuf in columnar).
// An int64 operand meeting a float64 one is converted by rounding to nearest.
// Booleans are bytes, 0 or 1. Comparisons with a NaN operand are false, except `ne`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace qv::dot {

template <class T>
using ArcBuf = std::shared_ptr<const std::vector<T>>;

struct F64Collected {
  std::vector<double> values;
  bool any_nan = false;  // some result is NaN
};

struct F64MadeNanArc {
  ArcBuf<double> values;
  bool made_nan = false;  // some result is NaN while neither of its operands is
};

// out[i] = a[i] op b[i]; answers whether any result is NaN. Lengths must be equal:
// len(a) != len(b) panics "<name>: a/b length mismatch", len(a) != len(out)
// "<name>: out length mismatch" (each followed by the two lengths), before anything
// is read or written.
bool add_f64_into(std::span<const double> a, std::span<const double> b, std::span<double> out);
bool sub_f64_into(std::span<const double> a, std::span<const double> b, std::span<double> out);
bool mul_f64_into(std::span<const double> a, std::span<const double> b, std::span<double> out);
bool div_f64_into(std::span<const double> a, std::span<const double> b, std::span<double> out);

// out[i] = a[i] op b[i]; answers whether the operation itself made a NaN (a NaN result
// whose operands are both not NaN). Same length checks as the `_into` kernels above.
bool add_f64_made_nan_into(std::span<const double> a, std::span<const double> b, std::span<double> out);
bool sub_f64_made_nan_into(std::span<const double> a, std::span<const double> b, std::span<double> out);
bool mul_f64_made_nan_into(std::span<const double> a, std::span<const double> b, std::span<double> out);
bool div_f64_made_nan_into(std::span<const double> a, std::span<const double> b, std::span<double> out);

// The kernels below with two arrays panic "<name>: a/b length mismatch" on unequal lengths.

// a[i] op b[i] into a new vector.
F64Collected add_f64_collect(std::span<const double> a, std::span<const double> b);
F64Collected sub_f64_collect(std::span<const double> a, std::span<const double> b);
F64Collected mul_f64_collect(std::span<const double> a, std::span<const double> b);
F64Collected div_f64_collect(std::span<const double> a, std::span<const double> b);

// a[i] op b[i] into a new shared buffer, with the made-NaN flag.
F64MadeNanArc add_f64_made_nan_arc(std::span<const double> a, std::span<const double> b);
F64MadeNanArc sub_f64_made_nan_arc(std::span<const double> a, std::span<const double> b);
F64MadeNanArc mul_f64_made_nan_arc(std::span<const double> a, std::span<const double> b);
F64MadeNanArc div_f64_made_nan_arc(std::span<const double> a, std::span<const double> b);

// a[i] * b[i] modulo 2^64.
std::vector<std::int64_t> mul_i64_collect(std::span<const std::int64_t> a, std::span<const std::int64_t> b);

// With c = b[i] as float64: a[i] op c, or c op a[i] when `int_on_left`.
F64Collected add_f64_i64_collect(std::span<const double> a, std::span<const std::int64_t> b, bool int_on_left);
F64Collected sub_f64_i64_collect(std::span<const double> a, std::span<const std::int64_t> b, bool int_on_left);
F64Collected mul_f64_i64_collect(std::span<const double> a, std::span<const std::int64_t> b, bool int_on_left);
F64Collected div_f64_i64_collect(std::span<const double> a, std::span<const std::int64_t> b, bool int_on_left);

// a[i] / b[i], both converted to float64.
F64Collected div_i64_i64_collect(std::span<const std::int64_t> a, std::span<const std::int64_t> b);

// a[i] cmp b[i] into a new shared buffer of booleans.
ArcBuf<std::uint8_t> eq_f64_pairs_arc(std::span<const double> a, std::span<const double> b);
ArcBuf<std::uint8_t> ne_f64_pairs_arc(std::span<const double> a, std::span<const double> b);
ArcBuf<std::uint8_t> lt_f64_pairs_arc(std::span<const double> a, std::span<const double> b);
ArcBuf<std::uint8_t> le_f64_pairs_arc(std::span<const double> a, std::span<const double> b);
ArcBuf<std::uint8_t> gt_f64_pairs_arc(std::span<const double> a, std::span<const double> b);
ArcBuf<std::uint8_t> ge_f64_pairs_arc(std::span<const double> a, std::span<const double> b);

// a[i] cmp (b[i] as float64) into a new vector of booleans.
std::vector<std::uint8_t> eq_f64_i64_collect(std::span<const double> a, std::span<const std::int64_t> b);
std::vector<std::uint8_t> ne_f64_i64_collect(std::span<const double> a, std::span<const std::int64_t> b);
std::vector<std::uint8_t> lt_f64_i64_collect(std::span<const double> a, std::span<const std::int64_t> b);
std::vector<std::uint8_t> le_f64_i64_collect(std::span<const double> a, std::span<const std::int64_t> b);
std::vector<std::uint8_t> gt_f64_i64_collect(std::span<const double> a, std::span<const std::int64_t> b);
std::vector<std::uint8_t> ge_f64_i64_collect(std::span<const double> a, std::span<const std::int64_t> b);

// a[i] cmp x into a new shared buffer of booleans; no length to check.
ArcBuf<std::uint8_t> eq_f64_scalar_arc(std::span<const double> a, double x);
ArcBuf<std::uint8_t> ne_f64_scalar_arc(std::span<const double> a, double x);
ArcBuf<std::uint8_t> lt_f64_scalar_arc(std::span<const double> a, double x);
ArcBuf<std::uint8_t> le_f64_scalar_arc(std::span<const double> a, double x);
ArcBuf<std::uint8_t> gt_f64_scalar_arc(std::span<const double> a, double x);
ArcBuf<std::uint8_t> ge_f64_scalar_arc(std::span<const double> a, double x);

// out[i] = a[i] cmp x; len(out) != len(a) panics "<name>: out length mismatch".
void eq_f64_scalar_into(std::span<const double> a, double x, std::span<std::uint8_t> out);
void ne_f64_scalar_into(std::span<const double> a, double x, std::span<std::uint8_t> out);
void lt_f64_scalar_into(std::span<const double> a, double x, std::span<std::uint8_t> out);
void le_f64_scalar_into(std::span<const double> a, double x, std::span<std::uint8_t> out);
void gt_f64_scalar_into(std::span<const double> a, double x, std::span<std::uint8_t> out);
void ge_f64_scalar_into(std::span<const double> a, double x, std::span<std::uint8_t> out);
void eq_i64_scalar_into(std::span<const std::int64_t> a, std::int64_t x, std::span<std::uint8_t> out);
void ne_i64_scalar_into(std::span<const std::int64_t> a, std::int64_t x, std::span<std::uint8_t> out);
void lt_i64_scalar_into(std::span<const std::int64_t> a, std::int64_t x, std::span<std::uint8_t> out);
void le_i64_scalar_into(std::span<const std::int64_t> a, std::int64_t x, std::span<std::uint8_t> out);
void gt_i64_scalar_into(std::span<const std::int64_t> a, std::int64_t x, std::span<std::uint8_t> out);
void ge_i64_scalar_into(std::span<const std::int64_t> a, std::int64_t x, std::span<std::uint8_t> out);

// Truncates every value toward zero and wraps it to a width:
// ((trunc(x) AND mask) XOR sign_bit) - sign_bit in wrapping 64-bit arithmetic.
// mask all ones with sign_bit 0 is a plain cast to int64; mask 2^w - 1 with sign_bit
// 2^(w-1) wraps to a signed width w, with sign_bit 0 to an unsigned one. None when any
// value is NaN or has a magnitude of 2^51 or more (the caller then converts value by
// value); an empty input gives an empty vector.
std::optional<std::vector<std::int64_t>> trunc_f64_to_int_collect(std::span<const double> a, std::uint64_t mask,
                                                                  std::uint64_t sign_bit);

}  // namespace qv::dot
