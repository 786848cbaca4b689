#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/binary/alignment.h"
#include "frame/binary/series_compare.h"
#include "index/index_build.h"
#include "types/index_label.h"

namespace qv::frame {
namespace {
namespace compare_series_test_local {

using types::Scalar;

Series series(std::string name, std::vector<std::string> labels, Column values) {
  index::LabelVec v;
  for (auto& l : labels) v.push_back(types::IndexLabel::utf8(std::move(l)));
  return series_new(LabelName{std::move(name), std::nullopt}, index::index_new(std::move(v)), std::move(values));
}

std::vector<int> states(const Column& c) {
  std::vector<int> out;
  for (const auto& v : columnar::column_values(c)) out.push_back(v.is(types::ScalarTag::Bool) ? v.as_bool() : -1);
  return out;
}

std::vector<std::string> labels_of(const Series& s) {
  std::vector<std::string> out;
  for (const auto& l : index::index_values_slice(s.index)) out.push_back(types::label_to_string(l));
  return out;
}

std::vector<std::string> names_of(const Index& index) {
  std::vector<std::string> out;
  for (const auto& l : index::index_values_slice(index)) out.push_back(types::label_to_string(l));
  return out;
}

std::map<std::string, int> by_label(const Series& s) {
  std::map<std::string, int> out;
  const auto labels = labels_of(s);
  const auto values = states(s.values);
  for (std::size_t i = 0; i < labels.size(); ++i) out.emplace(labels[i], values[i]);
  return out;
}

Column cat(std::vector<std::int32_t> codes, std::vector<std::string> categories) {
  std::vector<Scalar> cats;
  for (auto& c : categories) cats.push_back(Scalar::utf8(std::move(c)));
  return columnar::column_from_codes_and_categories(std::move(codes), CategoricalMeta{std::move(cats), true});
}


TEST(SeriesCompare, EqualIndexesPairByPositionAndKeepTheLeftIndex) {
  const Series a = series("x", {"p", "q", "r"}, columnar::column_from_f64_vec({1.0, 2.0, std::nan("")}));
  const Series b = series("x", {"p", "q", "r"}, columnar::column_from_f64_vec({1.0, 3.0, std::nan("")}));
  const Series eq = series_compare_series(a, b, CompareOp::Eq);
  EXPECT_EQ(states(eq.values), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(states(series_compare_series(a, b, CompareOp::Ne).values), (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(labels_of(eq), (std::vector<std::string>{"p", "q", "r"}));
  EXPECT_EQ(eq.name.text, "x");
  // Compared with itself: missing rows are False under Eq, True under Ne.
  EXPECT_EQ(states(series_eq(a, a).values), (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(states(series_ne(a, a).values), (std::vector<int>{0, 0, 1}));
}

TEST(SeriesCompare, OtherIndexesCompareOnTheJoinedLabels) {
  const Series a = series("x", {"b", "a"}, columnar::column_from_i64_vec({1, 2}));
  const Series b = series("y", {"a", "b", "c"}, columnar::column_from_i64_vec({2, 5, 0}));
  // The joined labels are the pair alignment's; compare by label.
  const Series eq = series_eq(a, b);
  EXPECT_EQ(labels_of(eq), names_of(align_index_pair(a.index, b.index).joined));
  EXPECT_EQ(by_label(eq), (std::map<std::string, int>{{"a", 1}, {"b", 0}, {"c", 0}}));
  EXPECT_EQ(by_label(series_ne(a, b)), (std::map<std::string, int>{{"a", 0}, {"b", 1}, {"c", 1}}));
  EXPECT_EQ(by_label(series_lt(a, b)), (std::map<std::string, int>{{"a", 0}, {"b", 1}, {"c", 0}}));
  EXPECT_EQ(eq.name.text, "");  // different names
  // The same labels in another order are not equal indexes: the joined index, not the left one.
  const Series c = series("x", {"a", "b"}, columnar::column_from_i64_vec({2, 1}));
  const Series ge = series_ge(a, c);
  EXPECT_EQ(labels_of(ge), names_of(align_index_pair(a.index, c.index).joined));
  EXPECT_EQ(by_label(ge), (std::map<std::string, int>{{"a", 1}, {"b", 1}}));
  EXPECT_EQ(ge.name.text, "x");
}

TEST(SeriesCompare, FixedOperatorEntriesMatchTheGeneralOne) {
  const Series a = series("x", {"p", "q"}, columnar::column_from_i64_vec({1, 3}));
  const Series b = series("x", {"p", "q"}, columnar::column_from_i64_vec({2, 3}));
  EXPECT_EQ(states(series_gt(a, b).values), states(series_compare_series(a, b, CompareOp::Gt).values));
  EXPECT_EQ(states(series_le(a, b).values), (std::vector<int>{1, 1}));
  EXPECT_EQ(states(series_gt(a, b).values), (std::vector<int>{0, 0}));
}

TEST(SeriesCompare, PlainAgainstOrderedCategoricalMirrorsTheOperator) {
  const Series c = series("c", {"k", "m", "n"}, cat({2, 0, -1}, {"low", "mid", "high"}));
  const Series p = series("p", {"m", "k", "n"},
                          columnar::column_object_from_scalars({Scalar::utf8("mid"), Scalar::utf8("mid"),
                                                                Scalar::utf8("low")}));
  const Series plain_lt = series_lt(p, c);
  const Series cat_gt = series_gt(c, p);
  EXPECT_EQ(states(plain_lt.values), states(cat_gt.values));
  EXPECT_EQ(labels_of(plain_lt), labels_of(cat_gt));
  // k: high > mid; m: low > mid is false; n: missing is false.
  EXPECT_EQ(labels_of(cat_gt), (std::vector<std::string>{"k", "m", "n"}));
  EXPECT_EQ(states(cat_gt.values), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(states(series_ge(c, p).values), (std::vector<int>{1, 0, 0}));
}

TEST(SeriesCompare, EqualityBetweenCategoricalAndPlainRunsNoCategoryCheck) {
  const Series c = series("c", {"k", "m"}, cat({0, 1}, {"low", "mid"}));
  const Series p = series("c", {"k", "m"},
                          columnar::column_object_from_scalars({Scalar::utf8("low"), Scalar::utf8("elsewhere")}));
  EXPECT_EQ(states(series_eq(c, p).values), (std::vector<int>{1, 0}));
}

TEST(SeriesCompare, UnorderedCategoricalsInAnotherOrderCompareValues) {
  std::vector<Scalar> ab = {Scalar::utf8("a"), Scalar::utf8("b")};
  std::vector<Scalar> ba = {Scalar::utf8("b"), Scalar::utf8("a")};
  const Series x = series("c", {"k", "m", "n"}, columnar::column_from_codes_and_categories({0, 1, -1}, CategoricalMeta{ab, false}));
  const Series y = series("c", {"k", "m", "n"}, columnar::column_from_codes_and_categories({1, 1, 0}, CategoricalMeta{ba, false}));
  // y holds a, a, b.
  EXPECT_EQ(states(series_eq(x, y).values), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(states(series_ne(x, y).values), (std::vector<int>{0, 1, 1}));
}

}  // namespace compare_series_test_local
}  // namespace
}  // namespace qv::frame
