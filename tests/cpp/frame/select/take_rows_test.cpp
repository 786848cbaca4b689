#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "frame/model/row_ops.h"
#include "frame/select/take_rows.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace take_rows_test_local {

using testing::column_values;
using testing::frame_of;
using testing::index_texts;
using testing::ints;
using testing::rejection_of;
using types::IndexLabel;

Index text_index(std::vector<std::string> texts) {
  index::LabelVec labels;
  for (auto& t : texts) labels.push_back(IndexLabel::utf8(std::move(t)));
  return index::index_new(std::move(labels));
}

DataFrame with_index(DataFrame f, Index index) {
  f.index = std::move(index);
  return f;
}

TEST(TakeRows, NormalizePositionsCountsFromTheEndAndRefusesOutside) {
  struct Case {
    std::int64_t position;
    std::string expected;  // the normalised position or the error
  };
  const Case cases[] = {
      {-1, "4"}, {-5, "0"}, {0, "0"}, {4, "4"},
      {-6, "take: index -6 out of bounds for axis 0 with size 5"},
      {5, "take: index 5 out of bounds for axis 0 with size 5"},
      {INT64_MIN, "take: index -9223372036854775808 out of bounds for axis 0 with size 5"},
  };
  for (const Case& c : cases) {
    const std::int64_t p[] = {c.position};
    std::string got;
    try {
      got = std::to_string(normalize_take_positions(p, 5, 0).at(0));
    } catch (const FrameError& e) {
      got = e.text();
    }
    EXPECT_EQ(got, c.expected) << c.position;
  }
  EXPECT_EQ(rejection_of([] { normalize_take_positions({}, std::uint64_t{1} << 63, 1); }),
            "take: axis 1 is too large to index safely");
  const std::int64_t positions[] = {0, 9};
  EXPECT_EQ(rejection_of([&] { frame_take(frame_of({{"a", ints({1, 2})}}), positions, 0); }),
            "take: index 9 out of bounds for axis 0 with size 2");
}

TEST(TakeRows, RangeIndexBecomesComputedInt64LabelsInAnyOrderWithRepeats) {
  DataFrame src = frame_of({{"a", ints({10, 11, 12, 13, 14})}, {"b", ints({20, 21, 22, 23, 24})}});
  src.index = index::range_index_from_parts(100, 110, 2);
  src.index.set_name(LabelName{"rows", std::nullopt});
  const std::uint64_t positions[] = {4, 0, 0, 2};
  const DataFrame out = frame_take_rows(src, positions);
  EXPECT_EQ(index_texts(out.index), (std::vector<std::string>{"108", "100", "100", "104"}));
  EXPECT_FALSE(out.index.range_span().has_value());
  ASSERT_TRUE(out.index.name().has_value());
  EXPECT_EQ(out.index.name()->text, "rows");
  EXPECT_EQ(column_values(out, 0), (std::vector<std::int64_t>{14, 10, 10, 12}));
  EXPECT_EQ(column_values(out, 1), (std::vector<std::int64_t>{24, 20, 20, 22}));
  // Consecutive positions still give typed labels, not a range.
  const std::uint64_t run[] = {1, 2};
  EXPECT_FALSE(frame_take_rows(src, run).index.range_span().has_value());
}

TEST(TakeRows, EmptyTakeKeepsColumnsNamesAndFlags) {
  DataFrame src = frame_of({{"a", ints({1, 2})}, {"b", ints({3, 4})}, {"a", ints({5, 6})}});
  src.allows_duplicate_labels = false;
  const DataFrame out = frame_take_rows(src, {});
  EXPECT_EQ(frame_row_count(out), 0u);
  EXPECT_EQ(testing::names_of(out), (NameList{"a", "b", "a"}));
  EXPECT_FALSE(out.allows_duplicate_labels);
  EXPECT_EQ(index::index_dtype_name(out.index), "int64");
}

