#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "columnar/parallel_test_support.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/typed_buffers.h"
#include "frame/frame_test_support.h"
#include "frame/model/column_meta.h"
#include "frame/reductions/idxmax_frame.h"
#include "frame/reductions/idxmax_rows.h"
#include "index/index.h"
#include "index/index_build.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::frame {
namespace {
namespace idxmax_test_local {

using columnar::testing::ParallelGuard;
using columnar::testing::WorkerCountGuard;
using testing::ints;
using testing::kInf;
using testing::kNaN;
using testing::labels_of;
using testing::objects;
using testing::rejection_of;
using testing::values_of;
using types::DTypeKind;
using types::IndexLabel;
using types::Scalar;

Column idx_floats(std::vector<double> v) { return columnar::column_from_f64_vec(std::move(v)); }
// Float64 with every row valid, NaN values included.
Column dense_floats(std::vector<double> v) { return columnar::column_from_f64_vec_dense(std::move(v)); }

// Columns over the given row labels.
DataFrame over_rows(Index index, std::vector<std::pair<std::string, Column>> pairs) {
  NameList names;
  for (const auto& p : pairs) names.push_back(p.first);
  return frame_from_store(std::move(index), std::nullopt, column_store_from_pairs(std::move(pairs)), std::move(names),
                          std::nullopt);
}

Index text_rows(std::vector<std::string> texts) {
  std::vector<IndexLabel> labels;
  for (auto& t : texts) labels.push_back(types::label_from_str(t));
  return index::index_new(std::move(labels));
}

struct ColumnCase {
  const char* what;
  DataFrame frame;
  bool want_max;
  bool skipna;
  bool numeric_only;
  std::string labels;
  std::string values;
  DTypeKind kind;
};

TEST(FrameIdxmax, AlongColumns) {
  const Index xyz = text_rows({"x", "y", "z"});
  const Index tens = index::index_from_int64_vec({10, 20, 30});
  const Column text_full = objects({Scalar::utf8("b"), Scalar::utf8("ab"), Scalar::utf8("b")});
  const std::vector<ColumnCase> cases = {
      {"first of tied maxima", over_rows(xyz, {{"a", ints({1, 5, 5})}}), true, true, false, "a", "y",
       DTypeKind::Utf8},
      {"idxmin", over_rows(xyz, {{"a", ints({4, 1, 1})}}), false, true, false, "a", "y", DTypeKind::Utf8},
      {"integer labels with a missing answer become floats",
       over_rows(tens, {{"a", ints({1, 2, 3})}, {"b", idx_floats({kNaN, kNaN, kNaN})}}), true, true, false, "a,b",
       "30,NaN", DTypeKind::Float64},
      {"integer labels stay integers", over_rows(tens, {{"a", ints({1, 2, 3})}, {"b", idx_floats({3, 1, 2})}}), true,
       true, false, "a,b", "30,10", DTypeKind::Int64},
      {"text labels and a missing answer", over_rows(xyz, {{"a", ints({1, 2, 3})}, {"b", idx_floats({kNaN, kNaN, kNaN})}}),
       true, true, false, "a,b", "z,NaN", DTypeKind::Utf8},
      {"skipna false meets a NaN", over_rows(xyz, {{"a", idx_floats({1, kNaN, 3})}}), true, false, false, "a", "NaN",
       DTypeKind::Null},
      {"skipna true passes it", over_rows(xyz, {{"a", idx_floats({1, kNaN, 3})}}), true, true, false, "a", "z",
       DTypeKind::Utf8},
      {"texts bytewise", over_rows(xyz, {{"t", text_full}}), false, true, false, "t", "y", DTypeKind::Utf8},
      {"numeric_only drops texts", over_rows(xyz, {{"t", text_full}}), true, true, true, "", "", DTypeKind::Utf8},
      {"all-missing nullable column", over_rows(xyz, {{"n", objects({Scalar::null(), Scalar::null(), Scalar::null()})}}),
       true, true, false, "n", "NaN", DTypeKind::Null},
  };
  for (const auto& c : cases) {
    const Series s = frame_arg_extreme(c.frame, c.want_max, 0, c.skipna, c.numeric_only);
    EXPECT_EQ(labels_of(s), c.labels) << c.what;
    EXPECT_EQ(values_of(s), c.values) << c.what;
    if (!c.values.empty()) EXPECT_EQ(s.values.dtype().kind(), c.kind) << c.what;
  }
}

// Integer column labels stay integers and keep their range.
TEST(FrameIdxmax, TypedColumnLabels) {
  const DataFrame f = frame_with_column_range(
      testing::frame_of({{"0", ints({1, 9})}, {"1", ints({7, 2})}, {"2", ints({3, 3})}}), {0, 3, 1});
  const Series cols = frame_idxmax(f, 0, true, false);
  EXPECT_EQ(labels_of(cols), "0,1,2");
  EXPECT_TRUE(cols.index.range_span().has_value());
  EXPECT_EQ(values_of(cols), "1,0,0");
  // Along rows the answers are the labels themselves: integers, not texts.
  const Series rows = frame_idxmax(f, 1, true, false);
  EXPECT_EQ(rows.values.dtype().kind(), DTypeKind::Int64);
  EXPECT_EQ(values_of(rows), "1,0");
  const Series general = frame_idxmin(f, 1, false, false);
  EXPECT_EQ(general.values.dtype().kind(), DTypeKind::Int64);
  EXPECT_EQ(values_of(general), "0,1");
}

struct ErrorCase {
  const char* what;
  DataFrame frame;
  bool want_max;
  std::uint64_t axis;
  bool numeric_only;
  const char* want;
};

TEST(FrameIdxmax, Refusals) {
  const Index xy = text_rows({"x", "y"});
  const std::vector<ErrorCase> cases = {
      {"text with a missing entry", over_rows(xy, {{"a", ints({1, 2})}, {"c", objects({Scalar::utf8("a"), Scalar::null()})}}),
       true, 0, false, "idxmax cannot compare column 'c': its values are not mutually orderable"},
      {"nullable ints", over_rows(xy, {{"c", objects({Scalar::int64(1), Scalar::null()})}}), false, 0, false,
       "idxmin cannot compare column 'c': its values are not mutually orderable"},
      {"no rows along columns", testing::frame_of({{"a", ints({})}}), true, 0, false,
       "attempt to get argmax of an empty sequence"},
      {"no columns along rows", over_rows(xy, {{"t", objects({Scalar::utf8("a"), Scalar::utf8("b")})}}), false, 1, true,
       "attempt to get argmin of an empty sequence"},
      {"axis", over_rows(xy, {{"a", ints({1, 2})}}), true, 2, false, "No axis named 2 for object type DataFrame"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rejection_of([&] { frame_arg_extreme(c.frame, c.want_max, c.axis, true, c.numeric_only); }), c.want)
        << c.what;
  }
  // No rows along rows is an empty answer, not an error.
  EXPECT_EQ(index::index_len(frame_idxmax(testing::frame_of({{"a", ints({})}}), 1, true, false).index), 0u);
}

struct RowCase {
  const char* what;
  std::vector<std::pair<std::string, Column>> columns;
  bool want_max;
  bool skipna;
  std::string values;
};

TEST(FrameIdxmax, AlongRows) {
  const auto td = [](std::vector<std::int64_t> ns) {
    std::vector<Scalar> v;
    for (auto x : ns) v.push_back(Scalar::timedelta64(x));
    return columnar::column_from_scalars(std::move(v));
  };
  const std::vector<RowCase> cases = {
      {"first of tied maxima", {{"a", ints({1})}, {"b", ints({3})}, {"c", ints({3})}}, true, true, "b"},
      {"NaN rows and infinities",
       {{"a", idx_floats({kNaN, -kInf, kInf})}, {"b", idx_floats({kNaN, -kInf, kInf})}}, true, true, "NaN,a,a"},
      {"idxmin of +inf", {{"a", idx_floats({kInf})}, {"b", idx_floats({kInf})}}, false, true, "a"},
      {"bools count as 0 and 1", {{"a", objects({Scalar::boolean(true)})}, {"b", idx_floats({0.5})}}, true, true, "a"},
      {"texts never win",
       {{"t", objects({Scalar::utf8("zz"), Scalar::utf8("zz")})}, {"x", idx_floats({1, kNaN})}}, true, true, "x,NaN"},
      {"ints beside floats with a missing row",
       {{"a", ints({1, 5, -2})}, {"b", idx_floats({2, kNaN, -3})}, {"c", columnar::column_from_bool_vec({1, 0, 0})}},
       true, true, "b,a,c"},
      {"idxmin of the same", {{"a", ints({1, 5, -2})}, {"b", idx_floats({2, kNaN, -3})}}, false, true, "a,a,b"},
      {"durations by nanoseconds", {{"a", td({5, 1})}, {"b", td({3, 9})}}, true, true, "a,b"},
      {"skipna false", {{"a", idx_floats({2})}, {"b", idx_floats({kNaN})}, {"c", idx_floats({7})}}, true, false, "NaN"},
      {"skipna true", {{"a", idx_floats({2})}, {"b", idx_floats({kNaN})}, {"c", idx_floats({7})}}, true, true, "c"},
      {"skipna false, no missing", {{"a", idx_floats({2})}, {"b", ints({9})}}, false, false, "a"},
  };
  for (const auto& c : cases) {
    const DataFrame f = testing::frame_of(c.columns);
    const Series s = frame_arg_extreme(f, c.want_max, 1, c.skipna, false);
    EXPECT_EQ(values_of(s), c.values) << c.what;
    EXPECT_EQ(labels_of(s), testing::joined(testing::index_texts(f.index))) << c.what;
  }
}

// The dense row way in chunks gives what it gives serially.
TEST(FrameIdxmax, SerialEqualsParallelRows) {
  const std::uint64_t n = 70000;
  std::vector<double> a(n), b(n);
  std::vector<std::int64_t> c(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    a[i] = i % 11 == 0 ? kNaN : static_cast<double>((i * 7919) % 101);
    b[i] = i % 11 == 0 ? kNaN : static_cast<double>((i * 31) % 103);
    c[i] = static_cast<std::int64_t>((i * 17) % 97);
  }
  for (const bool with_int : {false, true}) {
    std::vector<std::pair<std::string, Column>> cols = {{"a", dense_floats(a)}, {"b", dense_floats(b)}};
    if (with_int) cols.emplace_back("c", ints(c));
    const DataFrame f = testing::frame_of(cols);
    for (const bool want_max : {true, false}) {
      std::string serial;
      std::string parallel;
      {
        WorkerCountGuard one(1);
        serial = values_of(frame_arg_extreme(f, want_max, 1, true, false));
      }
      {
        ParallelGuard four(4);
        parallel = values_of(frame_arg_extreme(f, want_max, 1, true, false));
      }
      EXPECT_EQ(serial, parallel);
      EXPECT_EQ(serial.substr(0, 2), with_int ? "c," : "Na");
    }
  }
}

TEST(SeriesIdxmaxLabel, FirstExtremeOrNone) {
  const Index xyz = text_rows({"x", "y", "z"});
  const Series s = series_new_named_str("v", xyz, idx_floats({kNaN, 2, 5}));
  EXPECT_EQ(types::label_to_string(*series_idxmax_label(s, true)), "z");
  EXPECT_EQ(types::label_to_string(*series_idxmin_label(s, true)), "y");
  EXPECT_FALSE(series_idxmax_label(s, false).has_value());
  const Series all_nan = series_new_named_str("v", xyz, idx_floats({kNaN, kNaN, kNaN}));
  EXPECT_FALSE(series_idxmax_label(all_nan, true).has_value());
  const Series empty = series_new_named_str("v", text_rows({}), idx_floats({}));
  EXPECT_EQ(rejection_of([&] { series_idxmin_label(empty, true); }), "attempt to get argmin of an empty sequence");
  const std::int64_t big = std::int64_t{1} << 53;
  const Series huge = series_new_named_str("v", xyz, ints({big, big + 1, 0}));
  EXPECT_EQ(types::label_to_string(*series_idxmax_label(huge, true)), "x");
}

}  // namespace idxmax_test_local
}  // namespace
}  // namespace qv::frame
