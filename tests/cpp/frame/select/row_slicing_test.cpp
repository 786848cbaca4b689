#include <gtest/gtest.h>

#include <numeric>

#include "columnar/storage/column_views.h"
#include "frame/select/row_slicing.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace row_slicing_test_local {

using testing::column_values;
using testing::frame_of;
using testing::index_texts;
using testing::ints;
using testing::rejection_of;
using types::IndexLabel;
using Ints = std::vector<std::int64_t>;
using Texts = std::vector<std::string>;

std::vector<std::int64_t> iota_values(std::uint64_t n, std::int64_t from = 0) {
  std::vector<std::int64_t> v(n);
  std::iota(v.begin(), v.end(), from);
  return v;
}

Column texts(const Texts& values) {
  std::vector<types::Scalar> s;
  for (const auto& t : values) s.push_back(types::Scalar::utf8(t));
  return columnar::column_from_scalars(std::move(s));
}

Index int_index(std::vector<std::int64_t> labels) { return index::index_from_int64_vec(std::move(labels)); }

TEST(RowSlicing, ResolvedSlicesTakeTheirRowsOrFailWithTheBoundsText) {
  struct Case {
    std::uint64_t start;
    std::int64_t step;
    std::uint64_t count;
    Ints rows;  // empty with `error` set: the expected failure
    std::string error;
  };
  const std::string oob = "iloc slice of {} rows from {} by {} out of bounds for length 5";
  const Case cases[] = {
      {2, -1, 3, {2, 1, 0}, ""},
      {2, -1, 4, {}, "iloc slice of 4 rows from 2 by -1 out of bounds for length 5"},
      {0, 2, 3, {0, 2, 4}, ""},
      {0, 2, 4, {}, "iloc slice of 4 rows from 0 by 2 out of bounds for length 5"},
      {1, 1, 4, {1, 2, 3, 4}, ""},
      {4, -2, 3, {4, 2, 0}, ""},
      {9, 1, 0, {}, ""},  // nothing to take: any start
      {0, 0, 0, {}, "iloc slice of 0 rows from 0 by 0 out of bounds for length 5"},
      {0, 0, 1, {}, "iloc slice of 1 rows from 0 by 0 out of bounds for length 5"},
      {5, 1, 1, {}, "iloc slice of 1 rows from 5 by 1 out of bounds for length 5"},
      {1, INT64_MAX, 2, {}, "iloc slice of 2 rows from 1 by 9223372036854775807 out of bounds for length 5"},
      {4, INT64_MIN, 2, {}, "iloc slice of 2 rows from 4 by -9223372036854775808 out of bounds for length 5"},
      {0, 1, UINT64_MAX, {}, "iloc slice of 18446744073709551615 rows from 0 by 1 out of bounds for length 5"},
  };
  // A range index, typed Int64 labels and text labels take different routes.
  DataFrame ranged = frame_of({{"a", ints(iota_values(5, 10))}, {"s", texts({"p", "q", "r", "s", "t"})}});
  DataFrame typed = ranged;
  typed.index = int_index({0, 1, 2, 3, 4});
  DataFrame text = ranged;
  text.index = index::index_new({IndexLabel::utf8("0"), IndexLabel::utf8("1"), IndexLabel::utf8("2"),
                                 IndexLabel::utf8("3"), IndexLabel::utf8("4")});
  for (const DataFrame* src : {&ranged, &typed, &text}) {
    for (const Case& c : cases) {
      const std::string what = std::to_string(c.start) + "," + std::to_string(c.step) + "," + std::to_string(c.count);
      if (!c.error.empty()) {
        EXPECT_EQ(rejection_of([&] { frame_slice_rows(*src, c.start, c.step, c.count); }), c.error) << what;
        continue;
      }
      const DataFrame out = frame_slice_rows(*src, c.start, c.step, c.count);
      Ints values = column_values(out, 0);
      for (auto& v : values) v -= 10;
      EXPECT_EQ(values, c.rows) << what;
      Texts labels;
      for (auto r : c.rows) labels.push_back(std::to_string(r));
      EXPECT_EQ(index_texts(out.index), labels) << what;
      EXPECT_EQ(testing::names_of(out), (NameList{"a", "s"})) << what;
      EXPECT_EQ(testing::kind_at(out, 1), types::DTypeKind::Utf8) << what;
    }
  }
}

