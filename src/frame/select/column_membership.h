// Per-column kernels of isin, between and float duplicate marks.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/validity.h"
#include "index/uniqueness.h"
#include "types/scalar.h"

namespace qv::frame {

// The wanted values of isin. Members match by their canonical key (-0.0 is 0.0); any
// missing value (null, NaN, NaT) matches any missing member.
class IsinValueSet {
 public:
  explicit IsinValueSet(std::vector<types::Scalar> members);

  bool contains(const types::Scalar& value) const;
  // Present Float64 members, -0.0 as 0.0, ascending and without repeats.
  std::span<const double> float_members() const { return floats_; }
  // True when some member is neither a present float nor missing.
  bool has_other_kinds() const { return has_other_kinds_; }

 private:
  std::vector<types::Scalar> members_;  // owns what the keys borrow
  std::unordered_set<types::ScalarKey, types::ScalarKeyHash> keys_;
  std::vector<double> floats_;
  bool has_missing_ = false;
  bool has_other_kinds_ = false;
};

bool isin_value_set_contains(const IsinValueSet& set, const types::Scalar& value);

// One flag byte per integer from `min`; set when the integer is wanted.
struct DenseMembershipTable {
  std::int64_t min = 0;
  std::vector<std::uint8_t> flags;
  bool contains(std::int64_t v) const {
    // Unsigned offset: values below min wrap to a large offset and fall outside.
    const std::uint64_t offset = static_cast<std::uint64_t>(v) - static_cast<std::uint64_t>(min);
    return offset < flags.size() && flags[offset] != 0;
  }
};

inline constexpr std::uint64_t kDenseMembershipMax = 16'777'216;

// A dense table when every wanted value is an Int64 and they span at most 16,777,216 integers.
std::optional<DenseMembershipTable> int64_membership_table(std::span<const types::Scalar> values);

// A Bool column, every row valid: whether each row's value is in the set.
Column column_isin_mask(const IsinValueSet& set, const Column& column, const DenseMembershipTable* table);

// Text only: Utf8, no missing row, no non-text value.
bool column_is_all_text(const Column& column);

// One byte per row, 1 for a repeated value under `keep`; masked and NaN rows form one
// missing group, -0.0 equals 0.0.
std::vector<std::uint8_t> f64_duplicated_marks(std::span<const double> values, std::uint64_t n,
                                               const columnar::ValidityMask& validity, index::DuplicateKeep keep);

enum class BetweenOrder : std::uint8_t { Less, Equal, Greater };

// The value against one bound of between. Numbers (Bool, Int64, Float64) compare as
// floats, a NaN on either side ordering the value as less.
BetweenOrder between_compare(const types::Scalar& value, const types::Scalar& bound);

}  // namespace qv::frame
