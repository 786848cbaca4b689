// The shared row reading: tiers, passed-over columns, result shape, dense row path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "columnar/storage/column.h"
#include "frame/reductions/row_dense.h"
#include "frame/reductions/row_reduce.h"
#include "frame_test_support.h"
#include "types/dtype.h"

namespace qv::frame {
namespace {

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

// Each row's numbers, "|"-joined, as the reducer saw them.
std::string rows_seen(const DataFrame& f) {
  const auto listed = frame_numeric_columns(f);
  const Series s = frame_reduce_rows_generic(
      f, listed,
      [](std::span<const double> row) {
        std::string t;
        for (double x : row) t += (t.empty() ? "" : " ") + fmt::format("{}", x);
        return Scalar::utf8(t);
      },
      Scalar::utf8("-"));
  std::string out;
  for (const Scalar& v : columnar::column_values(s.values)) out += (out.empty() ? "" : "|") + v.as_utf8();
  return out;
}

TEST(RowReduceGeneric, EachTierReadsTheRowsNumbers) {
  struct Case {
    const char* what;
    DataFrame frame;
    std::string rows;
  };
  const std::vector<Case> cases = {
      {"dense tier: Int64 beside Float64", frame_of({{"a", ints({1, 2})}, {"b", floats({0.5, 1.5})}}), "1 0.5|2 1.5"},
      {"masked tier: missing floats skipped", frame_of({{"a", floats({1.0, kNaN})}, {"b", floats({kNaN, kNaN})}}),
       "1|-"},
      {"general tier: Int64 with a float holding a missing row",
       frame_of({{"a", ints({3, 4})}, {"b", floats({kNaN, 2.5})}}), "3|4 2.5"},
      {"general tier: Bool as 1 and 0", frame_of({{"a", bools({1, 0})}, {"b", floats({1.0, kNaN})}}), "1 1|0"},
      {"other dtypes passed over",
       frame_of({{"s", texts({"x", "y"})}, {"a", ints({7, 8})}, {"d", durations({1, 2})}}), "7|8"},
      {"no listed column", frame_of({{"s", texts({"x", "y"})}}), "-|-"},
  };
  for (const auto& c : cases) EXPECT_EQ(rows_seen(c.frame), c.rows) << c.what;
}

TEST(RowReduceGeneric, ResultKeepsRowLabelsUnnamedAndEmptyIsNull) {
  const DataFrame f = frame_of({{"a", floats({kNaN, kNaN, kNaN})}});
  const Series s = frame_reduce_rows_generic(
      f, frame_numeric_columns(f), [](std::span<const double>) { return Scalar::float64(1.0); },
      Scalar::null(types::NullKind::NaN));
  EXPECT_EQ(labels_of(s), "0,1,2");
  EXPECT_EQ(s.name.text, "");
  EXPECT_EQ(s.values.dtype().kind(), DTypeKind::Null);

  const DataFrame empty = frame_of({{"a", ints({})}});
  const Series e = frame_reduce_rows_generic(
      empty, frame_numeric_columns(empty), [](std::span<const double>) { return Scalar::float64(1.0); },
      Scalar::float64(0.0));
  EXPECT_EQ(columnar::column_len(e.values), 0u);
}

TEST(RowReduceFrame, AllTimedeltaNeedsAColumnAndOnlyDurations) {
  EXPECT_TRUE(frame_all_timedelta(frame_of({{"a", durations({1})}, {"b", durations({2})}})));
  EXPECT_FALSE(frame_all_timedelta(frame_of({{"a", durations({1})}, {"b", floats({2.0})}})));
  EXPECT_FALSE(frame_all_timedelta(frame_from_store(index::default_range_index(2), std::nullopt,
                                                    column_store_from_pairs({}), {}, std::nullopt)));
}

// Each row as the statistic saw it, "|"-joined; "declined" when the path did not apply.
std::string dense_rows_seen(const DataFrame& f) {
  std::string seen;
  const auto s = reduce_rows_dense(f, [&](std::span<const double> row) {
    std::string t;
    for (double x : row) t += (t.empty() ? "" : " ") + fmt::format("{}", x);
    seen += (seen.empty() ? "" : "|") + t;
    return row.size() < 2 ? kNaN : row[0];
  });
  return s ? seen : "declined";
}

TEST(RowDensePath, TakesDenseFloatAndIntColumnsAndDeclinesOthers) {
  const Column nullable_int = columnar::column_new(DTypeKind::Int64Nullable, {Scalar::int64(1), Scalar::int64(2)});
  struct Case {
    const char* what;
    DataFrame frame;
    std::string rows;
  };
  const std::vector<Case> cases = {
      {"two floats and an int", frame_of({{"a", floats({1.5, 2.5})}, {"b", floats({3, 4})}, {"c", ints({5, 6})}}),
       "1.5 3 5|2.5 4 6"},
      {"floats only", frame_of({{"a", floats({1.0, 2.0})}}), "1|2"},
      {"text and durations ignored", frame_of({{"s", texts({"x", "y"})}, {"a", ints({1, 2})}, {"d", durations({1, 2})}}),
       "1|2"},
      {"one missing value", frame_of({{"a", floats({1.0, kNaN})}, {"b", floats({1.0, 2.0})}}), "declined"},
      {"a Bool column", frame_of({{"a", bools({1, 0})}, {"b", floats({1.0, 2.0})}}), "declined"},
      {"an Int64Nullable column", frame_of({{"a", nullable_int}}), "declined"},
      {"no listed column", frame_of({{"s", texts({"x", "y"})}}), "declined"},
      {"2^53 + 1 enters as 2^53", frame_of({{"a", ints({9007199254740993})}}), "9007199254740992"},
  };
  for (const auto& c : cases) EXPECT_EQ(dense_rows_seen(c.frame), c.rows) << c.what;
}

TEST(RowDensePath, NanStatisticIsMissingAndZeroRowsIsEmptyFloat) {
  const DataFrame f = frame_of({{"a", floats({1.0, 2.0})}, {"b", floats({3.0, 4.0})}});
  const auto s = reduce_rows_dense(f, [](std::span<const double> row) { return row[0] > 1.5 ? kNaN : row[1]; });
  ASSERT_TRUE(s);
  EXPECT_EQ(values_of(*s), "3,NaN");
  EXPECT_EQ(s->values.dtype().kind(), DTypeKind::Float64);
  EXPECT_EQ(labels_of(*s), "0,1");

  const auto e = reduce_rows_dense(frame_of({{"a", floats({})}}), [](std::span<const double>) { return 0.0; });
  ASSERT_TRUE(e);
  EXPECT_EQ(columnar::column_len(e->values), 0u);
  EXPECT_EQ(e->values.dtype().kind(), DTypeKind::Float64);
}

}  // namespace
}  // namespace qv::frame
