#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "frame/binary/compare_result.h"
#include "frame/binary/frame_side_compare.h"
#include "frame/model/series.h"
#include "frame_misc_test_support.h"

namespace qv::frame {
namespace {
namespace frame_side_compare_test_local {

using misc_testing::floats;
using misc_testing::frame_on;
using misc_testing::int_labels;
using testing::names_of;
using testing::rejection_of;
using misc_testing::row_texts;
using misc_testing::same_floats;
using misc_testing::scalars;
using testing::frame_of;
using testing::ints;
using testing::kNaN;
using testing::level_texts;
using types::DTypeKind;
using types::NullKind;
using types::Scalar;

DataFrame side_by_side(const DataFrame& a, const DataFrame& b, bool keep_shape = false, bool keep_equal = false) {
  return frame_compare(a, b, "self", "other", keep_shape, keep_equal, 1);
}

TEST(SideCompare, SideBySideShowsOnlyDifferingRowsAndColumns) {
  const DataFrame a = frame_on(int_labels({10, 20, 30}),
                               {{"a", floats({1.0, 2.0, 3.0})}, {"b", ints({1, 2, 3})}, {"c", ints({7, 7, 7})}});
  const DataFrame b = frame_on(int_labels({10, 20, 30}),
                               {{"a", floats({1.0, 2.5, 3.0})}, {"b", ints({1, 2, 4})}, {"c", ints({7, 7, 7})}});
  const DataFrame r = side_by_side(a, b);
  EXPECT_EQ(row_texts(r), (std::vector<std::string>{"20", "30"}));
  EXPECT_EQ(names_of(r), (std::vector<std::string>{"a_self", "a_other", "b_self", "b_other"}));
  EXPECT_TRUE(same_floats(misc_testing::float_values(r, 0), {2.0, kNaN}));
  EXPECT_TRUE(same_floats(misc_testing::float_values(r, 1), {2.5, kNaN}));
  EXPECT_TRUE(same_floats(misc_testing::float_values(r, 2), {kNaN, 3.0}));
  EXPECT_TRUE(same_floats(misc_testing::float_values(r, 3), {kNaN, 4.0}));
  // Masked equal cells make the integer column float.
  EXPECT_TRUE(frame_column_at(r, 2)->dtype().is(DTypeKind::Float64));
  ASSERT_TRUE(r.column_multiindex.has_value());
  EXPECT_EQ(level_texts(*r.column_multiindex, 0), (std::vector<std::string>{"a", "a", "b", "b"}));
  EXPECT_EQ(level_texts(*r.column_multiindex, 1), (std::vector<std::string>{"self", "other", "self", "other"}));
  EXPECT_FALSE(r.column_multiindex->names[0].has_value());
  EXPECT_FALSE(r.column_multiindex->names[1].has_value());
}

TEST(SideCompare, FloatsWithinRoundingAndMissingPairsCountAsEqual) {
  const DataFrame a = frame_of({{"x", floats({0.1 + 0.2, 1.0, kNaN})},
                                {"t", scalars({Scalar::null(NullKind::NaT), Scalar::datetime64(1), Scalar::null()})}});
  const DataFrame b = frame_of({{"x", floats({0.3, 1.0000001, kNaN})},
                                {"t", scalars({Scalar::null(), Scalar::datetime64(1), Scalar::null(NullKind::NaN)})}});
  const DataFrame r = side_by_side(a, b);
  EXPECT_EQ(row_texts(r), (std::vector<std::string>{"1"}));
  EXPECT_EQ(names_of(r), (std::vector<std::string>{"x_self", "x_other"}));
  EXPECT_TRUE(same_floats(misc_testing::float_values(r, 1), {1.0000001}));
}

TEST(SideCompare, KeepEqualKeepsIntegersAndKeepShapeKeepsEverything) {
  const DataFrame a = frame_of({{"a", ints({1, 2, 3})}, {"b", ints({5, 5, 5})}});
  const DataFrame b = frame_of({{"a", ints({1, 9, 3})}, {"b", ints({5, 5, 5})}});
  const DataFrame kept = side_by_side(a, b, false, true);
  EXPECT_TRUE(frame_column_at(kept, 0)->dtype().is(DTypeKind::Int64));
  EXPECT_EQ(testing::column_values(kept, 0), (std::vector<std::int64_t>{2}));

  const DataFrame shaped = side_by_side(a, b, true, false);
  EXPECT_EQ(row_texts(shaped), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(names_of(shaped), (std::vector<std::string>{"a_self", "a_other", "b_self", "b_other"}));
  EXPECT_TRUE(same_floats(misc_testing::float_values(shaped, 0), {kNaN, 2.0, kNaN}));
  // Every cell of b masked: an all-missing float64 column.
  EXPECT_TRUE(frame_column_at(shaped, 2)->dtype().is(DTypeKind::Float64));
  EXPECT_TRUE(same_floats(misc_testing::float_values(shaped, 2), {kNaN, kNaN, kNaN}));

  // Every row of a column differs: nothing masked there, so it stays int64.
  const DataFrame all = side_by_side(frame_of({{"a", ints({1, 2})}}), frame_of({{"a", ints({3, 4})}}));
  EXPECT_TRUE(frame_column_at(all, 0)->dtype().is(DTypeKind::Int64));
}

TEST(SideCompare, StackedRowsCarryBothSidesUnderSlashLabels) {
  DataFrame a = frame_on(int_labels({0, 1}), {{"a", ints({1, 2})}, {"b", floats({1.5, 2.5})}});
  a.index = index_with_name(a.index, index::label_name_from_str("r"));
  const DataFrame b = frame_on(int_labels({0, 1}), {{"a", ints({1, 3})}, {"b", floats({1.5, 2.5})}});
  const DataFrame r = frame_compare(a, b, "left", "right", false, false, 0);
  EXPECT_EQ(row_texts(r), (std::vector<std::string>{"1/left", "1/right"}));
  EXPECT_EQ(names_of(r), (std::vector<std::string>{"a"}));
  // Row 0 was masked, so the integers come back as floats.
  EXPECT_TRUE(same_floats(misc_testing::float_values(r, 0), {2.0, 3.0}));
  EXPECT_TRUE(frame_column_at(r, 0)->dtype().is(DTypeKind::Float64));
  ASSERT_TRUE(r.row_multiindex.has_value());
  EXPECT_EQ(level_texts(*r.row_multiindex, 0), (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(level_texts(*r.row_multiindex, 1), (std::vector<std::string>{"left", "right"}));
  ASSERT_TRUE(r.row_multiindex->names[0].has_value());
  EXPECT_EQ(r.row_multiindex->names[0]->text, "r");
  EXPECT_FALSE(r.row_multiindex->names[1].has_value());

  // The default names, row label 0.
  const DataFrame d = frame_compare(frame_of({{"a", ints({1, 5})}}), frame_of({{"a", ints({2, 5})}}), "self", "other",
                                    false, false, 0);
  EXPECT_EQ(row_texts(d), (std::vector<std::string>{"0/self", "0/other"}));
  EXPECT_FALSE(d.row_multiindex->names[0].has_value());
}

TEST(SideCompare, EqualFramesGiveAnEmptyFrameKeepingTheIndexName) {
  DataFrame a = frame_of({{"a", ints({1, 2})}});
  a.index = index_with_name(a.index, index::label_name_from_str("rows"));
  const DataFrame r = side_by_side(a, a);
  EXPECT_EQ(frame_shape(r), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
  ASSERT_TRUE(r.index.name().has_value());
  EXPECT_EQ(r.index.name()->text, "rows");
  // No rows at all: nothing differs either.
  const DataFrame empty = frame_on({}, {{"a", ints({})}});
  EXPECT_EQ(frame_shape(side_by_side(empty, empty)), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
}

TEST(SideCompare, NamesakesEachMeetTheirOwnCounterpart) {
  const DataFrame a = frame_of({{"a", ints({1})}, {"a", ints({2})}});
  const DataFrame b = frame_of({{"a", ints({1})}, {"a", ints({3})}});
  const DataFrame r = side_by_side(a, b);
  EXPECT_EQ(names_of(r), (std::vector<std::string>{"a_self", "a_other"}));
  EXPECT_EQ(testing::column_values(r, 0), (std::vector<std::int64_t>{2}));
  EXPECT_EQ(testing::column_values(r, 1), (std::vector<std::int64_t>{3}));
}

TEST(SideCompare, RefusesFramesLabelledApartAndUnknownAxes) {
  const DataFrame a = frame_of({{"a", ints({1})}, {"b", ints({2})}});
  const std::string identical = "compare requires DataFrames with identical index and columns";
  EXPECT_EQ(rejection_of([&] { side_by_side(a, frame_of({{"b", ints({2})}, {"a", ints({1})}})); }), identical);
  EXPECT_EQ(rejection_of([&] { side_by_side(a, frame_of({{"a", ints({1})}})); }), identical);
  EXPECT_EQ(rejection_of([&] {
              side_by_side(a, frame_on(int_labels({5}), {{"a", ints({1})}, {"b", ints({2})}}));
            }),
            identical);
  EXPECT_EQ(rejection_of([&] { frame_compare(a, a, "self", "other", false, false, 2); }),
            "No axis named 2 for object type DataFrame");
}

TEST(SideCompare, ResultColumnFollowsValuesAndMasking) {
  struct Case {
    const char* what;
    std::vector<Scalar> values;
    bool masked;
    DTypeKind source;
    DTypeKind expected;
  };
  const Case cases[] = {
      {"all missing int64 source", {Scalar::null(NullKind::NaN), Scalar::null()}, true, DTypeKind::Int64,
       DTypeKind::Float64},
      {"masked integers", {Scalar::int64(1), Scalar::null(NullKind::NaN)}, true, DTypeKind::Int64, DTypeKind::Float64},
      {"kept integers", {Scalar::int64(1), Scalar::int64(2)}, false, DTypeKind::Int64, DTypeKind::Int64},
      {"texts", {Scalar::utf8("x"), Scalar::null(NullKind::NaN)}, true, DTypeKind::Utf8, DTypeKind::Utf8},
  };
  for (const Case& c : cases) {
    const Column col = compare_result_column(c.values, c.masked, types::DType(c.source));
    EXPECT_TRUE(col.dtype().is(c.expected)) << c.what;
    EXPECT_EQ(columnar::column_len(col), c.values.size()) << c.what;
  }
}

}  // namespace frame_side_compare_test_local
}  // namespace
}  // namespace qv::frame
