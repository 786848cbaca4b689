// Small value rules shared by the comparison and logical drivers: category codes of a
// Series, codes of loose values, code pairs under an operator, three-valued OR/AND,
// factorisation of loose values and the retyping of a replacement column.
//
// Codes travel as plain int64 vectors (-1 for a missing row) so that the per-row work
// never builds Scalars.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "columnar/compare/scalar_compare.h"
#include "frame/model/series.h"
#include "types/scalar.h"

namespace qv::frame {

using columnar::CompareOp;

// The codes of the Series' values against its own categories; none when the Series is
// not categorical or a value lies outside its categories.
std::optional<std::vector<std::int64_t>> series_category_codes(const Series& series);
// As above; CompatibilityRejected "the Series is not categorical" instead of none.
std::vector<std::int64_t> series_category_codes_or_error(const Series& series);

// Per value: -1 when missing, else the position of the first category equal to it
// (scalar_equal_values). The first value found nowhere fails with
// "Cannot compare a Categorical with a scalar, which is not a category.".
std::vector<std::int64_t> values_to_category_codes(std::span<const types::Scalar> values,
                                                   std::span<const types::Scalar> categories);

// Per pair: false unless both codes are present (>= 0), else a op b.
std::vector<std::uint8_t> compare_code_pairs(std::span<const std::int64_t> left, std::span<const std::int64_t> right,
                                             CompareOp op);

// Three-valued logic over states 0 (false), 1 (true), 2 (missing); any other byte
// counts as missing.
inline constexpr std::uint8_t kKleeneFalse = 0;
inline constexpr std::uint8_t kKleeneTrue = 1;
inline constexpr std::uint8_t kKleeneMissing = 2;
std::vector<std::uint8_t> kleene_or_values(std::span<const std::uint8_t> left, std::span<const std::uint8_t> right);
std::vector<std::uint8_t> kleene_and_values(std::span<const std::uint8_t> left, std::span<const std::uint8_t> right);

// Codes (-1 for a missing value) and the distinct present values in order of first
// appearance; values of different variants never share a code.
struct ScalarFactorization {
  std::vector<std::int64_t> codes;
  std::vector<types::Scalar> categories;
};
ScalarFactorization factorize_scalars(std::span<const types::Scalar> values);

// The replacement column in a dtype that also holds the target's values: unchanged when
// the dtypes agree, else cast to their common dtype (Float64 for an Int64 common dtype
// when the replacement has missing rows), or kept as objects when there is none.
Column coerce_where_other(const Column& target, const Column& replacement);

// -1, 0 or 1 as an integer is below, equal to or above a float that is not NaN, with no
// rounding of either side.
int three_way_i64_f64(std::int64_t a, double b);

// row op value for every row of an Int64 array, exactly: an integer against a float
// is never rounded. `x` must not be NaN.
std::vector<std::uint8_t> compare_i64_with_f64_exact(std::span<const std::int64_t> values, double x, CompareOp op);

// An Int64 column in typed storage against a number (Bool, Int64 or Float64), exactly;
// missing rows answer False (True under Ne). None for any other column or value.
std::optional<Column> int64_column_against_number(const Column& column, const types::Scalar& value, CompareOp op);

}  // namespace qv::frame
