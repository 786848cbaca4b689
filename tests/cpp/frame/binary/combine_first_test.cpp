#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "frame/binary/combine_first.h"
#include "columnar/storage/typed_buffers.h"
#include "columnar/storage/validity.h"
#include "frame/model/series.h"
#include "frame_misc_test_support.h"

namespace qv::frame {
namespace {
namespace combine_first_test_local {

using misc_testing::float_values;
using misc_testing::floats;
using misc_testing::frame_on;
using misc_testing::int_labels;
using testing::names_of;
using testing::rejection_of;
using misc_testing::row_texts;
using misc_testing::same_floats;
using misc_testing::scalars;
using misc_testing::text_labels;
using testing::frame_of;
using testing::ints;
using testing::kNaN;
using types::DTypeKind;
using types::Scalar;

const std::string kDuplicates = "cannot reindex on an axis with duplicate labels";

TEST(CombineFirst, SameShapeFillsSelfsGapsFromOther) {
  DataFrame a = frame_of({{"b", floats({1.0, kNaN, 3.0})}, {"a", scalars({Scalar::utf8("x"), Scalar::null(),
                                                                          Scalar::null()})}});
  a.column_multiindex = index::multiindex_from_arrays({misc_testing::text_labels({"B", "A"}), int_labels({1, 2})});
  const DataFrame b = frame_of({{"b", floats({9.0, 2.0, 9.0})}, {"a", scalars({Scalar::utf8("y"), Scalar::utf8("z"),
                                                                                Scalar::null()})}});
  const DataFrame r = frame_combine_first(a, b);
  EXPECT_EQ(names_of(r), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(row_texts(r), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_TRUE(same_floats(float_values(r, 0), {1.0, 2.0, 3.0}));
  const auto texts = columnar::column_values(*frame_column_at(r, 1));
  EXPECT_EQ(texts[0].as_utf8(), "x");
  EXPECT_EQ(texts[1].as_utf8(), "z");
  EXPECT_TRUE(texts[2].is_missing());
  ASSERT_TRUE(r.column_multiindex.has_value());
  EXPECT_EQ(testing::level_texts(*r.column_multiindex, 0), (std::vector<std::string>{"B", "A"}));
}

TEST(CombineFirst, DifferentColumnsAndRowsGiveSortedUnions) {
  const DataFrame a = frame_on(int_labels({2, 0}), {{"b", floats({1.0, kNaN})}, {"a", floats({5.0, 6.0})}});
  const DataFrame b = frame_on(int_labels({0, 1}), {{"a", floats({7.0, 8.0})}, {"c", ints({3, 4})}});
  const DataFrame r = frame_combine_first(a, b);
  EXPECT_EQ(names_of(r), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(row_texts(r), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_TRUE(same_floats(float_values(r, 0), {6.0, 8.0, 5.0}));
  EXPECT_TRUE(same_floats(float_values(r, 1), {kNaN, kNaN, 1.0}));
  EXPECT_TRUE(same_floats(float_values(r, 2), {3.0, 4.0, kNaN}));
}

TEST(CombineFirst, FloatFastPathMatchesTheGeneralFill) {
  // Same float columns, unique rows that differ: the fast path; the object column of
  // the second pair sends the same cells through the general fill.
  const DataFrame a = frame_on(int_labels({3, 1}), {{"x", floats({kNaN, 1.0})}, {"y", floats({2.0, kNaN})}});
  const DataFrame b = frame_on(int_labels({1, 2, 3}), {{"x", floats({9.0, 4.0, 5.0})}, {"y", floats({6.0, 7.0, kNaN})}});
  const DataFrame fast = frame_combine_first(a, b);
  EXPECT_EQ(row_texts(fast), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_TRUE(same_floats(float_values(fast, 0), {1.0, 4.0, 5.0}));
  EXPECT_TRUE(same_floats(float_values(fast, 1), {6.0, 7.0, 2.0}));

  const DataFrame b_general =
      frame_on(int_labels({1, 2, 3}), {{"x", floats({9.0, 4.0, 5.0})}, {"y", testing::objects({Scalar::float64(6.0),
                                                                                              Scalar::float64(7.0),
                                                                                              Scalar::null()})}});
  const DataFrame general = frame_combine_first(a, b_general);
  EXPECT_TRUE(same_floats(float_values(general, 0), float_values(fast, 0)));
  EXPECT_TRUE(same_floats(float_values(general, 1), float_values(fast, 1)));
}

TEST(CombineFirst, StoredNaNUnderAValidMaskIsFilled) {
  // Arithmetic results keep NaN in the buffer with the row's bit set; it is still missing.
  const auto stored_nan = [] {
    return columnar::column_from_f64_vec_and_mask({kNaN, 1.0}, columnar::validity_new_all_valid(2));
  };
  const DataFrame other_same = frame_on(int_labels({0, 1}), {{"a", floats({5.0, 6.0})}});
  EXPECT_TRUE(same_floats(float_values(frame_combine_first(frame_on(int_labels({0, 1}), {{"a", stored_nan()}}),
                                                           other_same), 0),
                          {5.0, 1.0}));
  // The float fast path (unique rows that differ).
  const DataFrame other_apart = frame_on(int_labels({0, 2}), {{"a", floats({5.0, 6.0})}});
  EXPECT_TRUE(same_floats(float_values(frame_combine_first(frame_on(int_labels({0, 1}), {{"a", stored_nan()}}),
                                                           other_apart), 0),
                          {5.0, 1.0, 6.0}));
}

TEST(CombineFirst, DtypesFollowTheFill) {
  // int64 filled from float64: the common dtype.
  const DataFrame mixed = frame_combine_first(frame_on(int_labels({0, 1}), {{"a", scalars({Scalar::int64(1),
                                                                                            Scalar::null()})}}),
                                              frame_on(int_labels({0, 1}), {{"a", floats({9.5, 2.5})}}));
  EXPECT_TRUE(frame_column_at(mixed, 0)->dtype().is(DTypeKind::Float64));
  EXPECT_TRUE(same_floats(float_values(mixed, 0), {1.0, 2.5}));
  // An all-missing other column leaves self's column as it is, dtype included.
  const DataFrame kept = frame_combine_first(frame_of({{"a", ints({1, 2})}}), frame_of({{"a", floats({kNaN, kNaN})}}));
  EXPECT_TRUE(frame_column_at(kept, 0)->dtype().is(DTypeKind::Int64));
  // Texts and numbers share no dtype: the values are kept as they are, not cast.
  const DataFrame objects = frame_combine_first(
      frame_of({{"a", scalars({Scalar::utf8("1.5"), Scalar::null()})}}), frame_of({{"a", floats({7.0, 8.0})}}));
  const auto values = columnar::column_values(*frame_column_at(objects, 0));
  EXPECT_EQ(values[0].as_utf8(), "1.5");
  EXPECT_EQ(values[1].as_f64(), 8.0);
}

TEST(CombineFirst, RowNamesSurviveOnlyWhenEqual) {
  const auto named = [](DataFrame f, const char* name) {
    f.index = index_with_name(f.index, index::label_name_from_str(name));
    return f;
  };
  const DataFrame a = named(frame_on(int_labels({0}), {{"a", floats({1.0})}}), "k");
  const DataFrame b = named(frame_on(int_labels({1}), {{"a", floats({2.0})}}), "k");
  const DataFrame c = named(frame_on(int_labels({1}), {{"a", floats({2.0})}}), "other");
  ASSERT_TRUE(frame_combine_first(a, b).index.name().has_value());
  EXPECT_EQ(frame_combine_first(a, b).index.name()->text, "k");
  EXPECT_FALSE(frame_combine_first(a, c).index.name().has_value());
  EXPECT_FALSE(frame_combine_first(a, frame_on(int_labels({1}), {{"a", floats({2.0})}})).index.name().has_value());
}

TEST(CombineFirst, RepeatedLabelsThatMustBeAlignedAreRefused) {
  // Rows: a repeated label in either frame while the rows differ.
  const DataFrame a = frame_on(int_labels({0, 1}), {{"a", floats({kNaN, 1.0})}});
  const DataFrame dup_rows = frame_on(int_labels({0, 0, 2}), {{"a", floats({5.0, 6.0, 7.0})}});
  EXPECT_EQ(rejection_of([&] { frame_combine_first(a, dup_rows); }), kDuplicates);
  EXPECT_EQ(rejection_of([&] { frame_combine_first(dup_rows, a); }), kDuplicates);
  // Columns: a repeated name while the lists differ.
  const DataFrame dup_cols = frame_of({{"a", floats({1.0, 2.0})}, {"a", floats({3.0, 4.0})}});
  EXPECT_EQ(rejection_of([&] { frame_combine_first(dup_cols, frame_of({{"b", floats({1.0, 2.0})}})); }),
            kDuplicates);
}

TEST(CombineFirst, RepeatedLabelsThatNeedNoAligningPairByPosition) {
  // Equal rows with a repeated label, equal column lists with a repeated name.
  const DataFrame a = frame_on(int_labels({0, 0}), {{"a", floats({kNaN, 1.0})}, {"a", floats({2.0, kNaN})}});
  const DataFrame b = frame_on(int_labels({0, 0}), {{"a", floats({8.0, 9.0})}, {"a", floats({6.0, 7.0})}});
  const DataFrame r = frame_combine_first(a, b);
  EXPECT_TRUE(same_floats(float_values(r, 0), {8.0, 1.0}));
  EXPECT_TRUE(same_floats(float_values(r, 1), {2.0, 7.0}));
}

TEST(CombineFirst, ColumnParallelFillMatchesSerial) {
  // 8 columns of 4096 rows take the fan-out on both the fast and the general path.
  std::vector<std::pair<std::string, Column>> left, right;
  for (int c = 0; c < 8; ++c) {
    std::vector<double> x(4096), y(4096);
    for (std::size_t i = 0; i < x.size(); ++i) {
      x[i] = i % 3 == 0 ? kNaN : static_cast<double>(i + c);
      y[i] = static_cast<double>(c) - static_cast<double>(i);
    }
    left.emplace_back("c" + std::to_string(c), floats(x));
    right.emplace_back("c" + std::to_string(c), floats(y));
  }
  const DataFrame a = frame_of(std::move(left));
  const DataFrame b = frame_of(std::move(right));
  const DataFrame r = frame_combine_first(a, b);
  for (std::uint64_t c = 0; c < 8; ++c) {
    const auto x = float_values(a, c);
    const auto y = float_values(b, c);
    std::vector<double> expected(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) expected[i] = std::isnan(x[i]) ? y[i] : x[i];
    EXPECT_TRUE(same_floats(float_values(r, c), expected)) << c;
  }
}

}  // namespace combine_first_test_local
}  // namespace
}  // namespace qv::frame
