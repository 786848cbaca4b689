#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/series.h"
#include "frame/select/cross_sections.h"
#include "index/index_build.h"
#include "index/label_name.h"
#include "types/scalar_display.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace cross_sections_test_local {

using testing::index_texts;
using testing::cell_text;
using testing::joined;
using testing::labels_of;
using testing::values_of;
using testing::ints;
using testing::rejection_of;
using types::IndexLabel;
using types::Scalar;

IndexLabel i(std::int64_t v) { return IndexLabel::int64(v); }
IndexLabel s(const char* t) { return IndexLabel::utf8(t); }



Series over(index::LabelVec labels) {
  std::vector<std::int64_t> v(labels.size());
  for (std::size_t j = 0; j < v.size(); ++j) v[j] = 10 + static_cast<std::int64_t>(j);
  Index index = index::index_new(std::move(labels));
  index.set_name(index::label_name_from_str("k"));
  return series_new_named_str("s", std::move(index), ints(std::move(v)));
}

TEST(FrameRowAtLabel, FirstRowOfTheLabel) {
  DataFrame f = testing::frame_of({{"x", ints({1, 2, 3})}, {"y", ints({4, 5, 6})}});
  f.index = index::index_new({s("a"), s("b"), s("a")});
  const Series row = frame_row_at_label(f, s("a"));
  EXPECT_EQ(values_of(row), "1,4");
  EXPECT_EQ(labels_of(row), "x,y");
  EXPECT_EQ(values_of(frame_row_at_label(f, s("b"))), "2,5");
  try {
    frame_row_at_label(f, s("z"));
    FAIL() << "no error";
  } catch (const FrameError& e) {
    EXPECT_EQ(e.text(), "loc label not found: Utf8(\"z\")");
    EXPECT_EQ(e.category(), ErrorCategory::KeyError);
  }
  // A unique index is asked for the position.
  f.index = index::index_new({i(5), i(6), i(7)});
  EXPECT_EQ(values_of(frame_row_at_label(f, i(7))), "3,6");
  EXPECT_EQ(rejection_of([&] { frame_row_at_label(f, i(8)); }), "loc label not found: Int64(8)");
}

TEST(SeriesXsLabel, EveryRowOfTheLabel) {
  const Series src = over({s("a"), s("b"), s("a"), s("c"), s("a")});
  const Series got = series_xs_label(src, s("a"));
  EXPECT_EQ(values_of(got), "10,12,14");
  EXPECT_EQ(labels_of(got), "a,a,a");
  EXPECT_EQ(got.index.name()->text, "k");
  EXPECT_EQ(got.name.text, "s");
  EXPECT_EQ(values_of(series_xs_label(src, s("c"))), "13");
  EXPECT_EQ(rejection_of([&] { series_xs_label(src, s("q")); }), "xs: key 'Utf8(\"q\")' not found in index");
}

TEST(SeriesWithDefaultIndex, IntegerLabelsNoName) {
  const Series got = series_with_default_index(over({s("a"), s("b")}));
  EXPECT_EQ(labels_of(got), "0,1");
  EXPECT_FALSE(got.index.name().has_value());
  EXPECT_EQ(values_of(got), "10,11");
  EXPECT_EQ(index::index_len(series_with_default_index(over({})).index), 0u);
}

TEST(SeriesDropLabels, BothPathsAgree) {
  // Up to four labels on a unique index take per-label lookups; more take the sets;
  // a repeated index always takes the sets.
  const Series unique = over({s("a"), s("b"), s("c")});
  EXPECT_EQ(labels_of(series_drop_labels(unique, index::LabelVec{s("b"), s("b")})), "a,c");
  EXPECT_EQ(labels_of(series_drop_labels(unique, index::LabelVec{s("b"), s("b"), s("b"), s("b"), s("b")})), "a,c");
  EXPECT_EQ(values_of(series_drop_labels(unique, index::LabelVec{s("a"), s("c")})), "11");
  const Series repeated = over({s("a"), s("b"), s("a")});
  EXPECT_EQ(values_of(series_drop_labels(repeated, index::LabelVec{s("a")})), "11");
  const Series range = series_new_named_str("r", index::default_range_index(4), ints({1, 2, 3, 4}));
  EXPECT_EQ(labels_of(series_drop_labels(range, index::LabelVec{i(0), i(3)})), "1,2");

  for (const Series* src : {&unique, &repeated}) {
    for (const index::LabelVec& labels : {index::LabelVec{s("b"), s("z"), s("z")},
                                          index::LabelVec{s("b"), s("z"), s("z"), s("a"), s("a")}}) {
      try {
        series_drop_labels(*src, labels);
        FAIL() << "no error";
      } catch (const FrameError& e) {
        EXPECT_EQ(e.text(), "drop: labels [Utf8(\"z\"), Utf8(\"z\")] not found in index");
        EXPECT_EQ(e.category(), ErrorCategory::KeyError);
      }
    }
  }
}

}  // namespace cross_sections_test_local
}  // namespace
}  // namespace qv::frame
