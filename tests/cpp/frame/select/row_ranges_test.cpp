#include <gtest/gtest.h>

#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/select/row_ranges.h"
#include "frame/sort/frame_sort.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace row_ranges_test_local {

using testing::column_values;
using testing::frame_of;
using testing::index_texts;
using testing::ints;
using testing::kNaN;
using testing::rejection_of;
using types::IndexLabel;
using Ints = std::vector<std::int64_t>;
using Texts = std::vector<std::string>;

IndexLabel I(std::int64_t v) { return IndexLabel::int64(v); }
IndexLabel S(std::string v) { return IndexLabel::utf8(std::move(v)); }

// Rows labelled 10, 20, 30, 40: "a" misses row 20, "b" misses row 30, "c" is complete.
DataFrame asof_frame() {
  DataFrame f = frame_of({{"a", columnar::column_from_f64_vec({1.0, kNaN, 3.0, 4.0})},
                          {"b", columnar::column_from_f64_vec({5.0, 6.0, kNaN, 8.0})},
                          {"c", ints({9, 10, 11, 12})}});
  f.index = index::index_from_int64_vec({10, 20, 30, 40});
  return f;
}

// The values of a Series as texts ("nan" for missing).
Texts series_texts(const Series& s) {
  Texts out;
  for (const auto& v : columnar::column_values(s.values)) {
    if (v.is_missing()) {
      out.push_back("nan");
    } else {
      const double x = v.is(types::ScalarTag::Float64) ? v.as_f64() : static_cast<double>(v.as_int64());
      out.push_back(types::label_to_string(types::IndexLabel::float64(x)));
    }
  }
  return out;
}

TEST(RowRanges, AsofStepsBackToTheLastCompleteRow) {
  using Subset = std::optional<std::vector<std::string>>;
  struct Case {
    std::int64_t where;
    Subset subset;
    Texts values;  // a, b, c
  };
  const Case cases[] = {
      {25, std::nullopt, {"1.0", "5.0", "9.0"}},        // row 20 misses "a"
      {20, Subset{{"b"}}, {"nan", "6.0", "10.0"}},       // a missing value outside the subset is returned
      {35, Subset{{"a"}}, {"3.0", "nan", "11.0"}},
      {35, std::nullopt, {"1.0", "5.0", "9.0"}},
      {100, Subset{{"c", "a"}}, {"4.0", "8.0", "12.0"}},
      {5, std::nullopt, {"nan", "nan", "nan"}},          // before the first label
  };
  const DataFrame src = asof_frame();
  for (const Case& c : cases) {
    const Series out = frame_asof(src, I(c.where), c.subset);
    EXPECT_EQ(series_texts(out), c.values) << c.where;
    EXPECT_EQ(index_texts(out.index), (Texts{"a", "b", "c"}));
    EXPECT_EQ(out.name.text, std::to_string(c.where));
  }
  EXPECT_EQ(rejection_of([&] { frame_asof(src, I(25), Subset{{"a", "z"}}); }),
            "asof: subset column 'z' not found");
  EXPECT_EQ(rejection_of([&] { frame_asof(src, I(25), Subset{{"z"}}); }), "asof: subset column 'z' not found");
  DataFrame empty = frame_of({{"a", ints({})}});
  empty.index = index::index_from_int64_vec({});
  EXPECT_EQ(series_texts(frame_asof(empty, I(1), std::nullopt)), (Texts{"nan"}));
}

TEST(RowRanges, AsofReadsRepeatedColumnNamesByPosition) {
  DataFrame src = frame_of({{"a", ints({1, 2})}, {"a", columnar::column_from_f64_vec({kNaN, 7.0})}});
  src.index = index::index_from_int64_vec({1, 2});
  EXPECT_EQ(series_texts(frame_asof(src, I(1), std::nullopt)), (Texts{"nan", "nan"}));
  EXPECT_EQ(series_texts(frame_asof(src, I(2), std::nullopt)), (Texts{"2.0", "7.0"}));
}

