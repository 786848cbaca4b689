// reindex arguments: fill method, limit and tolerance, interval targets, the naive/aware
// check, reindex by level, the fill dtype of uniform frames, the target's name.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "index/index.h"
#include "index/label_name.h"
#include "index/multi_index.h"
#include "python/indexing/reindex_args.h"
#include "python/module/objects.h"
#include "python_test_support.h"

namespace qv::py::test {

namespace {
namespace reindex_args_test_local {

using types::IndexLabel;
using types::IntervalClosed;

IndexLabel rx_iv(double l, double r, IntervalClosed c = IntervalClosed::Right) {
  return IndexLabel::interval({l, r, c, types::IntervalSubtype::Float64});
}

index::Index rx_ints(std::vector<std::int64_t> v) {
  index::LabelVec out;
  for (std::int64_t x : v) out.push_back(IndexLabel::int64(x));
  return index::index_new(std::move(out));
}

frame::DataFrame rx_frame(const std::string& expr) {
  return frame::frame_clone(downcast<PyDataFrame>(eval(expr))->value);
}

}  // namespace reindex_args_test_local
}  // namespace

using namespace reindex_args_test_local;

TEST(ReindexArgs, FillMethodAndLimitRules) {
  for (const char* ok : {"pad", "ffill", "bfill", "nearest", "backfill"}) EXPECT_EQ(error_of([&] { validate_fill_method(ok); }), "");
  EXPECT_EQ(error_of([&] { validate_fill_method(std::nullopt); }), "");
  EXPECT_EQ(error_of([&] { validate_fill_method("PAD"); }),
            "ValueError: Invalid fill method. Expecting pad (ffill), backfill (bfill) or nearest. Got PAD");

  const index::Index cur = rx_ints({1, 2, 3});
  const std::string limit_msg = "ValueError: limit argument only valid if doing pad, backfill or nearest reindexing";
  EXPECT_EQ(error_of([&] { parse_reindex_fill_options(cur, 3, std::nullopt, true, nb::handle()); }), limit_msg);
  EXPECT_EQ(error_of([&] { parse_reindex_fill_options(cur, 3, std::nullopt, true, eval("None")); }), limit_msg);
  EXPECT_EQ(error_of([&] { parse_reindex_fill_options(cur, 3, std::nullopt, true, eval("0.5")); }),
            "ValueError: tolerance argument only valid if doing pad, backfill or nearest reindexing");
  EXPECT_FALSE(parse_reindex_fill_options(cur, 3, "pad", true, nb::handle()).has_value());
  EXPECT_FALSE(parse_reindex_fill_options(cur, 3, "pad", false, eval("None")).has_value());
}

TEST(ReindexArgs, ToleranceConversion) {
  const index::Index cur = rx_ints({1, 2, 3});
  EXPECT_EQ(*parse_reindex_fill_options(cur, 2, "pad", false, eval("0.5")), (std::vector<double>{0.5, 0.5}));
  EXPECT_EQ(*parse_reindex_fill_options(cur, 3, "pad", false, eval("[1, 2, 3]")), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(*parse_reindex_fill_options(cur, 2, "pad", false, eval("'1s'")), (std::vector<double>{1e9, 1e9}));
  EXPECT_EQ(*parse_reindex_fill_options(cur, 1, "pad", false, eval("datetime.timedelta(microseconds=2)")),
            (std::vector<double>{2000}));
  EXPECT_EQ(error_of([&] { parse_reindex_fill_options(cur, 3, "pad", false, eval("[1, 2]")); }),
            "ValueError: list-like tolerance size must match target index size");
  EXPECT_NE(error_of([&] { parse_reindex_fill_options(cur, 3, "pad", false, eval("'soon'")); }).find("ValueError"),
            std::string::npos);
  EXPECT_NE(error_of([&] { parse_reindex_fill_options(cur, 3, "pad", false, eval("object()")); }).find("TypeError"),
            std::string::npos);

  const index::Index text = index::index_new({IndexLabel::utf8("a")});
  EXPECT_EQ(error_of([&] { parse_reindex_fill_options(text, 1, "pad", false, eval("1")); }),
            "TypeError: unsupported operand type(s) for -: 'str' and 'str'");
  const index::Index flags = index::index_new({IndexLabel::int64(1), IndexLabel::boolean(true)});
  EXPECT_EQ(error_of([&] { parse_reindex_fill_options(flags, 1, "pad", false, eval("1")); }),
            "TypeError: unsupported operand type(s) for -: 'object' and 'object'");
}

TEST(ReindexArgs, IntervalTargets) {
  const index::Index touching = index::index_new({rx_iv(1, 2), rx_iv(0, 1)});
  EXPECT_FALSE(interval_index_overlaps(touching).overlapping);
  EXPECT_EQ(interval_index_overlaps(touching).sorted[0].left, 0.0);
  EXPECT_TRUE(interval_index_overlaps(index::index_new({rx_iv(0, 2), rx_iv(1, 3)})).overlapping);
  EXPECT_TRUE(interval_index_overlaps(index::index_new({rx_iv(0, 1, IntervalClosed::Both), rx_iv(1, 2, IntervalClosed::Left)})).overlapping);
  EXPECT_FALSE(interval_index_overlaps(index::index_new({rx_iv(0, 1, IntervalClosed::Left), rx_iv(1, 2, IntervalClosed::Both)})).overlapping);

  std::vector<IndexLabel> targets = {IndexLabel::float64(0.5), IndexLabel::int64(7)};
  auto got = interval_targets_for_points(touching, targets);
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(types::label_eq((*got)[0], rx_iv(0, 1)));
  EXPECT_TRUE(types::label_eq((*got)[1], IndexLabel::int64(7)));
  // Nothing numeric, nothing contained, or a flat axis: no replacement.
  EXPECT_FALSE(interval_targets_for_points(touching, std::vector<IndexLabel>{IndexLabel::int64(9)}).has_value());
  EXPECT_FALSE(interval_targets_for_points(touching, std::vector<IndexLabel>{IndexLabel::utf8("x")}).has_value());
  EXPECT_FALSE(interval_targets_for_points(rx_ints({1}), targets).has_value());
  EXPECT_EQ(error_of([&] { interval_targets_for_points(index::index_new({rx_iv(0, 2), rx_iv(1, 3)}), targets); }),
            "ValueError: cannot reindex on an axis with duplicate labels");
}

TEST(ReindexArgs, NaiveAwareMismatch) {
  index::Index naive = index::index_new({IndexLabel::datetime64(0)});
  index::Index aware = index::index_new({IndexLabel::datetime64(0)});
  aware.set_tz("UTC");
  EXPECT_TRUE(tz_naive_aware_mismatch(aware, naive));
  EXPECT_TRUE(tz_naive_aware_mismatch(aware, index::index_new({})));
  EXPECT_FALSE(tz_naive_aware_mismatch(aware, aware));
  EXPECT_FALSE(tz_naive_aware_mismatch(naive, naive));
  EXPECT_FALSE(tz_naive_aware_mismatch(aware, rx_ints({1})));
}

TEST(ReindexArgs, LevelPositions) {
  // Rows: (b, x) (a, y) (b, y) (a, x)
  index::MultiIndex mi = index::multiindex_from_arrays(
      {{IndexLabel::utf8("b"), IndexLabel::utf8("a"), IndexLabel::utf8("b"), IndexLabel::utf8("a")},
       {IndexLabel::utf8("x"), IndexLabel::utf8("y"), IndexLabel::utf8("y"), IndexLabel::utf8("x")}});
  std::vector<IndexLabel> yx = {IndexLabel::utf8("y"), IndexLabel::utf8("x")};
  // Ordered by the first level's sorted labels, then by target order.
  EXPECT_EQ(level_reindex_positions(mi, 1, yx), (std::vector<std::uint64_t>{1, 3, 2, 0}));
  std::vector<IndexLabel> only_b = {IndexLabel::utf8("b"), IndexLabel::utf8("zz")};
  EXPECT_EQ(level_reindex_positions(mi, 0, only_b), (std::vector<std::uint64_t>{0, 2}));
  std::vector<IndexLabel> twice = {IndexLabel::utf8("x"), IndexLabel::utf8("x")};
  EXPECT_EQ(error_of([&] { level_reindex_positions(mi, 1, twice); }),
            "NotImplementedError: Index._join_level on non-unique index is not implemented");
}

TEST(ReindexArgs, FillDtypeOfUniformFrames) {
  using types::DTypeKind;
  using types::Scalar;
  const frame::DataFrame ints_f = rx_frame("qv.DataFrame({'a': [1], 'b': [2]})");
  const frame::DataFrame bools = rx_frame("qv.DataFrame({'a': [True]})");
  const frame::DataFrame mixed = rx_frame("qv.DataFrame({'a': [1], 'b': [2.5]})");
  auto kind = [](std::optional<types::DType> d) { return d ? static_cast<int>(d->kind()) : -1; };
  EXPECT_EQ(kind(reindex_fill_dtype(ints_f, std::nullopt)), static_cast<int>(DTypeKind::Float64));
  EXPECT_EQ(kind(reindex_fill_dtype(ints_f, Scalar::float64(std::nan("")))), static_cast<int>(DTypeKind::Float64));
  EXPECT_EQ(kind(reindex_fill_dtype(ints_f, Scalar::int64(0))), -1);
  EXPECT_EQ(kind(reindex_fill_dtype(ints_f, Scalar::float64(0.5))), static_cast<int>(DTypeKind::Float64));
  EXPECT_EQ(kind(reindex_fill_dtype(ints_f, Scalar::null())), static_cast<int>(DTypeKind::Utf8));
  EXPECT_EQ(kind(reindex_fill_dtype(bools, std::nullopt)), static_cast<int>(DTypeKind::Utf8));
  EXPECT_EQ(kind(reindex_fill_dtype(bools, Scalar::boolean(false))), -1);
  EXPECT_EQ(kind(reindex_fill_dtype(mixed, std::nullopt)), -1);
  EXPECT_EQ(kind(reindex_fill_dtype(rx_frame("qv.DataFrame()"), std::nullopt)), -1);
}

TEST(ReindexArgs, TargetNameAndIdentity) {
  EXPECT_EQ(reindex_target_name(nb::handle()).kind, TargetName::Kind::Keep);
  EXPECT_EQ(reindex_target_name(eval("[1, 2]")).kind, TargetName::Kind::Keep);
  nb::object named = make("class T(list):\n    name = 'k'\nresult = T([1, 2])\n");
  TargetName set = reindex_target_name(named);
  ASSERT_EQ(set.kind, TargetName::Kind::Set);
  EXPECT_EQ(set.name->text, "k");
  nb::object unnamed = make("class T(list):\n    name = None\nresult = T([1, 2])\n");
  EXPECT_EQ(reindex_target_name(unnamed).kind, TargetName::Kind::Clear);

  index::Index cur = rx_ints({1, 2});
  cur.set_name(index::label_name_from_str("cur"));
  std::optional<index::Index> same = reindex_identity_index(cur, named, rx_ints({1, 2}));
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(same->name()->text, "k");
  same = reindex_identity_index(cur, eval("[1, 2]"), rx_ints({1, 2}));
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(same->name()->text, "cur");
  EXPECT_FALSE(reindex_identity_index(cur, eval("[2, 1]"), rx_ints({2, 1})).has_value());
}

}  // namespace qv::py::test

namespace qv::py::test {

// A plain index object tagged with categories carries them to the result; a label outside
// them is refused; an untagged target carries nothing.
TEST(ReindexArgs, TargetCategories) {
  nb::object obj = eval("qv.Series([1, 2], index=['a', 'b']).index");
  const index::Index labels = index::index_new({types::IndexLabel::utf8("a"), types::IndexLabel::utf8("b")});
  EXPECT_FALSE(reindex_target_categories(labels, obj).has_value());
  index::IndexCategories cats;
  cats.labels = {types::IndexLabel::utf8("a"), types::IndexLabel::utf8("b"), types::IndexLabel::utf8("c")};
  cats.ordered = true;
  downcast<PyIndex>(obj)->value.set_categories(std::make_shared<const index::IndexCategories>(cats));
  std::optional<index::Index> got = reindex_target_categories(labels, obj);
  ASSERT_TRUE(got.has_value());
  ASSERT_NE(got->categories(), nullptr);
  EXPECT_EQ(got->categories()->labels.size(), 3u);
  EXPECT_TRUE(got->categories()->ordered);
  const index::Index outside = index::index_new({types::IndexLabel::utf8("zz")});
  EXPECT_NE(error_of([&] { reindex_target_categories(outside, obj); }), "");
}

}  // namespace qv::py::test
