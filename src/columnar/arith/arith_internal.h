// Small helpers shared by the arithmetic files; nothing outside this folder includes it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>

#include "columnar/arith/arith_elements.h"
#include "columnar/arith/arith_workers.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/validity.h"
#include "types/scalar.h"
#include "types/types_error.h"

namespace qv::columnar::arith_detail {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// add, sub, mul and div: the operators with one-instruction kernels.
inline bool is_cheap(ArithOp op) { return op <= ArithOp::div; }

// Scans every value without branching, so the loop vectorises.
inline bool any_nan(std::span<const double> v) {
  bool found = false;
  for (const double x : v) found |= x != x;
  return found;
}

// The float buffer whose missing rows are exactly its NaN rows, one value per row
// (the storage alone decides, whatever the dtype).
inline bool nan_coded(const Column& column) {
  const auto* b = column.storage().get_if<F64Buffer>();
  return b && b->nan_free == 1 && b->data && b->data->size() == column.validity().len();
}

// The NaN-coded float buffer of a Float64 column whose buffer is as long as its mask.
inline const F64Buffer* nan_coded_buffer(const Column& column) {
  if (!column.dtype().is(types::DTypeKind::Float64)) return nullptr;
  const auto* b = column.storage().get_if<F64Buffer>();
  if (!b || b->nan_free != 1 || !b->data || b->data->size() != column.validity().len()) return nullptr;
  return b;
}

// 0.0 at every row that `mask` marks missing (rows past its length included).
inline void zero_missing_rows(std::span<double> values, const ValidityMask& mask) {
  const std::uint64_t n = values.size();
  ValidityWordReader reader(mask, 0);
  for (std::uint64_t base = 0; base < n; base += 64) {
    const std::uint64_t count = std::min<std::uint64_t>(64, n - base);
    std::uint64_t missing = ~reader.next(count) & low_bits_mask(count);
    while (missing != 0) {
      values[base + static_cast<std::uint64_t>(__builtin_ctzll(missing))] = 0.0;
      missing &= missing - 1;
    }
  }
}

[[noreturn]] inline void fail_non_numeric(const types::Scalar& value, const Column& column) {
  throw types::TypesError::non_numeric_value(types::scalar_debug(value), column.dtype());
}

}  // namespace qv::columnar::arith_detail