TEST(RowRanges, AsofSeesMissingValuesOfEveryKind) {
  // Text and datetime columns miss row 3, the int column is complete.
  columnar::ValidityMask validity = columnar::validity_new_all_valid(3);
  columnar::validity_set(validity, 1, false);
  DataFrame src = frame_of({{"t", columnar::column_from_scalars({types::Scalar::utf8("x"), types::Scalar::utf8("y"),
                                                                  types::Scalar::null()})},
                            {"d", columnar::column_from_datetime_vec_with_validity({1, 2, 3}, std::move(validity))},
                            {"i", ints({4, 5, 6})}});
  src.index = index::index_from_int64_vec({1, 2, 3});
  const auto row_of = [&](std::optional<std::vector<std::string>> subset) {
    return columnar::column_values(frame_asof(src, I(3), subset).values)[2].as_int64();
  };
  EXPECT_EQ(row_of(std::vector<std::string>{"i"}), 6);
  EXPECT_EQ(row_of(std::vector<std::string>{"t"}), 5);
  EXPECT_EQ(row_of(std::vector<std::string>{"d"}), 6);  // "d" misses only the row labelled 2
  EXPECT_EQ(row_of(std::nullopt), 4);
}

TEST(RowRanges, TruncateCutsColumnsByPositionAndKeepsBothMultiIndexes) {
  // Two columns share the name "a": each keeps its own values.
  DataFrame src = frame_of({{"a", ints({0, 1, 2, 3, 4})}, {"a", ints({10, 11, 12, 13, 14})}});
  src.index = index::index_from_int64_vec({1, 2, 3, 4, 5});
  src.index.set_name(LabelName{"k", std::nullopt});
  src.row_multiindex = index::multiindex_from_arrays(
      {{S("p"), S("q"), S("r"), S("s"), S("t")}, {I(1), I(2), I(3), I(4), I(5)}});
  src.column_multiindex = index::multiindex_from_arrays({{S("x"), S("y")}, {I(1), I(2)}});
  const DataFrame out = frame_truncate_rows(src, I(2), I(4));
  EXPECT_EQ(column_values(out, 0), (Ints{1, 2, 3}));
  EXPECT_EQ(column_values(out, 1), (Ints{11, 12, 13}));
  EXPECT_EQ(testing::names_of(out), (NameList{"a", "a"}));
  EXPECT_EQ(index_texts(out.index), (Texts{"2", "3", "4"}));
  EXPECT_EQ(out.index.name()->text, "k");
  ASSERT_TRUE(out.row_multiindex.has_value());
  EXPECT_EQ(testing::level_texts(*out.row_multiindex, 0), (Texts{"q", "r", "s"}));
  ASSERT_TRUE(out.column_multiindex.has_value());
  EXPECT_EQ(testing::level_texts(*out.column_multiindex, 0), (Texts{"x", "y"}));

  EXPECT_EQ(column_values(frame_truncate_rows(src, I(4), std::nullopt), 1), (Ints{13, 14}));
  EXPECT_EQ(column_values(frame_truncate_rows(src, std::nullopt, I(1)), 0), (Ints{0}));
  EXPECT_EQ(frame_row_count(frame_truncate_rows(src, I(6), std::nullopt)), 0u);
  EXPECT_EQ(rejection_of([&] { frame_truncate_rows(src, I(4), I(2)); }), "Truncate: 2 must be after 4");
  DataFrame unsorted = src;
  unsorted.index = index::index_from_int64_vec({3, 1, 2, 5, 4});
  EXPECT_EQ(rejection_of([&] { frame_truncate_rows(unsorted, I(1), I(2)); }), "truncate requires a sorted index");
}

TEST(RowRanges, RowSpanTakesPositionsAndClips) {
  DataFrame src = frame_of({{"a", ints({0, 1, 2, 3})}, {"a", ints({4, 5, 6, 7})}});
  src.allows_duplicate_labels = false;
  const DataFrame out = frame_row_span(src, 1, 3);
  EXPECT_EQ(column_values(out, 0), (Ints{1, 2}));
  EXPECT_EQ(column_values(out, 1), (Ints{5, 6}));
  EXPECT_EQ(index_texts(out.index), (Texts{"1", "2"}));
  EXPECT_FALSE(out.allows_duplicate_labels);
  EXPECT_EQ(column_values(frame_row_span(src, 2, 99), 1), (Ints{6, 7}));
  EXPECT_EQ(frame_row_count(frame_row_span(src, 3, 1)), 0u);
  EXPECT_EQ(frame_row_count(frame_row_span(src, 9, 12)), 0u);
}

