#include "columnar/sort/position_sort.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <utility>

#include "columnar/compare/scalar_compare.h"
#include "types/error.h"

namespace qv::columnar {

using types::Scalar;

namespace {

// Inputs below this length are insertion-sorted whole; longer ones are cut into
// insertion-sorted runs of kRunLen and merged.
constexpr std::size_t kInsertionLimit = 21;
constexpr std::size_t kRunLen = 16;

// Moves each element left past the elements it goes before; equal ones stay put.
template <class T, class Less>
void insertion_sort(T* v, std::size_t n, const Less& less) {
  for (std::size_t i = 1; i < n; ++i) {
    T x = std::move(v[i]);
    std::size_t j = i;
    for (; j > 0 && less(x, v[j - 1]); --j) v[j] = std::move(v[j - 1]);
    v[j] = std::move(x);
  }
}

// Stable merge of [lo, mid) and [mid, hi): the right side goes first only when it is
// strictly before the left side.
template <class T, class Less>
void merge_runs(const T* lo, const T* mid, const T* hi, T* out, const Less& less) {
  if (mid == hi || mid == lo || !less(*mid, *(mid - 1))) {
    std::copy(lo, hi, out);
    return;
  }
  const T* a = lo;
  const T* b = mid;
  while (a != mid && b != hi) *out++ = less(*b, *a) ? *b++ : *a++;
  out = std::copy(a, mid, out);
  std::copy(b, hi, out);
}

// Bottom-up merge sort. It only ever moves elements between the slice and one
// buffer, so an inconsistent order cannot make it read out of bounds or lose items.
template <class T, class Less>
void stable_merge_sort(std::span<T> v, const Less& less) {
  const std::size_t n = v.size();
  if (n < 2) return;
  if (n < kInsertionLimit) {
    insertion_sort(v.data(), n, less);
    return;
  }
  for (std::size_t lo = 0; lo < n; lo += kRunLen) insertion_sort(v.data() + lo, std::min(kRunLen, n - lo), less);
  std::vector<T> buffer(n);
  T* src = v.data();
  T* dst = buffer.data();
  for (std::size_t width = kRunLen; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, n);
      const std::size_t hi = std::min(lo + 2 * width, n);
      merge_runs(src + lo, src + mid, src + hi, dst + lo, less);
    }
    std::swap(src, dst);
  }
  if (src != v.data()) std::copy(src, src + n, v.data());
}

void check_positions(std::span<const std::uint64_t> positions, std::size_t key_len) {
  for (const std::uint64_t p : positions) {
    if (p >= key_len) [[unlikely]]
      QV_PANIC(fmt::format("index out of bounds: the len is {} but the index is {}", key_len, p));
  }
}

struct KeyedPosition {
  std::int64_t key;
  std::uint64_t pos;
};

// Sorts (key, position) pairs by key; the pairs keep the keys next to each other so
// the sort does not chase positions into the key array.
template <class Key, class ToKey>
void sort_positions_by_keys(std::span<std::uint64_t> positions, std::span<const Key> keys, ToKey to_key) {
  if (positions.size() < 2) return;
  check_positions(positions, keys.size());
  std::vector<KeyedPosition> pairs(positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i) pairs[i] = {to_key(keys[positions[i]]), positions[i]};
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const KeyedPosition& a, const KeyedPosition& b) { return a.key < b.key; });
  for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = pairs[i].pos;
}

// The IEEE total order as a signed integer: flip every bit but the sign of a negative.
std::int64_t f64_total_order_key(double x) {
  const auto bits = std::bit_cast<std::int64_t>(x);
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

}  // namespace

void sort_positions_by_f64(std::span<std::uint64_t> positions, std::span<const double> keys) {
  sort_positions_by_keys(positions, keys, f64_total_order_key);
}

void sort_positions_by_i64(std::span<std::uint64_t> positions, std::span<const std::int64_t> keys) {
  sort_positions_by_keys(positions, keys, [](std::int64_t v) { return v; });
}

void sort_positions_by_scalar(std::span<std::uint64_t> positions, std::span<const Scalar> keys) {
  if (positions.size() < 2) return;
  check_positions(positions, keys.size());
  const Scalar* k = keys.data();
  stable_merge_sort(positions, [k](std::uint64_t a, std::uint64_t b) { return scalar_sort_cmp(k[a], k[b], true) < 0; });
}

void sort_scalars(std::vector<Scalar>& values) {
  const std::size_t n = values.size();
  if (n < 2) return;
  std::vector<std::uint64_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  sort_positions_by_scalar(order, values);
  std::vector<Scalar> sorted;
  sorted.reserve(n);
  for (const std::uint64_t p : order) sorted.push_back(std::move(values[p]));
  values = std::move(sorted);
}

void stable_sort_positions(std::span<std::uint64_t> positions, PositionLess less) {
  stable_merge_sort(positions, less);
}

}  // namespace qv::columnar
