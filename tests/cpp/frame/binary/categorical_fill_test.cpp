#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/binary/categorical_compare.h"
#include "frame/binary/categorical_fill.h"
#include "frame/model/frame_error.h"
#include "index/index_build.h"
#include "types/dtype.h"

namespace qv::frame {
namespace {
namespace categorical_fill_test_local {

using types::Scalar;

Column text_cat(std::vector<std::int32_t> codes, bool ordered) {
  return columnar::column_from_codes_and_categories(std::move(codes),
                                                   CategoricalMeta{{Scalar::utf8("a"), Scalar::utf8("b")}, ordered});
}

std::vector<std::int32_t> codes_of(const Column& c) {
  const auto v = categorical_codes_of_column(c, c.categories()->categories);
  return {v->codes.begin(), v->codes.end()};
}

std::string rejection_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const FrameError& e) {
    return e.text();
  }
  return "no error";
}

Series cast(Column values) {
  const auto n = static_cast<std::int64_t>(columnar::column_len(values));
  return series_to_categorical(index::default_range_index(n), LabelName{"v", std::nullopt}, values);
}

std::vector<std::string> debug_all(const std::vector<Scalar>& v) {
  std::vector<std::string> out;
  for (const auto& s : v) out.push_back(types::scalar_debug(s));
  return out;
}


TEST(CategoricalFill, MissingRowsTakeTheCategoryAndTheFlagStays) {
  const Column filled = column_fillna_scalar(text_cat({-1, 0, -1}, true), Scalar::utf8("b"));
  EXPECT_EQ(codes_of(filled), (std::vector<std::int32_t>{1, 0, 1}));
  EXPECT_TRUE(filled.dtype().is(types::DTypeKind::Categorical));
  EXPECT_TRUE(filled.categories()->ordered);
  EXPECT_EQ(filled.categories()->categories.size(), 2U);
}

TEST(CategoricalFill, NothingToFillGivesAnEqualCopy) {
  const Column none_missing = text_cat({0, 1}, false);
  EXPECT_EQ(codes_of(column_fillna_scalar(none_missing, Scalar::utf8("zz"))), (std::vector<std::int32_t>{0, 1}));
  const Column with_missing = text_cat({-1, 1}, false);
  EXPECT_EQ(codes_of(column_fillna_scalar(with_missing, Scalar::null())), (std::vector<std::int32_t>{-1, 1}));
}

TEST(CategoricalFill, ANewCategoryIsRefused) {
  const Column c = text_cat({-1, 0}, false);
  EXPECT_EQ(rejection_text([&] { column_fillna_scalar(c, Scalar::utf8("d")); }),
            "Cannot setitem on a Categorical with a new category (d), set the categories first");
  EXPECT_EQ(rejection_text([&] { column_fillna_scalar(c, Scalar::int64(3)); }),
            "Cannot setitem on a Categorical with a new category (3), set the categories first");
}

TEST(CategoricalFill, PlainColumnsUseTheTypedFill) {
  const Column filled = column_fillna_scalar(columnar::column_from_f64_vec({1.0, std::nan(""), 3.0}), Scalar::float64(0.5));
  EXPECT_EQ(std::vector<double>(columnar::column_f64_slice(filled)->begin(), columnar::column_f64_slice(filled)->end()),
            (std::vector<double>{1.0, 0.5, 3.0}));
}

TEST(CategoricalCodesSeries, CodesOutsideTheCategoriesAreRefusedNotDropped) {
  const std::vector<Scalar> cats = {Scalar::utf8("a"), Scalar::utf8("b")};
  const auto build = [&](std::vector<std::int64_t> codes) {
    return [=] { series_from_categorical_codes(index::default_range_index(static_cast<std::int64_t>(codes.size())),
                                               codes, cats, false); };
  };
  EXPECT_EQ(rejection_text(build({0, 2})), "categorical code 2 is out of bounds for 2 categories");
  EXPECT_EQ(rejection_text(build({-2})), "categorical code -2 is invalid; expected -1 or a category position");
  EXPECT_EQ(rejection_text(build({std::int64_t{1} << 40})), "categorical code 1099511627776 is out of range");
  const Series ok = series_from_categorical_codes(index::default_range_index(3), std::vector<std::int64_t>{1, -1, 0},
                                                  cats, true);
  EXPECT_EQ(ok.name.text, "");
  ASSERT_TRUE(ok.categorical);
  EXPECT_TRUE(ok.categorical->ordered);
  EXPECT_EQ(codes_of(ok.values), (std::vector<std::int32_t>{1, -1, 0}));
}

TEST(CategoricalCast, IntegersAreSortedAndRecoded) {
  const Series s = cast(columnar::column_from_i64_vec({3, 1, 3, 2}));
  EXPECT_EQ(debug_all(s.categorical->categories), (std::vector<std::string>{"Int64(1)", "Int64(2)", "Int64(3)"}));
  EXPECT_EQ(codes_of(s.values), (std::vector<std::int32_t>{2, 0, 2, 1}));
  EXPECT_FALSE(s.categorical->ordered);
  EXPECT_EQ(s.name.text, "v");
}

TEST(CategoricalCast, SortOrderFollowsTheValues) {
  struct Case {
    const char* what;
    std::vector<Scalar> values;
    std::vector<std::string> categories;
    std::vector<std::int32_t> codes;
  };
  const std::vector<Case> cases = {
      // Numbers sort by value across Int64 and Float64, not by variant.
      {"mixed numbers", {Scalar::float64(2.5), Scalar::int64(3), Scalar::int64(1), Scalar::float64(-0.5)},
       {"Float64(-0.5)", "Int64(1)", "Float64(2.5)", "Int64(3)"}, {2, 3, 1, 0}},
      // Above 2^53 an integer and a float are told apart exactly.
      {"large numbers", {Scalar::int64((std::int64_t{1} << 53) + 1), Scalar::float64(9007199254740992.0)},
       {"Float64(9007199254740992.0)", "Int64(9007199254740993)"}, {1, 0}},
      {"texts by bytes", {Scalar::utf8("b"), Scalar::null(), Scalar::utf8("B"), Scalar::utf8("a")},
       {"Utf8(\"B\")", "Utf8(\"a\")", "Utf8(\"b\")"}, {2, -1, 0, 1}},
      // Text and integers are different classes: first appearance order stays.
      {"mixed classes", {Scalar::int64(2), Scalar::utf8("x"), Scalar::int64(1)},
       {"Int64(2)", "Utf8(\"x\")", "Int64(1)"}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    const Series s = cast(columnar::column_object_from_scalars(c.values));
    EXPECT_EQ(debug_all(s.categorical->categories), c.categories) << c.what;
    EXPECT_EQ(codes_of(s.values), c.codes) << c.what;
  }
}

TEST(CategoricalCast, TextColumnsFactoriseAndSort) {
  const Series s = cast(columnar::column_from_scalars({Scalar::utf8("pear"), Scalar::utf8("apple"), Scalar::utf8("pear")}));
  EXPECT_EQ(debug_all(s.categorical->categories), (std::vector<std::string>{"Utf8(\"apple\")", "Utf8(\"pear\")"}));
  EXPECT_EQ(codes_of(s.values), (std::vector<std::int32_t>{1, 0, 1}));
}

TEST(CategoricalCast, TypedAndObjectRoutesAgree) {
  const std::vector<Scalar> values = {Scalar::float64(2.5), Scalar::float64(-0.0), Scalar::null(types::NullKind::NaN),
                                      Scalar::float64(0.0), Scalar::float64(-7.0), Scalar::float64(2.5)};
  const Series typed = cast(columnar::column_from_scalars(values));
  ASSERT_TRUE(typed.values.dtype().is(types::DTypeKind::Categorical));
  const Series objects = cast(columnar::column_object_from_scalars(values));
  EXPECT_EQ(debug_all(typed.categorical->categories), debug_all(objects.categorical->categories));
  EXPECT_EQ(codes_of(typed.values), codes_of(objects.values));
  EXPECT_EQ(codes_of(typed.values), (std::vector<std::int32_t>{2, 1, -1, 1, 0, 2}));
}

}  // namespace categorical_fill_test_local
}  // namespace
}  // namespace qv::frame
