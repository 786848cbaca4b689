#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "columnar/compare/column_compare.h"
#include "columnar/storage/categorical_codes.h"
#include "columnar/storage/column_build.h"
#include "frame/binary/categorical_compare.h"
#include "frame/binary/compare_helpers.h"
#include "frame/binary/series_compare.h"
#include "frame/model/frame_error.h"
#include "index/index_build.h"
#include "types/dtype.h"

namespace qv::frame {
namespace {
namespace categorical_compare_test_local {

using types::Scalar;

std::vector<Scalar> texts(std::vector<std::string> v) {
  std::vector<Scalar> out;
  for (auto& s : v) out.push_back(Scalar::utf8(std::move(s)));
  return out;
}

Column cat(std::vector<std::int32_t> codes, std::vector<std::string> categories, bool ordered) {
  return columnar::column_from_codes_and_categories(std::move(codes), CategoricalMeta{texts(std::move(categories)), ordered});
}

Series series_of(Column values, std::string name = "s") {
  const auto n = static_cast<std::int64_t>(columnar::column_len(values));
  return series_new(LabelName{std::move(name), std::nullopt}, index::default_range_index(n), std::move(values));
}

// 1/0 per row, -1 for a missing row.
std::vector<int> bools(const Column& c) {
  std::vector<int> out;
  for (const auto& v : columnar::column_values(c)) out.push_back(v.is(types::ScalarTag::Bool) ? v.as_bool() : -1);
  return out;
}

struct Rejection {
  std::string text;
  ErrorCategory category;
};
template <class F>
Rejection rejection_of(F&& f) {
  try {
    f();
  } catch (const FrameError& e) {
    return {e.text(), e.category()};
  } catch (const qv::Error& e) {
    return {"other error: " + e.message(), e.category()};
  }
  return {"no error", ErrorCategory::IndexError};
}


TEST(CategoricalCompare, OrderedComparesByCategoryPositionNotText) {
  // "mid" > "low" by category order although "mid" < "low" as text.
  const Column left = cat({1, 0, 2, -1}, {"low", "mid", "high"}, true);
  const Column right = cat({0, 0, 1, 0}, {"low", "mid", "high"}, true);
  EXPECT_EQ(bools(compare_columns_categorical(CompareOp::Gt, left, right)), (std::vector<int>{1, 0, 1, 0}));
  EXPECT_EQ(bools(compare_columns_categorical(CompareOp::Ge, left, right)), (std::vector<int>{1, 1, 1, 0}));
  EXPECT_EQ(bools(compare_columns_categorical(CompareOp::Le, left, right)), (std::vector<int>{0, 1, 0, 0}));
  EXPECT_EQ(bools(compare_columns_categorical(CompareOp::Ne, left, right)), (std::vector<int>{1, 0, 1, 1}));
}

TEST(CategoricalCompare, UnorderedListsInAnotherOrderCompareThroughTheRecodeTable) {
  const Column left = cat({0, 1, 2, -1}, {"a", "b", "c"}, false);
  const Column right = cat({1, 2, 0, 1}, {"c", "a", "b"}, false);  // a, b, c, a
  EXPECT_EQ(bools(compare_columns_categorical(CompareOp::Eq, left, right)), (std::vector<int>{1, 1, 1, 0}));
  EXPECT_EQ(bools(compare_columns_categorical(CompareOp::Ne, left, right)), (std::vector<int>{0, 0, 0, 1}));
  EXPECT_EQ(rejection_of([&] { compare_columns_categorical(CompareOp::Lt, left, right); }).text,
            "Unordered Categoricals can only compare equality or not");
}

TEST(CategoricalCompare, RefusalsNameTheRuleThatFailed) {
  const std::string differ = "Categoricals can only be compared if 'categories' are the same.";
  const std::string unordered = "Unordered Categoricals can only compare equality or not";
  const Column plain = columnar::column_object_from_scalars(texts({"a", "b"}));
  struct Case {
    const char* what;
    CompareOp op;
    Column left;
    Column right;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"ordered vs unordered", CompareOp::Eq, cat({0, 1}, {"a", "b"}, true), cat({0, 1}, {"a", "b"}, false), differ},
      {"ordered, other order", CompareOp::Eq, cat({0, 1}, {"a", "b"}, true), cat({0, 1}, {"b", "a"}, true), differ},
      {"unordered, other set", CompareOp::Eq, cat({0, 1}, {"a", "b"}, false), cat({0, 1}, {"a", "c"}, false), differ},
      {"unordered, other size", CompareOp::Ne, cat({0, 1}, {"a", "b"}, false), cat({0, 1}, {"a", "b", "c"}, false),
       differ},
      {"categorical left", CompareOp::Gt, cat({0, 1}, {"a", "b"}, true), plain,
       "Cannot compare a Categorical for op __gt__ with type <class 'numpy.ndarray'>.\nIf you want to compare values, "
       "use 'np.asarray(cat) <op> other'."},
      {"categorical right", CompareOp::Gt, plain, cat({0, 1}, {"a", "b"}, true),
       "Cannot compare a Categorical for op __lt__ with type <class 'numpy.ndarray'>.\nIf you want to compare values, "
       "use 'np.asarray(cat) <op> other'."},
      {"unordered vs plain", CompareOp::Gt, cat({0, 1}, {"a", "b"}, false), plain, unordered},
  };
  for (const Case& c : cases) {
    const Rejection r = rejection_of([&] { compare_columns_categorical(c.op, c.left, c.right); });
    EXPECT_EQ(r.text, c.message) << c.what;
    EXPECT_EQ(r.category, ErrorCategory::TypeError) << c.what;
  }
}

TEST(CategoricalCompare, CategoricalAgainstPlainComparesValuesRowByRow) {
  const Column numbers = columnar::column_from_codes_and_categories(
      {0, 1, -1, 0}, CategoricalMeta{{Scalar::int64(1), Scalar::int64(10)}, false});
  const Column floats = columnar::column_from_f64_vec({1.0, 3.0, 1.0, 2.0});
  EXPECT_EQ(bools(compare_columns_categorical(CompareOp::Eq, numbers, floats)), (std::vector<int>{1, 0, 0, 0}));
  EXPECT_EQ(bools(compare_columns_categorical(CompareOp::Ne, numbers, floats)), (std::vector<int>{0, 1, 1, 1}));
  // Not both numbers: the display texts decide.
  const Column words = cat({0, 1}, {"10", "x"}, false);
  EXPECT_EQ(bools(compare_columns_categorical(CompareOp::Eq, words, columnar::column_from_i64_vec({10, 10}))),
            (std::vector<int>{1, 0}));
  // An integer against a float compares exactly, also above 2^53.
  const Column big = columnar::column_from_codes_and_categories(
      {0, 0}, CategoricalMeta{{Scalar::int64((std::int64_t{1} << 53) + 1)}, false});
  EXPECT_EQ(bools(compare_columns_categorical(CompareOp::Eq, big, columnar::column_from_f64_vec({9007199254740992.0, 1.0}))),
            (std::vector<int>{0, 0}));
  // Plain columns go straight to the column kernel.
  const Column a = columnar::column_from_i64_vec({1, 5});
  const Column b = columnar::column_from_i64_vec({2, 5});
  EXPECT_EQ(bools(compare_columns_categorical(CompareOp::Le, a, b)), bools(columnar::column_compare(a, b, CompareOp::Le)));
}

TEST(CategoricalCompare, ColumnHoldingAValueOutsideItsCategoriesFallsBackToValues) {
  // Stored over [a, b, c] but declaring only [a, b]: "c" cannot be coded.
  const Column stored = cat({0, 1, 2}, {"a", "b", "c"}, false);
  const Column odd = columnar::column_with_categories(stored, CategoricalMeta{texts({"a", "b"}), false});
  EXPECT_FALSE(categorical_codes_of_column(odd, odd.categories()->categories).has_value());
  const Column other = cat({0, 1, 1}, {"a", "c"}, false);  // a, c, c
  EXPECT_EQ(bools(compare_columns_categorical(CompareOp::Eq, odd, other)), (std::vector<int>{1, 0, 1}));
}

TEST(CategoricalCompare, CodesAreLentWhenStoredOverTheSameListAndRecodedOtherwise) {
  const Column c = cat({2, -1, 0}, {"x", "y", "z"}, false);
  const auto same = categorical_codes_of_column(c, c.categories()->categories);
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->owned.empty());
  EXPECT_EQ(std::vector<std::int32_t>(same->codes.begin(), same->codes.end()), (std::vector<std::int32_t>{2, -1, 0}));
  const auto other = categorical_codes_of_column(c, texts({"z", "x"}));
  ASSERT_TRUE(other);
  EXPECT_EQ(std::vector<std::int32_t>(other->codes.begin(), other->codes.end()), (std::vector<std::int32_t>{0, -1, 1}));
  // A plain column is coded value by value; a missing value is -1.
  const Column plain = columnar::column_from_scalars({Scalar::utf8("z"), Scalar::null(), Scalar::utf8("x")});
  const auto coded = categorical_codes_of_column(plain, texts({"x", "z"}));
  ASSERT_TRUE(coded);
  EXPECT_EQ(coded->owned, (std::vector<std::int32_t>{1, -1, 0}));
}

TEST(CategoricalSeriesCompare, EachRuleHasItsMessageAndPythonClass) {
  const Series unordered = series_of(cat({0, 1}, {"a", "b"}, false));
  const Series ordered = series_of(cat({0, 1, -1}, {"low", "mid", "high"}, true));
  Series not_coded = series_of(columnar::column_object_from_scalars(texts({"low", "zzz"})));
  not_coded.categorical = CategoricalMeta{texts({"low", "mid"}), true};
  const Column outside =
      columnar::column_with_categories(cat({0, 2}, {"a", "b", "c"}, true), CategoricalMeta{texts({"a", "b"}), true});
  const Series plain_outside = series_of(columnar::column_object_from_scalars(texts({"low", "nope"})));
  struct Case {
    const char* what;
    std::function<void()> run;
    std::string message;
    ErrorCategory category;
  };
  const std::vector<Case> cases = {
      {"unordered with <", [&] { series_compare_op(unordered, Scalar::utf8("a"), CompareOp::Lt); },
       "Unordered Categoricals can only compare equality or not", ErrorCategory::TypeError},
      {"ordered lists in another order",
       [&] { series_compare_series(ordered, series_of(cat({0}, {"mid", "low", "high"}, true)), CompareOp::Eq); },
       "Categoricals can only be compared if 'categories' are the same.", ErrorCategory::TypeError},
      {"ordered against unordered",
       [&] { series_compare_series(ordered, series_of(cat({0}, {"low", "mid", "high"}, false)), CompareOp::Eq); },
       "Categoricals can only be compared if 'categories' are the same.", ErrorCategory::TypeError},
      {"plain value outside the categories",
       [&] { series_compare_series(plain_outside, ordered, CompareOp::Lt); },
       "Cannot compare a Categorical with a scalar, which is not a category.", ErrorCategory::TypeError},
      {"None", [&] { series_compare_op(ordered, Scalar::null(), CompareOp::Lt); },
       "Invalid comparison between dtype=category and NoneType", ErrorCategory::TypeError},
      {"NaN", [&] { series_compare_op(ordered, Scalar::null(types::NullKind::NaN), CompareOp::Ge); },
       "Invalid comparison between dtype=category and float", ErrorCategory::TypeError},
      {"int", [&] { series_compare_op(ordered, Scalar::int64(3), CompareOp::Gt); },
       "Invalid comparison between dtype=category and int", ErrorCategory::TypeError},
      {"flagged but not coded", [&] { series_compare_op(not_coded, Scalar::utf8("low"), CompareOp::Gt); },
       "the Series is not categorical", ErrorCategory::ValueError},
      {"frame column outside", [&] { column_categorical_scalar_compare(outside, Scalar::utf8("a"), CompareOp::Gt); },
       "a categorical column holds a value outside its categories", ErrorCategory::ValueError},
  };
  for (const Case& c : cases) {
    const Rejection r = rejection_of(c.run);
    EXPECT_EQ(r.text, c.message) << c.what;
    EXPECT_EQ(r.category, c.category) << c.what;
  }
}

TEST(CategoricalSeriesCompare, OrderingWithAScalarUsesCategoryPositions) {
  const Series s = series_of(cat({2, 1, -1, 0}, {"low", "mid", "high"}, true));
  const Series gt = series_compare_op(s, Scalar::utf8("mid"), CompareOp::Gt);
  EXPECT_EQ(bools(gt.values), (std::vector<int>{1, 0, 0, 0}));  // "high" > "mid"
  EXPECT_EQ(gt.name.text, "s");
  EXPECT_EQ(bools(series_compare_op(s, Scalar::utf8("mid"), CompareOp::Le).values), (std::vector<int>{0, 1, 0, 1}));
  // A missing row is False also under Ge and Le.
  EXPECT_EQ(bools(series_compare_op(s, Scalar::utf8("low"), CompareOp::Ge).values), (std::vector<int>{1, 1, 0, 1}));
}

TEST(CategoricalSeriesCompare, EqualityWithAScalarGoesThroughTheCodes) {
  const Series s = series_of(cat({0, 1, -1, 0}, {"a", "b"}, false));
  EXPECT_EQ(bools(series_compare_op(s, Scalar::utf8("a"), CompareOp::Eq).values), (std::vector<int>{1, 0, 0, 1}));
  EXPECT_EQ(bools(series_compare_op(s, Scalar::utf8("zz"), CompareOp::Eq).values), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(bools(series_compare_op(s, Scalar::utf8("zz"), CompareOp::Ne).values), (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(bools(series_compare_op(s, Scalar::utf8("a"), CompareOp::Ne).values), (std::vector<int>{0, 1, 1, 0}));
}

TEST(CategoricalSeriesCompare, CodesPathAgreesWithTheValueKernelForEveryOperator) {
  // Without Series-level metadata ordering operators take the codes path too; with
  // two or more categories answering apart from a missing row each row reads its own.
  const std::vector<Scalar> cats = {Scalar::int64(5), Scalar::int64(1), Scalar::int64(3), Scalar::int64(9)};
  const Column coded = columnar::column_from_codes_and_categories({0, 1, 2, 3, -1, 1}, CategoricalMeta{cats, false});
  Series s = series_of(coded);
  s.categorical.reset();
  const Column plain = columnar::column_from_scalars(
      {Scalar::int64(5), Scalar::int64(1), Scalar::int64(3), Scalar::int64(9), Scalar::null(), Scalar::int64(1)});
  for (CompareOp op : {CompareOp::Gt, CompareOp::Lt, CompareOp::Eq, CompareOp::Ne, CompareOp::Ge, CompareOp::Le}) {
    for (const Scalar& x : {Scalar::int64(3), Scalar::float64(2.5), Scalar::int64(100)}) {
      const auto expected = bools(columnar::column_compare_scalar(plain, x, op));
      EXPECT_EQ(bools(series_compare_op(s, x, op).values), expected)
          << columnar::compare_op_method_name(op) << " " << types::scalar_debug(x);
    }
  }
}

TEST(CategoricalSeriesCompare, CompatibilityCheckAcceptsUnorderedListsInAnyOrder) {
  Series a = series_of(cat({0}, {"a", "b"}, false));
  Series b = series_of(cat({0}, {"b", "a"}, false));
  EXPECT_NO_THROW(check_categories_compatible(a, b));
  a.categorical->ordered = true;
  b.categorical->ordered = true;
  EXPECT_THROW(check_categories_compatible(a, b), FrameError);
}

TEST(CompareCodePairs, MissingOrNegativeCodesAreFalse) {
  const std::vector<std::int64_t> a = {0, 2, -1, 1};
  const std::vector<std::int64_t> b = {1, 1, 0, -1};
  EXPECT_EQ(compare_code_pairs(a, b, CompareOp::Lt), (std::vector<std::uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(compare_code_pairs(a, b, CompareOp::Ne), (std::vector<std::uint8_t>{1, 1, 0, 0}));
  EXPECT_EQ(values_to_category_codes(std::vector<Scalar>{Scalar::utf8("b"), Scalar::null(types::NullKind::NaN)},
                                     texts({"a", "b"})),
            (std::vector<std::int64_t>{1, -1}));
}

}  // namespace categorical_compare_test_local
}  // namespace
}  // namespace qv::frame
