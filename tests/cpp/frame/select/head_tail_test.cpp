#include <gtest/gtest.h>

#include <numeric>

#include "frame/model/series.h"
#include "frame/select/head_tail.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace head_tail_test_local {

using testing::column_values;
using testing::frame_of;
using testing::index_texts;
using testing::ints;
using types::IndexLabel;
using Ints = std::vector<std::int64_t>;
using Texts = std::vector<std::string>;

// Five rows on range labels 100, 102, ... named "r", a repeated column name, a row
// MultiIndex and a column MultiIndex.
DataFrame five_rows() {
  DataFrame f = frame_of({{"a", ints({0, 1, 2, 3, 4})}, {"a", ints({10, 11, 12, 13, 14})},
                          {"f", columnar::column_from_f64_vec({0.5, 1.5, 2.5, 3.5, 4.5})}});
  f.index = index::range_index_from_parts(100, 110, 2);
  f.index.set_name(LabelName{"r", std::nullopt});
  f.row_multiindex = index::multiindex_from_arrays(
      {{IndexLabel::utf8("p"), IndexLabel::utf8("q"), IndexLabel::utf8("r"), IndexLabel::utf8("s"),
        IndexLabel::utf8("t")},
       {IndexLabel::int64(0), IndexLabel::int64(1), IndexLabel::int64(2), IndexLabel::int64(3),
        IndexLabel::int64(4)}});
  f.column_multiindex = index::multiindex_from_arrays(
      {{IndexLabel::utf8("x"), IndexLabel::utf8("x"), IndexLabel::utf8("y")},
       {IndexLabel::int64(1), IndexLabel::int64(2), IndexLabel::int64(3)}});
  f.allows_duplicate_labels = false;
  return f;
}

TEST(HeadTail, WindowsOfBothSigns) {
  struct Case {
    std::int64_t n;
    Ints head, tail;
  };
  const Case cases[] = {
      {2, {0, 1}, {3, 4}},
      {-2, {0, 1, 2}, {2, 3, 4}},
      {10, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}},
      {-10, {}, {}},
      {0, {}, {}},
      {5, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}},
      {-5, {}, {}},
      {INT64_MIN, {}, {}},
      {INT64_MAX, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}},
  };
  const DataFrame src = five_rows();
  const Series series = series_new_named_str("s", src.index, columnar::column_from_i64_vec({0, 1, 2, 3, 4}));
  for (const Case& c : cases) {
    for (const bool head : {true, false}) {
      const Ints& rows = head ? c.head : c.tail;
      const std::string what = std::string(head ? "head " : "tail ") + std::to_string(c.n);
      const DataFrame out = head ? frame_head(src, c.n) : frame_tail(src, c.n);
      EXPECT_EQ(column_values(out, 0), rows) << what;
      Ints second = column_values(out, 1);
      for (auto& v : second) v -= 10;
      EXPECT_EQ(second, rows) << what;
      EXPECT_EQ(testing::names_of(out), (NameList{"a", "a", "f"})) << what;
      EXPECT_EQ(testing::kind_at(out, 2), types::DTypeKind::Float64) << what;
      Texts labels, level0;
      for (auto r : rows) {
        labels.push_back(std::to_string(100 + 2 * r));
        level0.push_back(std::string(1, static_cast<char>('p' + r)));
      }
      EXPECT_EQ(index_texts(out.index), labels) << what;
      ASSERT_TRUE(out.row_multiindex.has_value()) << what;
      EXPECT_EQ(testing::level_texts(*out.row_multiindex, 0), level0) << what;
      ASSERT_TRUE(out.column_multiindex.has_value()) << what;
      EXPECT_EQ(testing::level_texts(*out.column_multiindex, 0), (Texts{"x", "x", "y"})) << what;
      EXPECT_FALSE(out.allows_duplicate_labels) << what;

      const Series s = head ? series_head(series, c.n) : series_tail(series, c.n);
      auto values = *columnar::column_i64_slice(s.values);
      EXPECT_EQ(Ints(values.begin(), values.end()), rows) << what;
      EXPECT_EQ(index_texts(s.index), labels) << what;
      EXPECT_EQ(s.name.text, "s") << what;
    }
  }
}

TEST(HeadTail, RangeIndexStaysARangeWithItsName) {
  const DataFrame out = frame_tail(five_rows(), 3);
  ASSERT_TRUE(out.index.range_span().has_value());
  EXPECT_EQ(out.index.range_span()->start, 104);
  EXPECT_EQ(out.index.range_span()->step, 2);
  ASSERT_TRUE(out.index.name().has_value());
  EXPECT_EQ(out.index.name()->text, "r");
  // The source is left as it was.
  const DataFrame src = five_rows();
  (void)frame_head(src, 1);
  EXPECT_EQ(frame_row_count(src), 5u);
}

TEST(HeadTail, FrameWithoutRowsOrColumns) {
  const DataFrame empty_rows = frame_of({{"a", ints({})}});
  EXPECT_EQ(frame_row_count(frame_head(empty_rows, 3)), 0u);
  EXPECT_EQ(frame_row_count(frame_tail(empty_rows, -3)), 0u);
  EXPECT_EQ(testing::names_of(frame_tail(empty_rows, 3)), (NameList{"a"}));
}

}  // namespace head_tail_test_local
}  // namespace
}  // namespace qv::frame
