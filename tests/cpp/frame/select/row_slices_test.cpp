#include <gtest/gtest.h>

#include <numeric>

#include "frame/select/row_slices.h"
#include "types/scalar_display.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace row_slices_test_local {

using testing::column_values;
using testing::frame_of;
using testing::index_texts;
using testing::ints;
using testing::rejection_of;
using types::IndexLabel;

std::vector<std::int64_t> iota_values(std::uint64_t n) {
  std::vector<std::int64_t> v(n);
  std::iota(v.begin(), v.end(), 0);
  return v;
}

DataFrame counting_frame(std::uint64_t n) { return frame_of({{"a", ints(iota_values(n))}, {"b", ints(iota_values(n))}}); }

TEST(RowSlices, RangeBoundsFollowPythonSlices) {
  using Opt = std::optional<std::int64_t>;
  struct Case {
    Opt start, stop;
    std::vector<std::int64_t> rows;
  };
  const Case cases[] = {
      {-3, std::nullopt, {7, 8, 9}}, {12, std::nullopt, {}},  {std::nullopt, -20, {}}, {4, 2, {}},
      {2, 5, {2, 3, 4}},            {-20, 2, {0, 1}},         {8, 100, {8, 9}},
  };
  const DataFrame src = counting_frame(10);
  for (const Case& c : cases) {
    const DataFrame out = frame_row_range(src, c.start, c.stop);
    EXPECT_EQ(column_values(out, 1), c.rows) << c.start.value_or(-99) << ":" << c.stop.value_or(-99);
    EXPECT_EQ(testing::names_of(out), (NameList{"a", "b"}));
  }
  // A slice of a range index stays a range.
  const DataFrame sliced = frame_row_range(src, 3, 6);
  ASSERT_TRUE(sliced.index.range_span().has_value());
  EXPECT_EQ(index_texts(sliced.index), (std::vector<std::string>{"3", "4", "5"}));
}

TEST(RowSlices, EmptyRangeKeepsTheFrequency) {
  DataFrame src = counting_frame(3);
  src.index = index::index_with_freq(*index::index_from_datetime_range(0, 86400000000000, 3), "D");
  const DataFrame out = frame_row_range(src, 5, std::nullopt);
  EXPECT_EQ(frame_row_count(out), 0u);
  EXPECT_EQ(out.index.freq(), std::optional<std::string>("D"));
}