TEST(RowRanges, XsLevelRowsDropsTheKeyLevels) {
  DataFrame src = frame_of({{"v", ints({1, 2, 3, 4})}});
  src.row_multiindex = index::multiindex_with_names(
      index::multiindex_from_arrays({{S("a"), S("a"), S("b"), S("a")},
                                     {I(1), I(2), I(1), I(1)},
                                     {S("u"), S("v"), S("w"), S("x")}}),
      {LabelName{"k", std::nullopt}, LabelName{"n", std::nullopt}, LabelName{"m", std::nullopt}});
  src.column_multiindex = index::multiindex_from_arrays({{S("top")}, {S("v")}});

  const IndexLabel one[] = {S("a")};
  const DataFrame two_left = frame_xs_level_rows(src, one);
  EXPECT_EQ(column_values(two_left, 0), (Ints{1, 2, 4}));
  ASSERT_TRUE(two_left.row_multiindex.has_value());
  EXPECT_EQ(testing::level_texts(*two_left.row_multiindex, 0), (Texts{"1", "2", "1"}));
  EXPECT_EQ(testing::level_texts(*two_left.row_multiindex, 1), (Texts{"u", "v", "x"}));
  EXPECT_TRUE(two_left.column_multiindex.has_value());

  const IndexLabel pair[] = {S("a"), I(1)};
  const DataFrame flat = frame_xs_level_rows(src, pair);
  EXPECT_FALSE(flat.row_multiindex.has_value());
  EXPECT_EQ(index_texts(flat.index), (Texts{"u", "x"}));
  EXPECT_EQ(flat.index.name()->text, "m");
  EXPECT_EQ(column_values(flat, 0), (Ints{1, 4}));

  // Two levels and a one-label key leave a flat index of the second level.
  DataFrame two = frame_of({{"v", ints({1, 2, 3})}});
  two.row_multiindex = index::multiindex_from_arrays({{S("a"), S("b"), S("a")}, {I(7), I(8), I(9)}});
  const DataFrame second = frame_xs_level_rows(two, one);
  EXPECT_FALSE(second.row_multiindex.has_value());
  EXPECT_EQ(index_texts(second.index), (Texts{"7", "9"}));

  EXPECT_EQ(rejection_of([&] { frame_xs_level_rows(frame_of({{"v", ints({1})}}), one); }),
            "operation requires a row MultiIndex on the DataFrame");
  const IndexLabel missing[] = {S("zz")};
  EXPECT_NE(rejection_of([&] { frame_xs_level_rows(src, missing); }), "no error");
  const IndexLabel full[] = {S("a"), I(1), S("u")};
  EXPECT_NE(rejection_of([&] { frame_xs_level_rows(src, full); }), "no error");
}

TEST(RowRanges, NlargestAndNsmallestDifferOnlyInOrder) {
  DataFrame src = frame_of({{"a", columnar::column_from_f64_vec({3.0, kNaN, 1.0, 3.0, 2.0})}, {"b", ints({0, 1, 2, 3, 4})}});
  const std::string by[] = {"a"};
  EXPECT_EQ(column_values(frame_nlargest(src, 3, by), 1), (Ints{0, 3, 4}));
  EXPECT_EQ(column_values(frame_nsmallest(src, 3, by), 1), (Ints{2, 4, 0}));
  EXPECT_EQ(column_values(frame_nsmallest(src, 9, by), 1), (Ints{2, 4, 0, 3, 1}));
  EXPECT_EQ(column_values(frame_n_extreme(src, 2, by, 0), 1), column_values(frame_nlargest(src, 2, by), 1));
}

}  // namespace row_ranges_test_local
}  // namespace
}  // namespace qv::frame