TEST(RowSlicing, RangeIndexStaysARangeWithItsNameAndRepeatedColumns) {
  DataFrame src = frame_of({{"a", ints(iota_values(8))}, {"a", ints(iota_values(8, 100))}});
  src.index = index::range_index_from_parts(10, 26, 2);
  src.index.set_name(LabelName{"r", std::nullopt});
  const DataFrame out = frame_slice_rows(src, 7, -3, 3);
  ASSERT_TRUE(out.index.range_span().has_value());
  EXPECT_EQ(out.index.range_span()->start, 24);
  EXPECT_EQ(out.index.range_span()->step, -6);
  EXPECT_EQ(index_texts(out.index), (Texts{"24", "18", "12"}));
  EXPECT_EQ(out.index.name()->text, "r");
  EXPECT_EQ(testing::names_of(out), (NameList{"a", "a"}));
  EXPECT_EQ(column_values(out, 0), (Ints{7, 4, 1}));
  EXPECT_EQ(column_values(out, 1), (Ints{107, 104, 101}));
}

TEST(RowSlicing, LongStridesAgreeAcrossColumnKinds) {
  // Past the stride threshold float and int columns are strided, text gathered.
  const std::uint64_t n = 5000;
  std::vector<double> f(n);
  Texts t(n);
  for (std::uint64_t i = 0; i < n; ++i) f[i] = static_cast<double>(i) / 2, t[i] = std::to_string(i);
  DataFrame src = frame_of({{"i", ints(iota_values(n))}, {"f", columnar::column_from_f64_vec(f)}, {"t", texts(t)}});
  src.index = int_index(iota_values(n, 1000));
  const DataFrame out = frame_slice_rows(src, 4999, -7, 700);
  const auto fs = *columnar::column_f64_slice(*frame_column_at(out, 1));
  const auto ts = columnar::column_values(*frame_column_at(out, 2));
  const auto is = column_values(out, 0);
  for (std::uint64_t k = 0; k < 700; ++k) {
    const std::uint64_t r = 4999 - 7 * k;
    ASSERT_EQ(is[k], static_cast<std::int64_t>(r));
    ASSERT_EQ(fs[k], f[r]);
    ASSERT_EQ(ts[k].as_utf8(), t[r]);
    ASSERT_EQ(types::label_to_string(out.index.labels().label_at(k)), std::to_string(1000 + r));
  }
}

