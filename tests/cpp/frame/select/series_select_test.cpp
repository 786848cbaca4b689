#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/series.h"
#include "frame/select/series_select.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "index/label_name.h"
#include "types/scalar_display.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace series_select_test_local {

using testing::index_texts;
using testing::cell_text;
using testing::joined;
using testing::labels_of;
using testing::values_of;
using testing::ints;
using testing::kNaN;
using testing::rejection_of;
using types::IndexLabel;
using types::Scalar;

IndexLabel i(std::int64_t v) { return IndexLabel::int64(v); }
IndexLabel f(double v) { return IndexLabel::float64(v); }
IndexLabel s(const char* t) { return IndexLabel::utf8(t); }



Index named(Index index, const char* name) {
  index.set_name(index::label_name_from_str(name));
  return index;
}

// Values 10, 11, ... over the given labels, index named "k".
Series over(index::LabelVec labels) {
  std::vector<std::int64_t> v(labels.size());
  for (std::size_t j = 0; j < v.size(); ++j) v[j] = 10 + static_cast<std::int64_t>(j);
  return series_new_named_str("s", named(index::index_new(std::move(labels)), "k"), ints(std::move(v)));
}
Series over_range(std::int64_t n) {
  std::vector<std::int64_t> v(static_cast<std::size_t>(n));
  for (std::size_t j = 0; j < v.size(); ++j) v[j] = 10 + static_cast<std::int64_t>(j);
  return series_new_named_str("s", named(index::default_range_index(n), "k"), ints(std::move(v)));
}

Series bool_key(index::LabelVec labels, std::vector<Scalar> values) {
  return series_new_named_str("m", index::index_new(std::move(labels)), columnar::column_from_scalars(std::move(values)));
}

TEST(SeriesLocLabels, UnitRangeTakesExactIntegers) {
  const Series src = over_range(5);
  const Series got = series_loc_labels(src, index::LabelVec{i(3), f(1.0), i(3)});
  EXPECT_EQ(labels_of(got), "3,1,3");
  EXPECT_TRUE(index::index_values_slice(got.index)[1].is(types::IndexLabelKind::Int64));
  EXPECT_EQ(values_of(got), "13,11,13");
  ASSERT_TRUE(got.index.name());
  EXPECT_EQ(got.index.name()->text, "k");
  EXPECT_EQ(index_texts(src.index).size(), 5u);  // the source is untouched

  for (const IndexLabel& bad : {f(2.5), i(7), i(-1), s("a")}) {
    EXPECT_EQ(rejection_of([&] { series_loc_labels(src, index::LabelVec{i(0), bad}); }),
              "loc label not found: " + types::index_label_debug_fmt(bad));
  }
  EXPECT_EQ(rejection_of([&] { series_loc_labels(src, index::LabelVec{i(7)}); }), "loc label not found: Int64(7)");
  const Series none = series_loc_labels(src, index::LabelVec{});
  EXPECT_EQ(index::index_len(none.index), 0u);
  EXPECT_EQ(none.values.dtype().kind(), types::DTypeKind::Int64);
}

TEST(SeriesLocLabels, RepeatedIndexGivesEveryRow) {
  const Series src = over({s("a"), s("b"), s("a")});
  const Series got = series_loc_labels(src, index::LabelVec{s("a"), s("b")});
  EXPECT_EQ(labels_of(got), "a,a,b");
  EXPECT_EQ(values_of(got), "10,12,11");
  EXPECT_EQ(values_of(series_loc_labels(src, index::LabelVec{s("b"), s("b")})), "11,11");
  EXPECT_EQ(rejection_of([&] { series_loc_labels(src, index::LabelVec{s("a"), s("z")}); }),
            "loc label not found: Utf8(\"z\")");
}

TEST(SeriesLocLabels, UniqueIndexesThroughTheTypedLookups) {
  const Series text = over({s("x"), s("y"), s("z")});
  EXPECT_EQ(values_of(series_loc_labels(text, index::LabelVec{s("z"), s("x")})), "12,10");
  const Series sparse_ints = over({i(40), i(-3), i(7)});
  EXPECT_EQ(values_of(series_loc_labels(sparse_ints, index::LabelVec{i(7), f(40.0)})), "12,10");
  const Series floats = over({f(0.5), f(kNaN), f(-0.0)});
  EXPECT_EQ(values_of(series_loc_labels(floats, index::LabelVec{f(kNaN), f(0.0)})), "11,12");
  EXPECT_EQ(rejection_of([&] { series_loc_labels(sparse_ints, index::LabelVec{i(8)}); }),
            "loc label not found: Int64(8)");
}

