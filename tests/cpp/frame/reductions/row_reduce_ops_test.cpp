// Row max, min, sum, prod and mean through their tiers, and the per-row valid counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "columnar/storage/column.h"
#include "frame/reductions/row_counts.h"
#include "frame/reductions/row_reduce_ops.h"
#include "frame_test_support.h"
#include "reductions/row_test_columns.h"
#include "types/dtype.h"
#include "types/scalar.h"

namespace qv::frame {
namespace {

using namespace testing;
using namespace row_testing;
using types::DTypeKind;
using types::kNaT;
using types::Scalar;

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Values as cell_text shows them, durations by their nanoseconds, NaT as "NaT".
std::string shown(const Series& s) {
  std::vector<std::string> out;
  for (const Scalar& v : columnar::column_values(s.values)) {
    if (v.is(types::ScalarTag::Timedelta64))
      out.push_back(v.as_timedelta_ns() == kNaT ? "NaT" : std::to_string(v.as_timedelta_ns()));
    else
      out.push_back(cell_text(v));
  }
  return joined(out);
}

using RowOp = std::function<Series(const DataFrame&)>;

struct Case {
  const char* what;
  RowOp op;
  DataFrame frame;
  std::string values;
  DTypeKind dtype;
};

void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    const Series s = c.op(c.frame);
    EXPECT_EQ(shown(s), c.values) << c.what;
    EXPECT_EQ(s.values.dtype().kind(), c.dtype) << c.what;
    EXPECT_EQ(s.name.text, "") << c.what;
    EXPECT_EQ(columnar::column_len(s.values), index::index_len(c.frame.index)) << c.what;
  }
}

TEST(RowReduceExtremes, TiersAndResultDtypes) {
  const RowOp max = frame_row_max, min = frame_row_min;
  check({
      {"durations max", max, frame_of({{"a", durations({kSecond, kNaT})}, {"b", durations({kNaT, kNaT})}}),
       "1000000000,NaT", DTypeKind::Timedelta64},
      {"durations min", min, frame_of({{"a", durations({3, 5})}, {"b", durations({2, kNaT})}}), "2,5",
       DTypeKind::Timedelta64},
      {"integer max", max, frame_of({{"a", ints({-5})}, {"b", ints({3})}}), "3", DTypeKind::Int64},
      {"integer min", min, frame_of({{"a", ints({-5})}, {"b", ints({3})}}), "-5", DTypeKind::Int64},
      {"text passed over, integers kept", max, frame_of({{"a", ints({1})}, {"s", scalars({Scalar::utf8("z")})}}), "1",
       DTypeKind::Int64},
      {"blocked: Int64 with Float64", max, frame_of({{"a", ints({1, 2})}, {"b", floats({1.5, 0.5})}}), "1.5,2",
       DTypeKind::Float64},
      {"masked: missing rows", max, frame_of({{"a", floats({1.0, kNaN})}, {"b", floats({kNaN, kNaN})}}), "1,NaN",
       DTypeKind::Float64},
      {"masked: every cell missing", min, frame_of({{"a", floats({kNaN, kNaN})}}), "NaN,NaN", DTypeKind::Null},
      {"general: Bool beside Int64", max, frame_of({{"a", bools({1, 0})}, {"b", ints({0, -1})}}), "1,0",
       DTypeKind::Float64},
      {"no rows", max, frame_of({{"a", ints({})}}), "", DTypeKind::Int64},
  });
}

TEST(RowReduceSums, TiersOverflowAndEmptyRows) {
  const RowOp sum = frame_row_sum, prod = frame_row_prod;
  check({
      {"integer sum", sum, frame_of({{"a", ints({1, 2})}, {"b", ints({3, 4})}}), "4,6", DTypeKind::Int64},
      {"integer prod", prod, frame_of({{"a", ints({1, 2})}, {"b", ints({3, 4})}}), "3,8", DTypeKind::Int64},
      {"integer sum wraps", sum, frame_of({{"a", ints({kMax})}, {"b", ints({2})}}),
       std::to_string(std::numeric_limits<std::int64_t>::min() + 1), DTypeKind::Int64},
      {"integer prod wraps to the low bits", prod, frame_of({{"a", ints({std::int64_t{1} << 62})}, {"b", ints({4})}}),
       "0", DTypeKind::Int64},
      {"blocked sum", sum, frame_of({{"a", ints({1})}, {"b", floats({0.5})}}), "1.5", DTypeKind::Float64},
      {"masked: empty row sums to 0", sum, frame_of({{"a", floats({1.5, kNaN})}, {"b", floats({kNaN, kNaN})}}),
       "1.5,0", DTypeKind::Float64},
      {"masked: empty row multiplies to 1", prod, frame_of({{"a", floats({1.5, kNaN})}, {"b", floats({kNaN, kNaN})}}),
       "1.5,1", DTypeKind::Float64},
      {"general: Bool counts 1 and 0", sum, frame_of({{"a", bools({1, 0})}, {"b", floats({1.0, kNaN})}}), "2,0",
       DTypeKind::Float64},
      {"durations: [1 s, NaT], [NaT, NaT], [1 s, 2 s]", sum,
       frame_of({{"a", durations({kSecond, kNaT, kSecond})}, {"b", durations({kNaT, kNaT, 2 * kSecond})}}),
       "1000000000,NaT,3000000000", DTypeKind::Timedelta64},
      {"durations: overflow is NaT", sum, frame_of({{"a", durations({kMax, -kMax})}, {"b", durations({1, -1})}}),
       "NaT,NaT", DTypeKind::Timedelta64},
      {"durations: a total passing through NaT stays NaT", sum,
       frame_of({{"a", durations({-kMax})}, {"b", durations({-1})}, {"c", durations({5})}}), "NaT",
       DTypeKind::Timedelta64},
      {"no rows", sum, frame_of({{"a", floats({})}}), "", DTypeKind::Float64},
  });
}

