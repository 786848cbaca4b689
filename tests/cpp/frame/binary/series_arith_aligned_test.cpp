// Routes that lay two different indexes on one joint index.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame/binary/decision_ledger.h"
#include "frame/binary/series_arith.h"
#include "series_arith_support.h"

namespace qv::frame {
namespace {

using namespace series_testing;
using types::DTypeKind;

namespace series_arith_aligned_test_local {

Index unit_range(std::int64_t first, std::int64_t count) { return index::index_from_unit_range(first, count); }

bool nan_or_eq(const std::vector<double>& got, const std::vector<double>& want) {
  if (got.size() != want.size()) return false;
  for (std::size_t i = 0; i < got.size(); ++i)
    if (!(got[i] == want[i] || (std::isnan(got[i]) && std::isnan(want[i])))) return false;
  return true;
}

const double nan = std::nan("");

}  // namespace series_arith_aligned_test_local
using namespace series_arith_aligned_test_local;

TEST(SeriesArithAligned, IntSideGainingAbsentRowsComputesAsFloat) {
  const Series a = named("", text_index({"a", "b"}), i64s({1, 2}));
  const Series b = named("", text_index({"c", "b"}), i64s({10, 20}));
  const Series r = series_add_core(a, b);
  EXPECT_EQ(index_texts(r.index), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(r.values.dtype().is(DTypeKind::Float64));
  EXPECT_TRUE(nan_or_eq(as_doubles(r.values), {nan, 22.0, nan}));

  // Two float sides read through their positions without gathering.
  const Series fa = named("x", text_index({"b", "a"}), f64s({1.0, 2.0}));
  const Series fb = named("x", text_index({"a", "z"}), f64s({0.5, 4.0}));
  const Series fr = series_mul_core(fa, fb);
  EXPECT_EQ(fr.name.text, "x");
  EXPECT_EQ(index_texts(fr.index), (std::vector<std::string>{"a", "b", "z"}));
  EXPECT_TRUE(nan_or_eq(as_doubles(fr.values), {1.0, nan, nan}));
}

TEST(SeriesArithAligned, DuplicateLabelsKeepLeftEncounterOrder) {
  const Series a = named("", text_index({"b", "b", "a"}), f64s({1.0, 2.0, 3.0}));
  const Series b = named("", text_index({"b", "c"}), f64s({10.0, 20.0}));
  const Series r = series_add_core(a, b);
  EXPECT_EQ(index_texts(r.index), (std::vector<std::string>{"b", "b", "a", "c"}));
  EXPECT_TRUE(nan_or_eq(as_doubles(r.values), {11.0, 12.0, nan, nan}));
}

TEST(SeriesArithAligned, TouchingUnitRangesJoinWithoutLabels) {
  const Series a = named("", unit_range(0, 3), i64s({1, 2, 3}));
  const Series b = named("", unit_range(3, 3), i64s({4, 5, 6}));
  const Series r = series_add_core(a, b);
  EXPECT_EQ(index_texts(r.index), (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
  // A range source, never a list of labels.
  EXPECT_NE(r.index.labels().source_as<index::UnitRangeSource>(), nullptr);
  EXPECT_TRUE(r.values.dtype().is(DTypeKind::Float64));
  EXPECT_EQ(columnar::validity_count_valid(r.values.validity()), 0u);

  // Overlapping ranges compute the overlap.
  const Series c = named("", unit_range(1, 3), f64s({10.0, 20.0, 30.0}));
  const Series fa = named("", unit_range(0, 3), f64s({1.0, 2.0, 3.0}));
  EXPECT_TRUE(nan_or_eq(as_doubles(series_add_core(fa, c).values), {nan, 12.0, 23.0, nan}));

  // A gap between the ranges takes the aligned route.
  const Series g = named("", unit_range(5, 3), i64s({4, 5, 6}));
  const Series rg = series_add_core(a, g);
  EXPECT_EQ(index_texts(rg.index), (std::vector<std::string>{"0", "1", "2", "5", "6", "7"}));
}

TEST(SeriesArithAligned, UnitRangeNamesFollowBothIndexes) {
  Index l = unit_range(0, 2), r = unit_range(2, 2);
  EXPECT_FALSE(unit_range_joint_index(0, 4, l, r).name());
  l.set_name(index::label_name_from_str("k"));
  EXPECT_FALSE(unit_range_joint_index(0, 4, l, r).name());
  r.set_name(index::label_name_from_str("k"));
  EXPECT_EQ(unit_range_joint_index(0, 4, l, r).name()->text, "k");
  r.set_name(index::label_name_from_str("j"));
  EXPECT_FALSE(unit_range_joint_index(0, 4, l, r).name());
  EXPECT_EQ(index::index_len(unit_range_joint_index(-2, 4, l, r)), 4u);
}

TEST(SeriesArithAligned, AdmissionCountsTheJointRows) {
  const Series a = named("", text_index({"a", "b"}), f64s({1.0, 2.0}));
  const Series b = named("", text_index({"b", "c"}), f64s({1.0, 2.0}));
  RuntimePolicy policy;
  policy.row_budget = 2;
  DecisionLedger ledger;
  EXPECT_EQ(rejection_of([&] { eval_series_add(a, b, policy, ledger); }),
            "runtime policy rejected alignment admission");
  policy.mode = 1;
  EXPECT_EQ(index::index_len(eval_series_add(a, b, policy, ledger).index), 3u);
}

TEST(SeriesArithAlignPair, OuterSortsUnlessLabelsMatchInOrder) {
  const Series a = named("l", text_index({"b", "a"}), i64s({1, 2}));
  const Series b = named("r", text_index({"a", "b"}), i64s({3, 4}));
  auto [x, y] = align_series_pair(a, b, index::JoinHow::Outer);
  EXPECT_EQ(index_texts(x.index), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(x.name.text, "l");
  EXPECT_EQ(y.name.text, "r");
  EXPECT_EQ(as_doubles(x.values), (std::vector<double>{2.0, 1.0}));
  EXPECT_EQ(as_doubles(y.values), (std::vector<double>{3.0, 4.0}));

  // Identical unique labels keep their order.
  const Series c = named("", text_index({"b", "a"}), i64s({5, 6}));
  auto [p, q] = align_series_pair(a, c, index::JoinHow::Outer);
  EXPECT_EQ(index_texts(p.index), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(as_doubles(q.values), (std::vector<double>{5.0, 6.0}));

  // Extra labels: Int64 becomes Float64 with NaN, Utf8 stays Utf8 with missing rows.
  const Series t = named("", text_index({"a"}), texts({"s"}));
  auto [u, v] = align_series_pair(a, t, index::JoinHow::Outer);
  EXPECT_TRUE(u.values.dtype().is(DTypeKind::Int64));
  EXPECT_TRUE(v.values.dtype().is(DTypeKind::Utf8));
  EXPECT_TRUE(columnar::column_values(v.values)[1].is_missing());
  const Series w = named("", text_index({"a", "z"}), i64s({7, 8}));
  auto [m, n] = align_series_pair(a, w, index::JoinHow::Outer);
  EXPECT_TRUE(m.values.dtype().is(DTypeKind::Float64));
  EXPECT_TRUE(nan_or_eq(as_doubles(m.values), {2.0, 1.0, nan}));

  // Inner drops one-sided labels.
  auto [i1, i2] = align_series_pair(a, w, index::JoinHow::Inner);
  EXPECT_EQ(index_texts(i1.index), (std::vector<std::string>{"a"}));
  EXPECT_EQ(as_doubles(i2.values), (std::vector<double>{7.0}));
}

TEST(SeriesArithAlignPair, EqualIndexesWithRepeatsComeBackUnchanged) {
  const Index idx = text_index({"a", "a", "b"});
  const Series a = named("l", idx, i64s({1, 2, 3}));
  const Series b = named("r", idx, f64s({4.0, 5.0, 6.0}));
  for (auto how : {index::JoinHow::Inner, index::JoinHow::Left, index::JoinHow::Right, index::JoinHow::Outer}) {
    auto [x, y] = align_series_pair(a, b, how);
    EXPECT_EQ(index_texts(x.index), (std::vector<std::string>{"a", "a", "b"}));
    EXPECT_TRUE(x.values.dtype().is(DTypeKind::Int64));
    EXPECT_EQ(as_doubles(y.values), (std::vector<double>{4.0, 5.0, 6.0}));
  }
}

TEST(SeriesArithString, UnequalIndexesAlignBeforeConcatenation) {
  const Series a = named("", text_index({"x", "y"}), texts({"a", "b"}));
  const Series b = named("", text_index({"y", "z"}), texts({"c", "d"}));
  const Series r = series_add_core(a, b);
  EXPECT_EQ(index_texts(r.index), (std::vector<std::string>{"x", "y", "z"}));
  const auto v = columnar::column_values(r.values);
  EXPECT_TRUE(v[0].is_missing());
  EXPECT_EQ(v[1].as_utf8(), "bc");
  EXPECT_TRUE(v[2].is_missing());

  // Counts that gain missing rows stay counts.
  const Series n = named("", text_index({"y", "z"}), i64s({3, 2}));
  const Series rep = series_mul_core(a, n);
  const auto w = columnar::column_values(rep.values);
  ASSERT_EQ(w.size(), 3u);
  EXPECT_TRUE(w[0].is_missing());
  EXPECT_EQ(w[1].as_utf8(), "bbb");
  EXPECT_TRUE(w[2].is_missing());
  const Series t = named("", text_index({"y", "z"}), bools({1, 0}));
  EXPECT_EQ(columnar::column_values(series_mul_core(t, a).values)[1].as_utf8(), "b");
}

}  // namespace
}  // namespace qv::frame
