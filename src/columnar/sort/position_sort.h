// Stable sorts of row positions by typed or Scalar keys.
//
// Each sort reorders `positions` so that the keys they point at ascend; positions
// whose keys tie keep their input order, so ties resolve by first appearance. The
// key arrays are read-only. A position at or past the key length is a broken
// invariant (a qv::Panic).
#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "types/scalar.h"

namespace qv::columnar {

// By the IEEE total order of the keys: -NaN < -inf < … < -0.0 < +0.0 < … < +inf < +NaN.
void sort_positions_by_f64(std::span<std::uint64_t> positions, std::span<const double> keys);
// By the keys as signed 64-bit integers.
void sort_positions_by_i64(std::span<std::uint64_t> positions, std::span<const std::int64_t> keys);
// By scalar_sort_cmp ascending: missing values last.
void sort_positions_by_scalar(std::span<std::uint64_t> positions, std::span<const types::Scalar> keys);
// Sorts the values themselves by scalar_sort_cmp ascending (the categories of a
// categorical column).
void sort_scalars(std::vector<types::Scalar>& values);

// A non-owning reference to a caller's "position a goes before position b" test.
class PositionLess {
 public:
  template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, PositionLess> &&
             std::is_invocable_r_v<bool, const F&, std::uint64_t, std::uint64_t>)
  PositionLess(const F& less)  // NOLINT: implicit from any callable
      : obj_(&less), call_([](const void* obj, std::uint64_t a, std::uint64_t b) {
          return static_cast<bool>((*static_cast<const F*>(obj))(a, b));
        }) {}

  bool operator()(std::uint64_t a, std::uint64_t b) const { return call_(obj_, a, b); }

 private:
  const void* obj_;
  bool (*call_)(const void*, std::uint64_t, std::uint64_t);
};

// The project's stable merge sort of positions. Safe with orders that are not strict
// weak orders (the Scalar orders): it never reads outside the slice and always ends
// with a permutation of the input. Fewer than 21 positions are insertion-sorted.
void stable_sort_positions(std::span<std::uint64_t> positions, PositionLess less);

}  // namespace qv::columnar