TEST(SeriesFilterMask, LengthThenRows) {
  const Series src = over_range(5);
  const std::vector<std::uint8_t> short_mask{1, 0, 1, 0};
  EXPECT_EQ(rejection_of([&] { series_filter_mask(src, short_mask); }),
            "boolean index has wrong length: 4 instead of 5");
  const std::vector<std::uint8_t> mask{1, 0, 0, 1, 1};
  // The dense path (Int64 values on a range) and the general one (text labels) agree.
  const Series dense = series_filter_mask(src, mask);
  EXPECT_TRUE(series_filter_mask_dense(src, mask).has_value());
  EXPECT_EQ(labels_of(dense), "0,3,4");
  EXPECT_EQ(values_of(dense), "10,13,14");
  EXPECT_EQ(dense.index.name()->text, "k");
  const Series text = over({s("a"), s("b"), s("c"), s("d"), s("e")});
  EXPECT_FALSE(series_filter_mask_dense(text, mask).has_value());
  const Series general = series_filter_mask(text, mask);
  EXPECT_EQ(labels_of(general), "a,d,e");
  EXPECT_EQ(values_of(general), "10,13,14");

  // Float values with missing rows decline the dense path but keep their dtype.
  Series holes = series_new_named_str("h", index::default_range_index(3),
                                      columnar::column_from_scalars({Scalar::float64(1.5), Scalar::null(),
                                                                     Scalar::float64(2.5)}));
  const std::vector<std::uint8_t> m3{0, 1, 1};
  const Series kept = series_filter_mask(holes, m3);
  EXPECT_EQ(labels_of(kept), "1,2");
  EXPECT_EQ(kept.values.dtype().kind(), holes.values.dtype().kind());
}

TEST(SeriesSelectBySeries, BooleanKeys) {
  const Series src = over({s("a"), s("b"), s("c"), s("d")});
  // Same labels in another order: selected by label, in the Series' order; a missing
  // key value and a label the key lacks select nothing.
  const Series key = bool_key({s("d"), s("b"), s("a")},
                              {Scalar::boolean(true), Scalar::boolean(true), Scalar::null()});
  const Series got = series_select_by_series(src, key);
  EXPECT_EQ(labels_of(got), "b,d");
  EXPECT_EQ(values_of(got), "11,13");

  // Equal indexes read the key positionally.
  const Series same = bool_key({s("a"), s("b"), s("c"), s("d")},
                               {Scalar::boolean(false), Scalar::boolean(true), Scalar::boolean(true),
                                Scalar::boolean(false)});
  EXPECT_EQ(labels_of(series_select_by_series(src, same)), "b,c");

  // A repeated label on the Series side takes every row of a true label.
  const Series rep = over({s("a"), s("b"), s("a")});
  EXPECT_EQ(values_of(series_select_by_series(rep, bool_key({s("a"), s("b")},
                                                           {Scalar::boolean(true), Scalar::boolean(false)}))),
            "10,12");
  EXPECT_EQ(rejection_of([&] {
              series_select_by_series(rep, bool_key({s("a"), s("a")}, {Scalar::boolean(true), Scalar::boolean(true)}));
            }),
            "cannot reindex on an axis with duplicate labels");
}

TEST(SeriesSelectBySeries, FloatMaskLabelsKeyCanonically) {
  // -0.0 finds 0.0 and any NaN finds the NaN label, also through the duplicate path.
  const Series src = over({f(0.0), f(kNaN), f(0.0), f(1.5)});
  const Series key = bool_key({f(-0.0), f(-kNaN), f(1.5)},
                              {Scalar::boolean(true), Scalar::boolean(true), Scalar::boolean(false)});
  EXPECT_EQ(values_of(series_select_by_series(src, key)), "10,11,12");
}

TEST(SeriesSelectBySeries, LabelKeys) {
  const Series src = over({s("a"), s("b"), s("c")});
  const Series labels = bool_key({i(0), i(1)}, {Scalar::utf8("c"), Scalar::utf8("a")});
  EXPECT_EQ(labels_of(series_select_by_series(src, labels)), "c,a");
  const Series with_none = bool_key({i(0), i(1)}, {Scalar::utf8("c"), Scalar::null()});
  EXPECT_EQ(rejection_of([&] { series_select_by_series(src, with_none); }),
            "set_index does not support missing label values");
  // A NaN value is a label, not a missing mask entry.
  const Series nan_src = over({f(kNaN), f(2.0)});
  const Series nan_key = bool_key({i(0)}, {Scalar::float64(kNaN)});
  EXPECT_EQ(values_of(series_select_by_series(nan_src, nan_key)), "10");
}

