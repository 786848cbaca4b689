// The per-column result Series and the numeric_only narrowing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/frame_test_support.h"
#include "frame/model/column_meta.h"
#include "frame/reductions/column_results.h"

namespace qv::frame {
namespace {

using testing::frame_of;
using testing::index_texts;
using testing::ints;
using testing::names_of;
using types::DType;
using types::DTypeKind;
using types::IndexLabel;
using types::Scalar;

// Int64 columns labelled by the integers 0 .. n-1, recorded as a range.
DataFrame range_frame(std::int64_t n) {
  std::vector<std::pair<std::string, Column>> pairs;
  for (std::int64_t i = 0; i < n; ++i) pairs.emplace_back(std::to_string(i), ints({i, i}));
  return frame_with_column_range(frame_of(std::move(pairs)), {0, n, 1});
}

std::vector<Scalar> int_scalars(std::size_t n) {
  std::vector<Scalar> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(Scalar::int64(static_cast<std::int64_t>(i)));
  return out;
}

TEST(ColumnResults, IndexKeepsTypedLabelsAndTheRange) {
  const DataFrame ranged = range_frame(3);
  const DataFrame texts = frame_of({{"a", ints({1})}, {"b", ints({2})}});
  struct Case {
    const char* what;
    const DataFrame* frame;
    std::vector<IndexLabel> labels;
    bool range;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases{
      {"all range columns", &ranged, frame_column_labels(ranged), true, {"0", "1", "2"}},
      {"a subset of the range", &ranged, {IndexLabel::int64(0), IndexLabel::int64(2)}, false, {"0", "2"}},
      {"range columns reordered", &ranged, {IndexLabel::int64(1), IndexLabel::int64(0), IndexLabel::int64(2)}, false,
       {"1", "0", "2"}},
      {"text columns", &texts, frame_column_labels(texts), false, {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<IndexLabel> labels = c.labels;
    const Series s = series_over_columns_from_scalars(*c.frame, labels, int_scalars(labels.size()));
    EXPECT_EQ(index_texts(s.index), c.texts);
    EXPECT_EQ(s.index.range_span().has_value(), c.range);
    EXPECT_EQ(s.name.text, "");
    // Integer column labels stay integers, never their texts.
    const auto values = index::index_values_slice(s.index);
    for (std::size_t i = 0; i < labels.size(); ++i) EXPECT_TRUE(types::label_eq(values[i], labels[i])) << i;
  }
  const Series whole = series_over_columns(ranged, "", frame_column_labels(ranged), int_scalars(3));
  ASSERT_TRUE(whole.index.range_span().has_value());
  EXPECT_EQ(whole.index.range_span()->start, 0);
  EXPECT_EQ(whole.index.range_span()->stop, 3);
  EXPECT_TRUE(index::index_values_slice(whole.index)[1].is(types::IndexLabelKind::Int64));
}

TEST(ColumnResults, FrameWithoutColumnsGivesAnEmptySeries) {
  const DataFrame f = frame_with_column_range(frame_from_column_map(index::default_range_index(2), ColumnMap{}), {0, 0, 1});
  const Series s = series_over_columns_from_scalars(f, {}, {});
  EXPECT_EQ(index::index_len(s.index), 0u);
  EXPECT_EQ(columnar::column_len(s.values), 0u);
  EXPECT_TRUE(s.index.range_span().has_value());
}

TEST(ColumnResults, TypedValuesColumnAndLengthMismatch) {
  const DataFrame f = range_frame(2);
  const Series s = series_over_columns(f, "", frame_column_labels(f), columnar::column_from_f64_vec({1.5, 2.5}));
  EXPECT_EQ(columnar::column_dtype(s.values), DType(DTypeKind::Float64));
  EXPECT_NE(testing::rejection_of([&] { series_over_columns(f, "", frame_column_labels(f), int_scalars(1)); }),
            "no error");
}

TEST(SelectColumnsByDtypes, NumericSelectionFoldsNullableKinds) {
  const Column bool_missing = columnar::column_new(DType(DTypeKind::Bool), {Scalar::boolean(true), Scalar::null()});
  const DataFrame f = frame_of({
      {"i", ints({1, 2})},
      {"f", columnar::column_from_f64_vec({1.0, 2.0})},
      {"b", columnar::column_from_bool_vec({1, 0})},
      {"b_missing", bool_missing},
      {"bn", columnar::column_new(DType(DTypeKind::BoolNullable), {Scalar::boolean(true), Scalar::null()})},
      {"in", columnar::column_new(DType(DTypeKind::Int64Nullable), {Scalar::int64(1), Scalar::null()})},
      {"fn", columnar::column_new(DType(DTypeKind::Float64Nullable), {Scalar::float64(1.0), Scalar::null()})},
      {"td", columnar::column_new(DType(DTypeKind::Timedelta64), {Scalar::timedelta64(1), Scalar::timedelta64(2)})},
      {"s", columnar::column_new(DType(DTypeKind::Utf8), {Scalar::utf8("x"), Scalar::utf8("y")})},
  });
  const std::vector<DType> int64{DType(DTypeKind::Int64)};
  const std::vector<DType> nullable{DType(DTypeKind::Int64Nullable)};
  const std::vector<DType> utf8{DType(DTypeKind::Utf8)};
  struct Case {
    const char* what;
    std::vector<DType> include;
    std::vector<DType> exclude;
    std::vector<std::string> kept;
  };
  const std::vector<Case> cases{
      {"numeric", {NUMERIC_SELECTION_DTYPES.begin(), NUMERIC_SELECTION_DTYPES.end()}, {},
       {"i", "f", "b", "bn", "in", "fn"}},
      {"a nullable kind matches nothing", nullable, {}, {}},
      {"a Bool with a missing row counts as text", utf8, {}, {"b_missing", "s"}},
      {"empty include keeps all but the excluded", {}, int64, {"f", "b", "b_missing", "bn", "fn", "td", "s"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DataFrame out = select_columns_by_dtypes(f, c.include, c.exclude);
    EXPECT_EQ(names_of(out), c.kept);
    EXPECT_EQ(index::index_len(out.index), 2u);
  }
}

}  // namespace
}  // namespace qv::frame