TEST(RowSlices, RangeOfARowMultiIndexTakesItsLabels) {
  DataFrame src = frame_of({{"v", ints({1, 2, 3})}});
  src.row_multiindex = index::multiindex_from_arrays(
      {{IndexLabel::utf8("a"), IndexLabel::utf8("b"), IndexLabel::utf8("c")},
       {IndexLabel::int64(1), IndexLabel::int64(2), IndexLabel::int64(3)}});
  src.index = index::index_new({IndexLabel::utf8("a|1"), IndexLabel::utf8("b|2"), IndexLabel::utf8("c|3")});
  const DataFrame out = frame_row_range(src, 1, std::nullopt);
  ASSERT_TRUE(out.row_multiindex.has_value());
  EXPECT_EQ(testing::level_texts(*out.row_multiindex, 0), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(column_values(out, 0), (std::vector<std::int64_t>{2, 3}));
}

TEST(RowSlices, FastSliceDeclinesWhatItCannotDo) {
  const DataFrame small = counting_frame(10);
  struct Case {
    std::uint64_t start;
    std::int64_t step;
    std::uint64_t count;
  };
  // Step 0, count 0, a start past the rows, a last row past either end.
  const Case declined[] = {{0, 0, 3}, {0, 1, 0}, {10, 1, 1}, {5, 3, 3}, {1, -1, 3}, {0, INT64_MIN, 2}};
  for (const Case& c : declined) {
    EXPECT_FALSE(frame_slice_rows_fast(small, c.start, c.step, c.count, true).has_value()) << c.start << "," << c.step;
  }
  // Small columns are not strided without a gather.
  EXPECT_FALSE(frame_slice_rows_fast(small, 0, 1, 3, false).has_value());
  auto down = frame_slice_rows_fast(small, 9, -3, 4, true);
  ASSERT_TRUE(down.has_value());
  EXPECT_EQ(column_values(*down, 0), (std::vector<std::int64_t>{9, 6, 3, 0}));
  EXPECT_EQ(index_texts(down->index), (std::vector<std::string>{"9", "6", "3", "0"}));
  EXPECT_TRUE(index::index_is_monotonic_decreasing(down->index));
}

TEST(RowSlices, FastSliceOfLargeColumnsSharesAndStaysLazy) {
  const DataFrame src = counting_frame(4096);
  auto out = frame_slice_rows_fast(src, 100, 1, 2000, false);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(column_values(*out, 0).front(), 100);
  EXPECT_EQ(column_values(*out, 1).back(), 2099);
  EXPECT_EQ(index::index_len(out->index), 2000u);
  EXPECT_FALSE(out->index.labels().materialised_if_built());
  EXPECT_EQ(types::label_to_string(out->index.labels().label_at(1999)), "2099");
  // A stride over typed Int64 labels is a view of them.
  DataFrame typed = src;
  typed.index = index::index_from_int64_vec(iota_values(4096));
  auto strided = frame_slice_rows_fast(typed, 1, 2, 2000, false);
  ASSERT_TRUE(strided.has_value());
  EXPECT_EQ(types::label_to_string(strided->index.labels().label_at(3)), "7");
  EXPECT_EQ(column_values(*strided, 0)[3], 7);
  // Float64 strides downward are copied too; a text column needs the gather.
  std::vector<double> halves(4096);
  std::vector<types::Scalar> texts;
  for (std::uint64_t i = 0; i < 4096; ++i) halves[i] = 0.5 * static_cast<double>(i), texts.push_back(types::Scalar::utf8("t" + std::to_string(i)));
  const DataFrame floats = frame_of({{"f", columnar::column_from_f64_vec(halves)}});
  auto backwards = frame_slice_rows_fast(floats, 4095, -5, 3, false);
  ASSERT_TRUE(backwards.has_value());
  const auto got = *columnar::column_f64_slice(*frame_column_at(*backwards, 0));
  EXPECT_EQ(std::vector<double>(got.begin(), got.end()), (std::vector<double>{2047.5, 2045.0, 2042.5}));
  const DataFrame text = frame_of({{"f", columnar::column_from_f64_vec(halves)}, {"t", columnar::column_from_scalars(texts)}});
  EXPECT_FALSE(frame_slice_rows_fast(text, 0, 2, 10, false).has_value());
  auto gathered = frame_slice_rows_fast(text, 0, 2, 10, true);
  ASSERT_TRUE(gathered.has_value());
  EXPECT_EQ(types::scalar_fmt(columnar::column_values(*frame_column_at(*gathered, 1))[9]), "t18");
}

TEST(RowSlices, MasksSelectTheirTrueRows) {
  const DataFrame src = counting_frame(8);
  struct Case {
    std::vector<std::uint8_t> mask;
    std::vector<std::int64_t> rows;
  };
  const Case cases[] = {
      {{0, 1, 0, 1, 0, 1, 0, 1}, {1, 3, 5, 7}},  // a progression of step 2
      {{0, 1, 0, 1, 1, 0, 0, 0}, {1, 3, 4}},     // broken at 4
      {{0, 0, 0, 0, 0, 1, 0, 0}, {5}},
      {{0, 0, 0, 0, 0, 0, 0, 0}, {}},
      {{1, 1, 1, 1, 1, 1, 1, 1}, {0, 1, 2, 3, 4, 5, 6, 7}},
      // Bytes other than 1 are true rows, and the compaction stays inside its list.
      {{0, 1, 0, 1, 1, 2, 0, 255}, {1, 3, 4, 5, 7}},
  };
  for (const Case& c : cases) {
    const DataFrame out = frame_rows_by_mask(src, c.mask);
    EXPECT_EQ(column_values(out, 0), c.rows);
    std::vector<std::string> labels;
    for (auto r : c.rows) labels.push_back(std::to_string(r));
    EXPECT_EQ(index_texts(out.index), labels);
    EXPECT_EQ(testing::names_of(out), (NameList{"a", "b"}));
  }
  const std::uint8_t short_mask[] = {1, 0, 1, 0};
  EXPECT_EQ(rejection_of([&] { frame_rows_by_mask(counting_frame(5), short_mask); }),
            "boolean index has wrong length: 4 instead of 5");
}

TEST(RowSlices, MaskHintAndLargeProgressionsAgreeWithTheScan) {
  const DataFrame src = counting_frame(3000);
  std::vector<std::uint8_t> mask(3000, 0);
  for (std::uint64_t i = 500; i < 2500; ++i) mask[i] = 1;
  const auto plain = column_values(frame_rows_by_mask(src, mask), 0);
  const auto hinted = column_values(frame_rows_by_mask(src, mask, RowRunHint{500, 1, 2000}), 0);
  EXPECT_EQ(plain, hinted);
  ASSERT_EQ(plain.size(), 2000u);
  EXPECT_EQ(plain.front(), 500);
  std::vector<std::uint8_t> every_other(3000, 0);
  for (std::uint64_t i = 0; i < 3000; i += 2) every_other[i] = 1;
  const auto halves = column_values(frame_rows_by_mask(src, every_other), 1);
  ASSERT_EQ(halves.size(), 1500u);
  EXPECT_EQ(halves[1499], 2998);
}

}  // namespace row_slices_test_local
}  // namespace
}  // namespace qv::frame