TEST(TakeRows, TextAndTypedIndexesTakeTheirLabels) {
  const DataFrame src = with_index(frame_of({{"a", ints({1, 2, 3})}}), text_index({"x", "y", "z"}));
  const std::uint64_t positions[] = {2, 1};
  EXPECT_EQ(index_texts(frame_take_rows(src, positions).index), (std::vector<std::string>{"z", "y"}));
  // A typed Int64 index, array built or not, gives the same labels.
  for (bool build : {false, true}) {
    const DataFrame typed = with_index(frame_of({{"a", ints({1, 2, 3})}}), index::index_from_int64_vec({7, 8, 9}));
    if (build) index::index_int64_values(typed.index);
    const std::uint64_t one[] = {1};
    EXPECT_EQ(index_texts(frame_take_rows(typed, one).index), (std::vector<std::string>{"8"})) << build;
  }
}

TEST(TakeRows, DatetimeLabelsKeepTheirZoneButNotTheFrequency) {
  DataFrame src = frame_of({{"a", ints({1, 2, 3})}});
  src.index = index::index_with_freq(
      index::index_with_tz(*index::index_from_datetime_range(0, 86400000000000, 3), "UTC"), "D");
  const std::uint64_t positions[] = {2, 0};
  const DataFrame out = frame_take_rows(src, positions);
  EXPECT_EQ(out.index.tz(), std::optional<std::string>("UTC"));
  EXPECT_FALSE(out.index.freq().has_value());
  EXPECT_EQ(types::label_to_string(out.index.labels().label_at(1)), types::label_to_string(src.index.labels().label_at(0)));
}

TEST(TakeRows, OrderFactsFollowThePositions) {
  const DataFrame src = with_index(frame_of({{"a", ints({1, 2, 3})}}), index::index_from_int64_vec({1, 2, 3}));
  ASSERT_TRUE(index::index_is_monotonic_increasing(src.index));
  ASSERT_FALSE(index::index_has_duplicates(src.index));
  const std::uint64_t up[] = {0, 2};
  const std::uint64_t down[] = {2, 0};
  const std::uint64_t repeat[] = {1, 1};
  EXPECT_TRUE(index::index_is_monotonic_increasing(frame_take_rows(src, up).index));
  const DataFrame reversed = frame_take_rows(src, down);
  EXPECT_FALSE(index::index_is_monotonic_increasing(reversed.index));
  EXPECT_TRUE(index::index_is_monotonic_decreasing(reversed.index));
  EXPECT_TRUE(index::index_has_duplicates(frame_take_rows(src, repeat).index));
}

TEST(TakeRows, ParallelGatherMatchesTheSerialOne) {
  // 2 columns x 8,192 rows crosses the fan-out gate, 8,191 does not; both must agree
  // with a plain loop.
  for (std::uint64_t n : {8191u, 8192u, 20000u}) {
    std::vector<std::int64_t> a(n), b(n), c(n);
    std::iota(a.begin(), a.end(), 0);
    for (std::uint64_t i = 0; i < n; ++i) b[i] = static_cast<std::int64_t>(i * 3), c[i] = -static_cast<std::int64_t>(i);
    const DataFrame src = frame_of({{"a", ints(a)}, {"b", ints(b)}, {"c", ints(c)}});
    std::mt19937_64 rng(n);
    std::vector<std::uint64_t> positions(n);
    for (auto& p : positions) p = rng() % n;
    const DataFrame out = frame_take_rows(src, positions);
    const auto got_a = column_values(out, 0), got_b = column_values(out, 1), got_c = column_values(out, 2);
    for (std::uint64_t i = 0; i < n; ++i) {
      ASSERT_EQ(got_a[i], a[positions[i]]);
      ASSERT_EQ(got_b[i], b[positions[i]]);
      ASSERT_EQ(got_c[i], c[positions[i]]);
    }
    EXPECT_EQ(testing::names_of(out), (NameList{"a", "b", "c"}));
  }
}

