// Per-column kernels of isin, between and float duplicate marks.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/validity.h"
#include "index/uniqueness.h"
#include "types/scalar.h"

namespace qv::frame {

using columnar::Column;

struct NeedleSet;

// One flag byte per integer from `min`; set when the integer is wanted.
struct DenseInt64Needles {
  std::int64_t min = 0;
  std::vector<std::uint8_t> flags;
  bool contains(std::int64_t v) const {
    // Unsigned offset: values below min wrap to a large offset and fall outside.
    const std::uint64_t offset = static_cast<std::uint64_t>(v) - static_cast<std::uint64_t>(min);
    return offset < flags.size() && flags[offset] != 0;
  }
};

inline constexpr std::uint64_t kDenseNeedleSpanMax = 16'777'216;

// A dense table when every needle is an Int64 and they span at most 16,777,216 integers.
std::optional<DenseInt64Needles> dense_int64_needles(std::span<const types::Scalar> needles);

// A Bool column, every row valid: whether each row's value is a member of the set. The
// row kernel is chosen by the column's storage and the needles; all answer alike.
Column column_isin(const Column& column, const NeedleSet& set, const DenseInt64Needles* dense);

// Text only: Utf8, no missing row, no non-text value.
bool column_is_all_text(const Column& column);

// One byte per row, 1 for a repeated value under `keep`; masked and NaN rows form one
// missing group, -0.0 equals 0.0.
std::vector<std::uint8_t> f64_duplicated_marks(std::span<const double> values, std::uint64_t n,
                                               const columnar::ValidityMask& validity, index::DuplicateKeep keep);

enum class BetweenOrder : std::uint8_t { Less, Equal, Greater };

// The value against one bound of between. Two Int64 compare exactly; other numbers
// (Bool, Int64, Float64) as floats, a NaN on either side ordering the value as less.
BetweenOrder between_compare(const types::Scalar& value, const types::Scalar& bound);

}  // namespace qv::frame
