// Row-level comparison of Scalar values, the sort order of values, and the byte
// passes of the radix sort of (key, payload) pairs.
//
// scalar_compare and scalar_sort_cmp are slow-path helpers: column kernels reach them
// only when no typed fast path applies. Neither scalar_sort_cmp nor the orders built
// on it are strict weak orders (mixed kinds compare equal): sort with the stable
// position sorts of position_sort.h, never with std::sort or an ordered container.
#pragma once

#include <compare>
#include <cstdint>
#include <span>
#include <vector>

#include "types/scalar.h"

namespace qv::columnar {

// The left operand is always the first argument: Lt means a < b.
enum class CompareOp : std::uint8_t { Gt = 0, Lt = 1, Eq = 2, Ne = 3, Ge = 4, Le = 5 };

// The operator with its operands exchanged: a op b == b compare_op_swapped(op) a.
CompareOp compare_op_swapped(CompareOp op);

[[noreturn]] void panic_unknown_compare_op(CompareOp op);

// a op b for two values of one ordered type.
template <class T>
bool compare_values(const T& a, const T& b, CompareOp op) {
  switch (op) {
    case CompareOp::Gt: return a > b;
    case CompareOp::Lt: return a < b;
    case CompareOp::Eq: return a == b;
    case CompareOp::Ne: return a != b;
    case CompareOp::Ge: return a >= b;
    case CompareOp::Le: return a <= b;
  }
  panic_unknown_compare_op(op);
}

// Answers `a op b` under the column comparison rules; throws TypesError when the two
// values cannot be compared under `op` (a missing value, text against a number …).
bool scalar_compare(const types::Scalar& a, const types::Scalar& b, CompareOp op);

// Three-way sort order of two values: missing values (Null, NaN, NaT) come after every
// present value in both directions and equal each other; present values are ordered
// by kind, then reversed when `ascending` is false. Values of kinds that cannot be
// compared are equal. Never throws for lack of an order.
std::weak_ordering scalar_sort_cmp(const types::Scalar& a, const types::Scalar& b, bool ascending);

// One item of the parallel radix sort of 64-bit keys carrying a 64-bit payload.
struct RadixItem {
  std::uint64_t key;
  std::uint64_t payload;
  friend bool operator==(const RadixItem&, const RadixItem&) = default;
};

// Stable counting sort of `src` into `dst` by the byte (key >> shift) & 255; copies
// `src` unchanged when every item has the same byte. `dst` must be as long as `src`.
void radix_pass_by_byte(std::span<const RadixItem> src, std::span<RadixItem> dst, unsigned shift);

// A bucket of the parallel radix sort: the items and a scratch buffer of equal length.
struct RadixBucket {
  std::span<RadixItem> data;
  std::span<RadixItem> scratch;
};

// Worker body: sorts each bucket stably by the low 48 bits of its keys, leaving the
// result in `data`. Touches only the buffers of its own buckets.
void radix_bucket_sort_low48(std::vector<RadixBucket> buckets);

}  // namespace qv::columnar