DataFrame with_row_multiindex() {
  DataFrame f = frame_of({{"v", ints({1, 2, 3})}});
  MultiIndex mi = index::multiindex_with_names(
      index::multiindex_from_arrays({{IndexLabel::utf8("a"), IndexLabel::utf8("a"), IndexLabel::utf8("b")},
                                     {IndexLabel::int64(1), IndexLabel::int64(2), IndexLabel::int64(1)}}),
      {LabelName{"k", std::nullopt}, LabelName{"n", std::nullopt}});
  f.index = text_index({"a|1", "a|2", "b|1"});
  f.row_multiindex = std::move(mi);
  return f;
}

TEST(TakeRows, RowMultiIndexIsTakenWithItsNames) {
  const DataFrame src = with_row_multiindex();
  const std::uint64_t positions[] = {2, 0};
  const DataFrame out = frame_take_rows(src, positions);
  ASSERT_TRUE(out.row_multiindex.has_value());
  EXPECT_EQ(testing::level_texts(*out.row_multiindex, 0), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(testing::level_texts(*out.row_multiindex, 1), (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(out.row_multiindex->names.at(1)->text, "n");
  const std::uint64_t past[] = {3};
  EXPECT_EQ(rejection_of([&] { multiindex_meta_take(*src.row_multiindex, past); }),
            "row position 3 out of bounds for MultiIndex height 3");
}

TEST(TakeRows, BoundedTakeChecksEveryPosition) {
  const DataFrame src = frame_of({{"a", ints({1, 2, 3, 4, 5})}});
  const std::uint64_t positions[] = {1, 7, 5};
  EXPECT_EQ(rejection_of([&] { frame_take_rows_bounded(src, positions); }), "row position 7 out of bounds for length 5");
}

TEST(TakeRows, XsSelectsEveryMatchingRow) {
  const DataFrame src =
      with_index(frame_of({{"a", ints({0, 1, 2, 3, 4})}}), text_index({"a", "b", "a", "c", "a"}));
  const DataFrame out = frame_xs_rows(src, IndexLabel::utf8("a"));
  EXPECT_EQ(column_values(out, 0), (std::vector<std::int64_t>{0, 2, 4}));
  EXPECT_EQ(rejection_of([&] { frame_xs_rows(src, IndexLabel::utf8("z")); }), "xs: key Utf8(\"z\") not found in index");
  // On a row MultiIndex the key is matched on level 0, which is then dropped.
  const DataFrame multi = frame_xs_rows(with_row_multiindex(), IndexLabel::utf8("a"));
  EXPECT_EQ(column_values(multi, 0), (std::vector<std::int64_t>{1, 2}));
  EXPECT_FALSE(multi.row_multiindex.has_value());
  EXPECT_EQ(index_texts(multi.index), (std::vector<std::string>{"1", "2"}));
}

TEST(TakeRows, BoolStatesMarkMissingAndNonBooleanRows) {
  EXPECT_EQ(column_take_bool_states(nullptr, std::nullopt, 3), (std::vector<std::uint8_t>{2, 2, 2}));
  const Column flags = columnar::column_from_bool_vec({true, false, true});
  const columnar::OptPosition positions[] = {2, std::nullopt, 1};
  EXPECT_EQ(column_take_bool_states(&flags, positions, 3), (std::vector<std::uint8_t>{1, 2, 0}));
  const Column mixed = columnar::column_from_scalars(
      {types::Scalar::boolean(true), types::Scalar::int64(1), types::Scalar::null(), types::Scalar::boolean(false)});
  EXPECT_EQ(column_take_bool_states(&mixed, std::nullopt, 4), (std::vector<std::uint8_t>{1, 2, 2, 0}));
  const Column numbers = ints({1, 0});
  EXPECT_EQ(column_take_bool_states(&numbers, std::nullopt, 2), (std::vector<std::uint8_t>{2, 2}));
}

}  // namespace take_rows_test_local
}  // namespace
}  // namespace qv::frame