TEST(RowSlicing, FrequencyFollowsTheStep) {
  struct Case {
    std::optional<std::string> freq;
    std::int64_t step;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"D", 3, "3D"},       {"D", 1, "D"},         {"D", -1, "-1D"},          {"2h", 2, "4h"},
      {"-1min", -1, "min"}, {"D", 0, std::nullopt}, {"MS", 2, std::nullopt},   {std::nullopt, 2, std::nullopt},
      {"W-SUN", 1, std::nullopt}, {"4611686018427387904ns", 2, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(freq_step_nanos(c.freq, c.step), c.expected) << c.freq.value_or("none");

  const std::int64_t day = 86'400'000'000'000;
  DataFrame daily = frame_of({{"a", ints(iota_values(7))}});
  daily.index = index::index_with_freq(*index::index_from_datetime_range(0, day, 7), "D");
  EXPECT_EQ(frame_slice_rows(daily, 0, 3, 3).index.freq(), std::optional<std::string>("3D"));
  EXPECT_EQ(frame_slice_rows(daily, 1, 1, 3).index.freq(), std::optional<std::string>("D"));
  EXPECT_EQ(frame_slice_rows(daily, 6, -2, 4).index.freq(), std::optional<std::string>("-2D"));
  EXPECT_EQ(column_values(frame_slice_rows(daily, 0, 3, 3), 0), (Ints{0, 3, 6}));
  const DataFrame plain = frame_of({{"a", ints(iota_values(7))}});
  EXPECT_FALSE(frame_slice_rows(plain, 0, 3, 3).index.freq().has_value());
}

TEST(RowSlicing, RowMultiIndexIsSlicedWithTheRows) {
  DataFrame src = frame_of({{"v", ints({1, 2, 3, 4})}});
  src.row_multiindex = index::multiindex_from_arrays(
      {{IndexLabel::utf8("a"), IndexLabel::utf8("a"), IndexLabel::utf8("b"), IndexLabel::utf8("b")},
       {IndexLabel::int64(1), IndexLabel::int64(2), IndexLabel::int64(1), IndexLabel::int64(2)}});
  const DataFrame out = frame_slice_rows(src, 3, -2, 2);
  ASSERT_TRUE(out.row_multiindex.has_value());
  EXPECT_EQ(testing::level_texts(*out.row_multiindex, 0), (Texts{"b", "a"}));
  EXPECT_EQ(testing::level_texts(*out.row_multiindex, 1), (Texts{"2", "2"}));
  EXPECT_EQ(column_values(out, 0), (Ints{4, 2}));
}

TEST(RowSlicing, LabelBoundsSelectInclusiveRows) {
  DataFrame src = frame_of({{"a", ints({0, 1, 2, 3, 4})}, {"a", ints({5, 6, 7, 8, 9})}});
  src.index = int_index({10, 20, 30, 40, 50});
  src.index.set_name(LabelName{"k", std::nullopt});
  using L = std::optional<IndexLabel>;
  struct Case {
    L start, stop;
    Ints rows;
  };
  const Case cases[] = {
      {IndexLabel::int64(20), IndexLabel::int64(40), {1, 2, 3}},
      {std::nullopt, IndexLabel::int64(25), {0, 1}},   // sorted: bounds need not be present
      {IndexLabel::int64(45), std::nullopt, {4}},
      {std::nullopt, std::nullopt, {0, 1, 2, 3, 4}},
      {IndexLabel::int64(40), IndexLabel::int64(20), {}},
      {IndexLabel::int64(60), std::nullopt, {}},
  };
  for (const Case& c : cases) {
    const DataFrame out = frame_rows_between_labels(src, c.start, c.stop);
    EXPECT_EQ(column_values(out, 0), c.rows);
    EXPECT_EQ(testing::names_of(out), (NameList{"a", "a"}));
    Ints second = column_values(out, 1);
    for (auto& v : second) v -= 5;
    EXPECT_EQ(second, c.rows);
    if (!c.rows.empty()) {
      EXPECT_EQ(out.index.name()->text, "k");
    }
  }
  // Unsorted labels need both bounds present.
  DataFrame unsorted = src;
  unsorted.index = int_index({30, 10, 50, 20, 40});
  EXPECT_EQ(column_values(frame_rows_between_labels(unsorted, IndexLabel::int64(10), IndexLabel::int64(20)), 0),
            (Ints{1, 2, 3}));
  EXPECT_EQ(rejection_of([&] { frame_rows_between_labels(unsorted, IndexLabel::int64(11), std::nullopt); }),
            "loc slice start label not found: Int64(11)");
  EXPECT_EQ(rejection_of([&] { frame_rows_between_labels(unsorted, std::nullopt, IndexLabel::int64(12)); }),
            "loc slice stop label not found: Int64(12)");
}

TEST(RowSlicing, LabelBoundsOnAFrameWithoutRowsKeepTheColumns) {
  DataFrame src = frame_of({{"x", ints({})}, {"y", columnar::column_from_f64_vec({})}});
  src.index = int_index({});
  src.index.set_name(LabelName{"k", std::nullopt});
  const DataFrame out = frame_rows_between_labels(src, IndexLabel::int64(1), IndexLabel::utf8("nowhere"));
  EXPECT_EQ(testing::names_of(out), (NameList{"x", "y"}));
  EXPECT_EQ(testing::kind_at(out, 0), types::DTypeKind::Int64);
  EXPECT_EQ(testing::kind_at(out, 1), types::DTypeKind::Float64);
  EXPECT_EQ(frame_row_count(out), 0u);
  EXPECT_FALSE(out.index.name().has_value());
}

}  // namespace row_slicing_test_local
}  // namespace
}  // namespace qv::frame
