#include "index/index_slice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "index/index_build.h"
#include "index/index_meta.h"
#include "index/multi_index.h"
#include "label_helpers.h"

namespace qv::index::test::index_slice_test {
namespace {

std::vector<IndexLabel> ints(std::initializer_list<std::int64_t> v) {
  std::vector<IndexLabel> out;
  for (const std::int64_t x : v) out.push_back(I(x));
  return out;
}

TEST(IndexPositionSlice, RangesStayRangesWithTheirSpan) {
  const Index r = default_range_index(100);
  const Index s = index_position_slice(r, 10, 5);
  const auto* unit = s.labels().source_as<UnitRangeSource>();
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->start, 10);
  EXPECT_EQ(unit->len, 5u);
  EXPECT_EQ(s.range_span(), (std::optional<RangeSpan>(RangeSpan{10, 15, 1})));

  const Index stepped = index_position_slice(range_index_from_parts(0, 30, 3), 2, 3);
  const auto* affine = stepped.labels().source_as<AffineRangeSource>();
  ASSERT_NE(affine, nullptr);
  EXPECT_EQ(texts_of(stepped), debug_texts(ints({6, 9, 12})));
  EXPECT_EQ(stepped.range_span(), (std::optional<RangeSpan>(RangeSpan{6, 15, 3})));

  // A plain range without a span gets none.
  EXPECT_FALSE(index_position_slice(index_from_unit_range(0, 10), 2, 3).stored_range_span().has_value());
  // A huge range is sliced without building anything.
  const Index huge = default_range_index(std::int64_t{1} << 40);
  const Index tail = index_position_slice(huge, (std::uint64_t{1} << 40) - 2, 10);
  EXPECT_EQ(texts_of(tail), debug_texts(ints({(std::int64_t{1} << 40) - 2, (std::int64_t{1} << 40) - 1})));
  EXPECT_EQ(huge.labels().materialised_if_built(), nullptr);
  // Positions past 2^63 of the widest range.
  const Index widest = range_index_from_parts(INT64_MIN, INT64_MAX, 1);
  const Index far = index_position_slice(widest, (std::uint64_t{1} << 63) + 5, 3);
  EXPECT_EQ(texts_of(far), debug_texts(ints({5, 6, 7})));
  EXPECT_EQ(far.range_span(), (std::optional<RangeSpan>(RangeSpan{5, 8, 1})));
}

TEST(IndexPositionSlice, ClipsToTheIndex) {
  struct Case {
    const char* what;
    std::uint64_t start;
    std::uint64_t count;
    std::vector<IndexLabel> expected;
  };
  const std::vector<Case> cases = {
      {"inside", 1, 2, {S("b"), S("c")}},
      {"count past the end", 2, 100, {S("c"), S("d")}},
      {"count overflowing", 3, UINT64_MAX, {S("d")}},
      {"start past the end", 9, 2, {}},
      {"nothing", 0, 0, {}},
  };
  const Index labels = index_new({S("a"), S("b"), S("c"), S("d")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(texts_of(index_position_slice(labels, c.start, c.count)), debug_texts(c.expected));
    // The same cut from a range source, whose start moves past its end.
    EXPECT_EQ(index_len(index_position_slice(*range_index_storage_index(INT64_MAX - 3, 1, 4), c.start, c.count)),
              c.expected.size());
  }
}

TEST(IndexPositionSlice, ViewsShareTheirArrays) {
  // Two-run source: inside one run stays a run, across both copies labels.
  const Index two(*two_run_int64_storage(AffineRun{0, 1, 5}, AffineRun{100, 1, 5}));
  const Index across = index_position_slice(two, 3, 4);
  EXPECT_EQ(texts_of(across), debug_texts(ints({3, 4, 100, 101})));
  const Index second = index_position_slice(two, 6, 2);
  EXPECT_NE(second.labels().source_as<UnitRangeSource>(), nullptr);
  EXPECT_EQ(texts_of(second), debug_texts(ints({101, 102})));

  // Strided views and built typed values become strided views of the same array.
  const SharedI64 values = columnar::share_vec(std::vector<std::int64_t>{0, 10, 20, 30, 40, 50, 60, 70});
  const Index strided(*strided_view_storage(values, 1, 2, 4));
  const Index cut = index_position_slice(strided, 1, 2);
  const auto* view = cut.labels().source_as<StridedViewSource>();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->values, values);
  EXPECT_EQ(texts_of(cut), debug_texts(ints({30, 50})));
  const Index typed = index_from_int64_vec({7, 8, 9});
  EXPECT_NE(index_position_slice(typed, 1, 1).labels().source_as<StridedViewSource>(), nullptr);

  // Slicing a slice views the same shared labels again.
  const Index labels = index_new({S("a"), S("b"), S("c"), S("d")});
  const Index once = index_position_slice(labels, 1, 3);
  const Index twice = index_position_slice(once, 1, 1);
  const auto* a = once.labels().source_as<SliceViewSource>();
  const auto* b = twice.labels().source_as<SliceViewSource>();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->labels, b->labels);
  EXPECT_EQ(texts_of(twice), debug_texts({S("c")}));

  // Datetime ranges stay ranges; a text buffer not yet built is copied.
  const Index dates = index_position_slice(*index_from_datetime_range(0, 10, 5), 2, 2);
  EXPECT_NE(dates.labels().source_as<DatetimeRangeSource>(), nullptr);
  EXPECT_EQ(texts_of(dates), debug_texts({DT(20), DT(30)}));
  const Index texts(utf8_buffer_storage(columnar::share_vec(std::vector<char>{'a', 'b', 'c'}),
                                        columnar::share_vec(std::vector<std::uint64_t>{0, 1, 1, 3})));
  EXPECT_EQ(texts_of(index_position_slice(texts, 1, 2)), debug_texts({S(""), S("bc")}));
}

TEST(IndexPositionSlice, KeepsMetadataAndCutsRowMultiIndex) {
  Index dates = index_with_tz(index_from_datetime_ns({1, 2, 3}), "UTC");
  dates.set_name(label_name_from_str("when"));
  dates = index_with_freq(std::move(dates), "D");
  const Index s = index_position_slice(dates, 1, 2);
  EXPECT_NE(s.id(), dates.id());
  EXPECT_EQ(s.name()->text, "when");
  EXPECT_EQ(s.freq(), std::optional<std::string>("D"));
  EXPECT_EQ(s.tz(), std::optional<std::string>("UTC"));

  const Index rows = index_with_row_multiindex(
      index_new({S("r0"), S("r1"), S("r2")}), multiindex_from_arrays({{S("a"), S("b"), S("c")}, ints({1, 2, 3})}));
  const Index cut = index_position_slice(rows, 1, 5);
  ASSERT_NE(cut.row_multiindex(), nullptr);
  EXPECT_EQ(debug_texts(cut.row_multiindex()->levels[0]), debug_texts({S("b"), S("c")}));
  EXPECT_EQ(debug_texts(cut.row_multiindex()->levels[1]), debug_texts(ints({2, 3})));

  // A record shorter than the index cannot give the rows: the slice carries none.
  const Index short_rows =
      index_replace_row_multiindex(index_new({S("r0"), S("r1"), S("r2")}), multiindex_from_arrays({{S("a")}}));
  EXPECT_EQ(index_position_slice(short_rows, 1, 2).row_multiindex(), nullptr);
  EXPECT_EQ(texts_of(index_position_slice(short_rows, 1, 2)), debug_texts({S("r1"), S("r2")}));
}

}  // namespace
}  // namespace qv::index::test::index_slice_test