TEST(SeriesSlices, LabelSlices) {
  const Series src = over({i(10), i(20), i(30), i(40)});
  EXPECT_EQ(values_of(series_loc_slice(src, i(15), i(30))), "11,12");
  EXPECT_EQ(values_of(series_loc_slice(src, std::nullopt, i(20))), "10,11");
  EXPECT_EQ(values_of(series_loc_slice(src, i(35), std::nullopt)), "13");
  EXPECT_EQ(index::index_len(series_loc_slice(src, i(50), std::nullopt).index), 0u);
  EXPECT_EQ(series_loc_slice_positions(src, i(20), i(40)), (std::vector<std::uint64_t>{1, 2, 3}));
  const Series text = over({s("b"), s("a"), s("c")});
  EXPECT_EQ(rejection_of([&] { series_loc_slice(text, s("z"), std::nullopt); }),
            "loc slice start label not found: Utf8(\"z\")");
  EXPECT_EQ(values_of(series_loc_slice(text, s("a"), s("c"))), "11,12");
  EXPECT_EQ(index::index_len(series_loc_slice(over({}), s("a"), s("b")).index), 0u);
}

TEST(SeriesSlices, PositionRanges) {
  const Series src = over_range(5);
  struct Case {
    std::optional<std::int64_t> start, stop;
    const char* labels;
  };
  for (const Case& c : {Case{-2, std::nullopt, "3,4"}, Case{7, std::nullopt, ""}, Case{1, 3, "1,2"},
                        Case{-9, 1, "0"}, Case{3, 1, ""}, Case{std::nullopt, -3, "0,1"}}) {
    const Series got = series_slice_range(src, c.start, c.stop);
    EXPECT_EQ(labels_of(got), c.labels);
    EXPECT_EQ(got.index.name()->text, "k");
  }
}

TEST(SeriesSlices, PositionRuns) {
  const Series src = over_range(5);
  const Series back = series_slice_positions(src, 4, -2, 3);
  EXPECT_EQ(labels_of(back), "4,2,0");
  EXPECT_EQ(values_of(back), "14,12,10");
  EXPECT_EQ(rejection_of([&] { series_slice_positions(src, 4, -2, 4); }),
            "iloc slice of 4 rows from 4 by -2 out of bounds for length 5");
  EXPECT_EQ(rejection_of([&] { series_slice_positions(src, 0, 0, 2); }),
            "iloc slice of 2 rows from 0 by 0 out of bounds for length 5");
  EXPECT_EQ(rejection_of([&] { series_slice_positions(src, 5, 1, 1); }),
            "iloc slice of 1 rows from 5 by 1 out of bounds for length 5");
  EXPECT_EQ(index::index_len(series_slice_positions(src, 9, 3, 0).index), 0u);
  // Text labels are taken; values that are not plain numbers are gathered.
  const Series text = series_new_named_str(
      "t", index::index_new({s("a"), s("b"), s("c"), s("d")}),
      columnar::column_from_scalars({Scalar::utf8("w"), Scalar::utf8("x"), Scalar::utf8("y"), Scalar::utf8("z")}));
  const Series odd = series_slice_positions(text, 1, 2, 2);
  EXPECT_EQ(labels_of(odd), "b,d");
  EXPECT_EQ(values_of(odd), "x,z");
}

TEST(SeriesSlices, FrequencyFollowsTheStep) {
  constexpr std::int64_t kDay = 86'400'000'000'000LL;
  index::LabelVec days;
  for (std::int64_t d = 0; d < 6; ++d) days.push_back(IndexLabel::datetime64(d * kDay));
  Series src = over(std::move(days));
  src.index = index::index_with_freq(src.index, std::string("D"));
  EXPECT_EQ(series_slice_positions(src, 0, 2, 3).index.freq(), std::optional<std::string>("2D"));
  EXPECT_EQ(series_slice_positions(src, 0, 3, 2).index.freq(), std::optional<std::string>("3D"));
  EXPECT_EQ(series_slice_positions(src, 1, 1, 3).index.freq(), std::optional<std::string>("D"));
}

}  // namespace series_select_test_local
}  // namespace
}  // namespace qv::frame
