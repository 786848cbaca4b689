// Comparisons in which a categorical operand takes part: two columns after alignment,
// two Series, a Series or a frame column against one scalar.
//
// Equality compares category values; ordering is allowed only on ordered categoricals
// and compares positions in the category list, so the order of the categories decides,
// not the order of the values. Every refusal is a FrameError::CompatibilityRejected
// carrying the text Python users know.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "columnar/compare/scalar_compare.h"
#include "frame/model/frame_error.h"
#include "frame/model/series.h"
#include "types/scalar.h"

namespace qv::frame {

using columnar::CompareOp;

inline constexpr std::string_view kUnorderedCategoricals = "Unordered Categoricals can only compare equality or not";
inline constexpr std::string_view kCategoriesDiffer = "Categoricals can only be compared if 'categories' are the same.";
inline constexpr std::string_view kNotACategory = "Cannot compare a Categorical with a scalar, which is not a category.";
inline constexpr std::string_view kSeriesNotCategorical = "the Series is not categorical";
inline constexpr std::string_view kValueOutsideCategories = "a categorical column holds a value outside its categories";

// The error value of a refusal; the categorical refusals are TypeErrors in Python.
FrameError compatibility_rejected_error(std::string text, ErrorCategory category = ErrorCategory::TypeError);

// Eq and Ne.
inline bool compare_op_is_equality(CompareOp op) { return (static_cast<unsigned>(op) & 6U) == 2U; }
using columnar::compare_op_swapped;
using columnar::compare_values;

// "Cannot compare a Categorical for op {} with type <class 'numpy.ndarray'>.\nIf you want
// to compare values, use 'np.asarray(cat) <op> other'." with the operator's name.
std::string categorical_op_message(CompareOp op);

// 32-bit codes of a column against a category list (-1 for a missing row): borrowed
// from the column when it already stores codes over these very categories, else built.
struct CategoryCodes {
  std::span<const std::int32_t> codes;
  std::vector<std::int32_t> owned;  // backs `codes` when they were built
};
// None when a present value is not one of the categories. The borrowed codes live as
// long as the column's storage.
std::optional<CategoryCodes> categorical_codes_of_column(const Column& column,
                                                         std::span<const types::Scalar> categories);

// Two equal-length columns, either possibly categorical: plain columns go to
// column_compare; categorical ones compare through their codes; the remaining mixed
// cases compare value by value (numbers numerically, else display texts).
Column compare_columns_categorical(CompareOp op, const Column& left, const Column& right);
// The codes route of compare_columns_categorical; none when it does not apply.
std::optional<Column> compare_categorical_codes(CompareOp op, const Column& left, const Column& right);

// Two categorical Series under Eq or Ne: passes, or fails with kCategoriesDiffer.
void check_categories_compatible(const Series& left, const Series& right);
// Gt, Lt, Ge or Le between two Series of which at least one is categorical.
Series series_categorical_order_compare(const Series& left, const Series& right, CompareOp op);
// Gt, Lt, Ge or Le between a categorical Series and a scalar (the scalar on the right).
Series series_categorical_scalar_compare(const Series& series, const types::Scalar& value, CompareOp op);
// Gt, Lt, Ge or Le between a column carrying categories and a scalar; a Bool column.
Column column_categorical_scalar_compare(const Column& column, const types::Scalar& value, CompareOp op);

}  // namespace qv::frame