TEST(RowReduceSums, ProductOfDurationsIsRefused) {
  const DataFrame f = frame_of({{"a", durations({kSecond})}, {"b", durations({2})}});
  try {
    frame_row_prod(f);
    ADD_FAILURE() << "no error";
  } catch (const FrameError& e) {
    EXPECT_EQ(e.text(), "'TimedeltaArray' with dtype timedelta64[ns] does not support reduction 'prod'");
    EXPECT_EQ(e.category(), ErrorCategory::TypeError);
  }
  // Durations beside a number are passed over, as by every generic tier.
  EXPECT_EQ(shown(frame_row_prod(frame_of({{"a", durations({kSecond})}, {"b", floats({2.0})}}))), "2");
}

TEST(RowReduceMean, DurationsBlockedAndGeneric) {
  const RowOp mean = frame_row_mean;
  check({
      {"durations truncate toward zero", mean,
       frame_of({{"a", durations({1, -1, kSecond, kNaT})}, {"b", durations({2, -2, kNaT, kNaT})}}),
       "1,-1,1000000000,NaT", DTypeKind::Timedelta64},
      {"durations near the top saturate", mean, frame_of({{"a", durations({kMax})}, {"b", durations({kMax})}}),
       std::to_string(kMax), DTypeKind::Timedelta64},
      {"generic: a missing row", mean, frame_of({{"a", floats({1.0, 2.0})}, {"b", floats({3.0, kNaN})}}), "2,2",
       DTypeKind::Float64},
      {"dense tier: Float64 with Int64", mean, frame_of({{"a", floats({1.0})}, {"b", ints({2})}}), "1.5",
       DTypeKind::Float64},
      {"Bool as 1 and 0", mean, frame_of({{"a", bools({1, 0})}, {"b", floats({0.0, kNaN})}}), "0.5,0",
       DTypeKind::Float64},
      {"durations beside floats passed over", mean, frame_of({{"a", durations({5})}, {"b", floats({4.0})}}), "4",
       DTypeKind::Float64},
      {"rows without columns", mean,
       rows_without_columns(2),
       "NaN,NaN", DTypeKind::Null},
  });
}

// The blocked mean adds left to right from +0.0 and divides once, exactly as the
// generic tiers do: a second block and a missing row elsewhere change no other row.
TEST(RowReduceMean, BlockedTierMatchesTheRowOrderSumAcrossBlocks) {
  const std::size_t n = 5000;
  std::vector<double> a(n), b(n), c(n);
  for (std::size_t i = 0; i < n; ++i) {
    a[i] = 0.1 * static_cast<double>(i);
    b[i] = 1e16 / static_cast<double>(i + 1);
    c[i] = -0.3 * static_cast<double>(i % 7);
  }
  const Series dense = frame_row_mean(frame_of({{"a", floats(a)}, {"b", floats(b)}, {"c", floats(c)}}));
  auto c_missing = c;
  c_missing[1] = kNaN;
  const Series masked = frame_row_mean(frame_of({{"a", floats(a)}, {"b", floats(b)}, {"c", floats(c_missing)}}));
  const auto dv = *columnar::column_f64_slice(dense.values);
  const auto mv = columnar::column_values(masked.values);
  for (std::size_t i = 0; i < n; ++i) {
    const double want = ((0.0 + a[i]) + b[i] + c[i]) / 3.0;
    ASSERT_EQ(dv[i], want) << i;
    if (i != 1) {
      ASSERT_EQ(mv[i].as_f64(), want) << i;
    }
  }
  EXPECT_EQ(mv[1].as_f64(), (a[1] + b[1]) / 2.0);
}

TEST(RowValidCounts, DenseAndScalarPaths) {
  const Column nullable_int = columnar::column_new(DTypeKind::Int64Nullable, {Scalar::int64(1), Scalar::int64(2)});
  const Column dates = columnar::column_new(types::DType::datetime64(),
                                            {Scalar::datetime64(kNaT), Scalar::datetime64(1577836800000000000)});
  check({
      {"dense floats and a Bool", frame_row_valid_counts,
       frame_of({{"a", floats({1, 2})}, {"b", floats({3, 4})}, {"c", bools({1, 0})}}), "3,3", DTypeKind::Int64},
      {"empty text counts, missing text not", frame_row_valid_counts,
       frame_of({{"s", scalars({Scalar::utf8(""), Scalar::null()})}}), "1,0", DTypeKind::Int64},
      {"float and datetime with missing", frame_row_valid_counts,
       frame_of({{"a", floats({1.0, kNaN})}, {"d", dates}}), "1,1", DTypeKind::Int64},
      {"nullable int without missing", frame_row_valid_counts, frame_of({{"a", nullable_int}, {"b", ints({1, 2})}}),
       "2,2", DTypeKind::Int64},
      {"rows without columns", frame_row_valid_counts,
       rows_without_columns(2),
       "0,0", DTypeKind::Int64},
      {"no rows", frame_row_valid_counts, frame_of({{"a", ints({})}}), "", DTypeKind::Int64},
  });
}

}  // namespace
}  // namespace qv::frame
