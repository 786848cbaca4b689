// Named elementwise kernels over plain float64 spans.
//
// They know nothing of columns or validity: callers apply masks and cut work into
// chunks. Each kernel takes its AVX2 body when the processor has AVX2 (cpu_features.h)
// and a portable body otherwise; both give the same bits (no fused multiply-add, no
// reordering). None allocates on the `_into` shape, none starts a thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qv::dot {

// out[i] = a[i] op b[i]; answers whether any result is NaN. Lengths must be equal:
// len(a) != len(b) panics "<name>: a/b length mismatch", len(a) != len(out)
// "<name>: out length mismatch" (each followed by the two lengths), before anything
// is read or written.
bool add_f64_into(std::span<const double> a, std::span<const double> b, std::span<double> out);
bool sub_f64_into(std::span<const double> a, std::span<const double> b, std::span<double> out);
bool mul_f64_into(std::span<const double> a, std::span<const double> b, std::span<double> out);
bool div_f64_into(std::span<const double> a, std::span<const double> b, std::span<double> out);

// Truncates every value toward zero and wraps it to a width:
// ((trunc(x) AND mask) XOR sign_bit) - sign_bit in wrapping 64-bit arithmetic.
// mask all ones with sign_bit 0 is a plain cast to int64; mask 2^w - 1 with sign_bit
// 2^(w-1) wraps to a signed width w, with sign_bit 0 to an unsigned one. None when any
// value is NaN or has a magnitude of 2^51 or more (the caller then converts value by
// value); an empty input gives an empty vector.
std::optional<std::vector<std::int64_t>> trunc_f64_to_int_collect(std::span<const double> a, std::uint64_t mask,
                                                                  std::uint64_t sign_bit);

}  // namespace qv::dot
