#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "frame/binary/frame_equals.h"
#include "frame/reshape/frame_transpose.h"
#include "frame_misc_test_support.h"

namespace qv::frame {
namespace {
namespace frame_equals_test_local {

using misc_testing::floats;
using misc_testing::frame_on;
using misc_testing::int_labels;
using misc_testing::scalars;
using testing::frame_of;
using testing::ints;
using testing::kNaN;
using types::NullKind;
using types::Scalar;

TEST(FrameEquals, MissingCellsOfAnyKindAreEqual) {
  const DataFrame a = frame_of({{"f", floats({kNaN, 0.0})},
                                {"t", scalars({Scalar::datetime64(5), Scalar::null(NullKind::NaT)})},
                                {"o", scalars({Scalar::utf8("x"), Scalar::null()})}});
  const DataFrame b = frame_of({{"f", scalars({Scalar::null(), Scalar::float64(-0.0)})},
                                {"t", scalars({Scalar::datetime64(5), Scalar::null(NullKind::NaT)})},
                                {"o", scalars({Scalar::utf8("x"), Scalar::null(NullKind::NaN)})}});
  EXPECT_TRUE(frame_equals(a, b));
  EXPECT_TRUE(frame_equals(b, a));
  // A missing cell never equals a present one.
  const DataFrame c = frame_of({{"f", floats({1.0, 0.0})},
                                {"t", scalars({Scalar::datetime64(5), Scalar::null(NullKind::NaT)})},
                                {"o", scalars({Scalar::utf8("x"), Scalar::null()})}});
  EXPECT_FALSE(frame_equals(a, c));
}

TEST(FrameEquals, ValuesLabelsAndOrderMustMatch) {
  const DataFrame base = frame_of({{"a", ints({1, 2})}, {"b", floats({1.5, 2.5})}});
  struct Case {
    const char* what;
    DataFrame other;
    bool equal;
  };
  const Case cases[] = {
      {"copy", frame_of({{"a", ints({1, 2})}, {"b", floats({1.5, 2.5})}}), true},
      {"int64 against float64", frame_of({{"a", floats({1.0, 2.0})}, {"b", floats({1.5, 2.5})}}), false},
      {"column order", frame_of({{"b", floats({1.5, 2.5})}, {"a", ints({1, 2})}}), false},
      {"column name", frame_of({{"a", ints({1, 2})}, {"c", floats({1.5, 2.5})}}), false},
      {"one value", frame_of({{"a", ints({1, 3})}, {"b", floats({1.5, 2.5})}}), false},
      {"row order", frame_on(int_labels({1, 0}), {{"a", ints({1, 2})}, {"b", floats({1.5, 2.5})}}), false},
      {"extra column", frame_of({{"a", ints({1, 2})}, {"b", floats({1.5, 2.5})}, {"c", ints({0, 0})}}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(frame_equals(base, c.other), c.equal) << c.what;
}

TEST(FrameEquals, NamesakesAreComparedWithTheirOwnCounterpart) {
  // The second "a" differs: looking both up by name would compare the first twice.
  const DataFrame a = frame_of({{"a", ints({1, 2})}, {"a", ints({3, 4})}});
  const DataFrame b = frame_of({{"a", ints({1, 2})}, {"a", ints({3, 5})}});
  EXPECT_FALSE(frame_equals(a, b));
  EXPECT_TRUE(frame_equals(a, frame_of({{"a", ints({1, 2})}, {"a", ints({3, 4})}})));
}

TEST(FrameEquals, NullableAndPlainIntegersWithTheSameValuesAreEqual) {
  const DataFrame plain = frame_of({{"a", ints({1, 2})}});
  const DataFrame nullable =
      frame_of({{"a", columnar::column_new(types::DType(types::DTypeKind::Int64Nullable),
                                           {Scalar::int64(1), Scalar::int64(2)})}});
  EXPECT_TRUE(frame_equals(plain, nullable));
}

TEST(FrameEquals, ColumnParallelAnswerMatches) {
  // 8 columns of 4096 rows take the column fan-out; the last cell of the last column differs.
  std::vector<std::pair<std::string, Column>> left, right;
  for (int c = 0; c < 8; ++c) {
    std::vector<double> v(4096, static_cast<double>(c));
    left.emplace_back("c" + std::to_string(c), floats(v));
    if (c == 7) v.back() = kNaN;
    right.emplace_back("c" + std::to_string(c), floats(v));
  }
  const DataFrame a = frame_of(std::move(left));
  const DataFrame b = frame_of(std::move(right));
  EXPECT_TRUE(frame_equals(a, a));
  EXPECT_FALSE(frame_equals(a, b));
}

TEST(FrameEquals, FramesWithoutColumnsCompareTheirRows) {
  const DataFrame a = frame_on(int_labels({0, 1}), {});
  EXPECT_TRUE(frame_equals(a, frame_on(int_labels({0, 1}), {})));
  EXPECT_FALSE(frame_equals(a, frame_on(int_labels({0, 2}), {})));
}

}  // namespace frame_equals_test_local
}  // namespace
}  // namespace qv::frame

#include "frame/binary/dense_view.h"

namespace qv::frame {
namespace {
namespace dense_view_test_local {

using misc_testing::floats;
using testing::frame_of;

TEST(DenseF64View, OnlyAFreshTransposeLendsItsSources) {
  const DataFrame source = frame_of({{"a", floats({1, 2, 3})}, {"b", floats({4, 5, 6})}});
  EXPECT_FALSE(frame_dense_f64_view(source).has_value());
  const DataFrame t = frame_transpose(source);
  auto view = frame_dense_f64_view(t);
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->count, 2u);
  EXPECT_TRUE(view->dtype.is(types::DTypeKind::Float64));

  // Rendering the range names to texts ends the fresh state.
  const DataFrame named = frame_transpose(source);
  (void)frame_column_names(named);
  EXPECT_FALSE(frame_dense_f64_view(named).has_value());
  // So does building the store.
  const DataFrame built = frame_transpose(source);
  (void)frame_column_store(built);
  EXPECT_FALSE(frame_dense_f64_view(built).has_value());
}

}  // namespace dense_view_test_local
}  // namespace
}  // namespace qv::frame
