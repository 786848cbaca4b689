#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/binary/compare_helpers.h"
#include "frame/binary/series_logical.h"
#include "frame/model/frame_error.h"
#include "index/index_build.h"
#include "types/dtype.h"

namespace qv::frame {
namespace {
namespace series_logical_test_local {

using types::Scalar;

Series named(std::string name, Column values) {
  const auto n = static_cast<std::int64_t>(columnar::column_len(values));
  return series_new(LabelName{std::move(name), std::nullopt}, index::default_range_index(n), std::move(values));
}

Series labelled(std::vector<std::string> labels, Column values) {
  index::LabelVec v;
  for (auto& l : labels) v.push_back(types::IndexLabel::utf8(std::move(l)));
  return series_new(LabelName{"s", std::nullopt}, index::index_new(std::move(v)), std::move(values));
}

Scalar T() { return Scalar::boolean(true); }
Scalar F() { return Scalar::boolean(false); }
Scalar M() { return Scalar::null(); }

// 1/0 per row, -1 for a missing row.
std::vector<int> states(const Column& c) {
  std::vector<int> out;
  for (const auto& v : columnar::column_values(c)) out.push_back(v.is(types::ScalarTag::Bool) ? v.as_bool() : -1);
  return out;
}

std::string rejection_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const FrameError& e) {
    return e.text();
  }
  return "no error";
}


TEST(SeriesLogical, KleeneTables) {
  constexpr std::uint8_t f = kKleeneFalse, t = kKleeneTrue, m = kKleeneMissing;
  //                               left:  T  T  T  F  F  F  M  M  M
  const std::vector<std::uint8_t> left = {t, t, t, f, f, f, m, m, m};
  const std::vector<std::uint8_t> right = {t, f, m, t, f, m, t, f, m};
  EXPECT_EQ(kleene_or_values(left, right), (std::vector<std::uint8_t>{t, t, t, t, f, m, t, m, m}));
  EXPECT_EQ(kleene_and_values(left, right), (std::vector<std::uint8_t>{t, f, m, f, f, f, m, f, m}));
}

TEST(SeriesLogical, OrAndWithMissingValuesFollowTheTable) {
  const Series x = named("x", columnar::column_from_scalars({T(), F(), M()}));
  const Series y = named("y", columnar::column_from_scalars({M(), M(), T()}));
  EXPECT_EQ(states(series_or(x, y).values), (std::vector<int>{1, -1, 1}));
  EXPECT_EQ(states(series_and(x, y).values), (std::vector<int>{-1, 0, -1}));
  EXPECT_EQ(series_or(x, y).name.text, "");
}

TEST(SeriesLogical, ALabelOnOneSideIsMissingOnTheOther) {
  const Series a = labelled({"p", "q"}, columnar::column_from_bool_vec({1, 0}));
  const Series b = labelled({"q", "r"}, columnar::column_from_bool_vec({0, 0}));
  // Joined p, q, r: True OR missing is True, False AND missing is False.
  const Series o = series_or(a, b);
  EXPECT_EQ(states(o.values), (std::vector<int>{1, 0, -1}));
  EXPECT_EQ(o.name.text, "s");
  EXPECT_EQ(states(series_and(a, b).values), (std::vector<int>{-1, 0, 0}));
}

TEST(SeriesLogical, DenseEqualIndexesTakeTheBytewisePath) {
  const Series a = named("f", columnar::column_from_bool_vec({1, 1, 0, 0}));
  const Series b = named("f", columnar::column_from_bool_vec({1, 0, 1, 0}));
  const Series o = series_or(a, b);
  EXPECT_EQ(states(o.values), (std::vector<int>{1, 1, 1, 0}));
  EXPECT_TRUE(o.values.dtype().is(types::DTypeKind::Bool));
  EXPECT_EQ(o.name.text, "f");
  EXPECT_EQ(states(series_and(a, b).values), (std::vector<int>{1, 0, 0, 0}));
}

TEST(SeriesLogical, NotNamesTheResultAndKeepsMissingRows) {
  const Series flag = named("flag", columnar::column_from_bool_vec({1, 0}));
  const Series inverted = series_not(flag);
  EXPECT_EQ(inverted.name.text, "~flag");
  EXPECT_EQ(states(inverted.values), (std::vector<int>{0, 1}));
  EXPECT_EQ(series_not(named("", columnar::column_from_bool_vec({1}))).name.text, "~");
  const Column nullable = columnar::column_new(types::DType(types::DTypeKind::BoolNullable), {T(), M()});
  EXPECT_EQ(states(series_not(named("n", nullable)).values), (std::vector<int>{0, -1}));
}

TEST(SeriesLogical, OperandsMustBeBoolean) {
  struct Case {
    const char* what;
    Column values;
    std::string message;  // empty: passes
  };
  const std::vector<Case> cases = {
      {"ints", columnar::column_from_i64_vec({1, 0}), "boolean series required for or; found dtype Int64"},
      {"NaN only", columnar::column_from_f64_vec({std::nan(""), std::nan("")}),
       "boolean series required for or; found dtype Float64"},
      {"text", columnar::column_object_from_scalars({T(), Scalar::utf8("x")}),
       "boolean series required for or; found dtype Utf8"},
      {"instants", columnar::column_object_from_scalars({Scalar::datetime64(0)}),
       "boolean series required for or; found dtype Datetime64 { tz: None }"},
      {"bools and None as objects", columnar::column_object_from_scalars({T(), F(), M()}), ""},
  };
  for (const Case& c : cases) {
    const std::string got = rejection_text([&] { require_boolean_series(named("s", c.values), "or"); });
    EXPECT_EQ(got, c.message.empty() ? "no error" : c.message) << c.what;
  }
  EXPECT_EQ(rejection_text([&] { series_not(named("s", columnar::column_from_i64_vec({1}))); }),
            "boolean series required for not; found dtype Int64");
}

TEST(SeriesLogical, CoerceLikeRetypesTheResultTowardsTheTarget) {
  const Series target = named("t", columnar::column_from_i64_vec({1, 2}));
  const Series widened = series_coerce_like(target, named("r", columnar::column_from_f64_vec({1.5, 2.0})));
  EXPECT_TRUE(widened.values.dtype().is(types::DTypeKind::Float64));
  EXPECT_EQ(widened.name.text, "r");
  const Series kept = series_coerce_like(target, named("r", columnar::column_from_i64_vec({5, 6})));
  EXPECT_TRUE(kept.values.dtype().is(types::DTypeKind::Int64));
  const Series objects = series_coerce_like(target, named("r", columnar::column_object_from_scalars({Scalar::utf8("a")})));
  EXPECT_TRUE(objects.values.dtype().is(types::DTypeKind::Utf8));
}

}  // namespace series_logical_test_local
}  // namespace
}  // namespace qv::frame
