// Quantile of each column and of each row, with their refusals and the parallel gate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "columnar/storage/column.h"
#include "columnar/storage/test_hooks.h"
#include "frame/model/column_meta.h"
#include "frame/reductions/frame_quantile.h"
#include "frame_test_support.h"
#include "types/dtype.h"

namespace qv::frame {
namespace {
namespace quantile_frame_test_local {

using namespace testing;
using types::DTypeKind;
using types::Scalar;

Column floats(std::vector<double> v) { return columnar::column_from_f64_vec(std::move(v)); }
Column bools(std::vector<std::uint8_t> v) { return columnar::column_from_bool_vec(std::move(v)); }
Column texts(std::vector<std::string> v) {
  std::vector<Scalar> s;
  for (auto& t : v) s.push_back(Scalar::utf8(t));
  return columnar::column_from_scalars(std::move(s));
}
Column durations(std::vector<std::int64_t> ns) {
  std::vector<Scalar> s;
  for (auto x : ns) s.push_back(Scalar::timedelta64(x));
  return columnar::column_new(types::DType(DTypeKind::Timedelta64), std::move(s));
}
Column nullable_ints(std::vector<Scalar> v) {
  return columnar::column_new(types::DType(DTypeKind::Int64Nullable), std::move(v));
}

TEST(QuantileColumns, ValuesLabelsAndName) {
  struct Case {
    const char* what;
    DataFrame frame;
    double q;
    std::string labels;
    std::string values;
  };
  const std::vector<Case> cases{
      {"median of ints and floats with NaN",
       frame_of({{"a", ints({1, 2, 3, 4})}, {"b", floats({1.0, kNaN, 3.0, kNaN})}}), 0.5, "a,b", "2.5,2"},
      {"q 0 is the minimum", frame_of({{"a", ints({4, 2, 9})}, {"b", floats({-1, 5, 3})}}), 0.0, "a,b", "2,-1"},
      {"q 1 is the maximum", frame_of({{"a", ints({4, 2, 9})}, {"b", floats({-1, 5, 3})}}), 1.0, "a,b", "9,5"},
      {"q 0.1 of four values", frame_of({{"a", ints({4, 3, 2, 1})}}), 0.1, "a", "1.3"},
      {"text and bool columns left out, empty column NaN",
       frame_of({{"t", texts({"x", "y"})}, {"f", bools({1, 0})}, {"n", floats({kNaN, kNaN})}}), 0.5, "n", "NaN"},
      {"nullable ints skip their missing rows",
       frame_of({{"a", nullable_ints({Scalar::int64(1), Scalar::null(), Scalar::int64(5)})}}), 0.5, "a", "3"},
  };
  for (const Case& c : cases) {
    const Series s = frame_quantile_columns(c.frame, c.q);
    EXPECT_EQ(labels_of(s), c.labels) << c.what;
    EXPECT_EQ(values_of(s), c.values) << c.what;
    EXPECT_EQ(s.values.dtype().kind(), DTypeKind::Float64) << c.what;
    ASSERT_TRUE(s.name.label.has_value()) << c.what;
    ASSERT_TRUE(s.name.label->is(types::IndexLabelKind::Float64)) << c.what;
    EXPECT_EQ(s.name.label->as_f64(), c.q) << c.what;
  }
  EXPECT_EQ(columnar::column_len(frame_quantile_columns(frame_of({{"a", ints({})}}), 0.5).values), 1u);
}

TEST(QuantileColumns, SignedZerosAndRangeLabels) {
  // Selection keeps the stable order of the zeros.
  const Series z = frame_quantile_columns(frame_of({{"a", floats({0.0, -0.0})}, {"b", floats({-0.0, 0.0})}}), 1.0);
  const auto zs = columnar::column_values(z.values);
  EXPECT_TRUE(std::signbit(zs[0].as_f64()));
  EXPECT_FALSE(std::signbit(zs[1].as_f64()));

  const DataFrame ranged =
      frame_with_column_range(frame_of({{"0", ints({1, 2})}, {"1", floats({3, 4})}, {"2", ints({5, 6})}}), {0, 3, 1});
  const Series all = frame_quantile_columns(ranged, 0.5);
  EXPECT_EQ(labels_of(all), "0,1,2");
  EXPECT_TRUE(all.index.range_span().has_value());
  const DataFrame mixed =
      frame_with_column_range(frame_of({{"0", ints({1, 2})}, {"1", texts({"a", "b"})}, {"2", ints({5, 6})}}), {0, 3, 1});
  const Series some = frame_quantile_columns(mixed, 0.5);
  EXPECT_EQ(labels_of(some), "0,2");
  EXPECT_TRUE(index::index_values_slice(some.index)[0].is(types::IndexLabelKind::Int64));
  EXPECT_FALSE(some.index.range_span().has_value());
}

TEST(QuantileColumns, SerialEqualsParallel) {
  std::vector<std::pair<std::string, Column>> pairs;
  for (int c = 0; c < 6; ++c) {
    std::vector<double> v(5000);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>((i * (c + 3) * 2654435761u) % 10007) / 7.0;
    if (c % 2 == 1) v[c] = kNaN;
    pairs.emplace_back("c" + std::to_string(c), floats(std::move(v)));
  }
  pairs.emplace_back("t", texts(std::vector<std::string>(5000, "x")));
  const DataFrame f = frame_of(std::move(pairs));
  for (const double q : {0.0, 0.33, 0.5, 0.9}) {
    columnar::test_hooks::set_worker_count(4);
    const std::uint64_t before = columnar::test_hooks::thread_starts();
    const Series parallel = frame_quantile_columns(f, q);
    EXPECT_GT(columnar::test_hooks::thread_starts(), before);
    columnar::test_hooks::set_worker_count(1);
    const Series serial = frame_quantile_columns(f, q);
    columnar::test_hooks::set_worker_count(0);
    EXPECT_EQ(values_of(parallel), values_of(serial));
    EXPECT_EQ(labels_of(parallel), labels_of(serial));
  }
}

TEST(QuantileRows, NumericAndDurationModes) {
  struct Case {
    const char* what;
    DataFrame frame;
    double q;
    std::string values;
    DTypeKind kind;
  };
  const std::int64_t s = 1000000000;
  const std::vector<Case> cases{
      {"ints", frame_of({{"a", ints({1, 4})}, {"b", ints({3, 2})}}), 0.5, "2,3", DTypeKind::Float64},
      {"bools count, texts do not",
       frame_of({{"a", bools({1, 0})}, {"b", texts({"x", "y"})}, {"c", floats({3, kNaN})}}), 0.5, "2,0",
       DTypeKind::Float64},
      {"all-missing row", frame_of({{"a", floats({kNaN, 1})}, {"b", floats({kNaN, 5})}}), 1.0, "NaN,5",
       DTypeKind::Float64},
      {"q 0 is the row minimum", frame_of({{"a", floats({9, 1})}, {"b", ints({2, 8})}, {"c", floats({5, 5})}}), 0.0,
       "2,1", DTypeKind::Float64},
      {"durations", frame_of({{"a", durations({1 * s, types::kNaT})}, {"b", durations({3 * s, types::kNaT})}}), 0.5,
       "0 days 00:00:02,NaN", DTypeKind::Timedelta64},
      {"durations beside ints are passed over", frame_of({{"a", durations({1, 2})}, {"b", ints({7, 8})}}), 0.5, "7,8",
       DTypeKind::Float64},
  };
  for (const Case& c : cases) {
    const Series r = frame_quantile_rows(c.frame, c.q);
    EXPECT_EQ(values_of(r), c.values) << c.what;
    EXPECT_EQ(r.values.dtype().kind(), c.kind) << c.what;
    EXPECT_EQ(r.name.text, "quantile") << c.what;
    EXPECT_EQ(labels_of(r), "0,1") << c.what;
  }
  // The smallest real duration stays a duration, never the NaT marker.
  const Series low = frame_quantile_rows(frame_of({{"a", durations({types::kNaT + 1})}, {"b", durations({types::kNaT + 1})}}), 0.5);
  EXPECT_EQ(columnar::column_values(low.values)[0].as_timedelta_ns(), types::kNaT + 1);
  // The row rule has no percent step: (n-1)*q directly.
  const Series r = frame_quantile_rows(frame_of({{"a", ints({1})}, {"b", ints({2})}, {"c", ints({3})}, {"d", ints({4})}}), 0.1);
  EXPECT_EQ(columnar::column_values(r.values)[0].as_f64(), 1.0 + (2.0 - 1.0) * (3.0 * 0.1));
  const Series none = frame_quantile_rows(frame_of({{"a", ints({})}}), 0.5);
  EXPECT_EQ(columnar::column_len(none.values), 0u);
  EXPECT_EQ(none.name.text, "quantile");
}

TEST(QuantileRefusals, QOutsideTheUnitInterval) {
  const DataFrame f = frame_of({{"a", ints({1, 2})}});
  const std::vector<std::pair<double, std::string>> cases{
      {1.5, "1.5"}, {-0.1, "-0.1"}, {kNaN, "NaN"}, {2.0, "2"}, {kInf, "inf"}};
  for (const auto& [q, text] : cases) {
    const std::string expected = "quantile must be between 0 and 1, got " + text;
    EXPECT_EQ(rejection_of([&] { frame_quantile_columns(f, q); }), expected);
    EXPECT_EQ(rejection_of([&] { frame_quantile_rows(f, q); }), expected);
  }
}

}  // namespace quantile_frame_test_local
}  // namespace
}  // namespace qv::frame
