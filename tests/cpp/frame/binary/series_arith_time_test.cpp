#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/binary/series_time_kernels.h"
#include "series_arith_support.h"

namespace qv::frame {
namespace {

using namespace series_testing;
using types::DTypeKind;
namespace series_arith_time_test_local {

using Nanos = std::vector<std::optional<std::int64_t>>;

constexpr std::int64_t kNaT = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

Series td(std::vector<std::int64_t> ns) { return on_range(durations(std::move(ns))); }
Series dt(std::vector<std::int64_t> ns) { return on_range(columnar::column_from_datetime_vec(std::move(ns))); }

}  // namespace series_arith_time_test_local
using namespace series_arith_time_test_local;

TEST(SeriesArithTime, InstantAndDurationPairs) {
  const Column sum = *datetime_pair_kernel(td({1, kNaT}), td({2, 5}), ArithOp::add);
  EXPECT_TRUE(sum.dtype().is(DTypeKind::Timedelta64));
  EXPECT_EQ(as_nanos(sum), (Nanos{3, std::nullopt}));

  // A duration plus an instant is an instant in the instant's zone.
  const Series aware = on_range(columnar::column_with_dtype(columnar::column_from_datetime_vec({100}),
                                                            types::DType::datetime64("Europe/Paris")));
  const Column moved = *datetime_pair_kernel(td({5}), aware, ArithOp::add);
  EXPECT_EQ(moved.dtype(), types::DType::datetime64("Europe/Paris"));
  EXPECT_EQ(as_nanos(moved), (Nanos{105}));
  const Column back = *datetime_pair_kernel(aware, td({5}), ArithOp::sub);
  EXPECT_EQ(back.dtype(), types::DType::datetime64("Europe/Paris"));
  EXPECT_EQ(as_nanos(back), (Nanos{95}));

  const Column diff = *datetime_pair_kernel(dt({10, kNaT}), dt({4, 1}), ArithOp::sub);
  EXPECT_TRUE(diff.dtype().is(DTypeKind::Timedelta64));
  EXPECT_EQ(as_nanos(diff), (Nanos{6, std::nullopt}));

  // Declined: instant + instant, duration - instant, any other operator, numbers.
  EXPECT_FALSE(datetime_pair_kernel(dt({1}), dt({1}), ArithOp::add));
  EXPECT_FALSE(datetime_pair_kernel(td({1}), dt({1}), ArithOp::sub));
  EXPECT_FALSE(datetime_pair_kernel(td({1}), td({1}), ArithOp::mul));
  EXPECT_FALSE(datetime_pair_kernel(td({1}), on_range(i64s({1})), ArithOp::add));
}

TEST(SeriesArithTime, AdditionOverflowFailsAndNaTLandingIsMissing) {
  EXPECT_EQ(rejection_of([] { series_add_core(td({kMax}), td({1})); }),
            "OverflowError: Overflow in int64 addition (Timedelta::add)");
  EXPECT_EQ(rejection_of([] { series_sub_core(td({kNaT + 1}), td({2})); }),
            "OverflowError: Overflow in int64 addition (Timedelta::sub)");
  // One above NaT minus 1 ns lands on NaT's value: a missing row, not an error.
  EXPECT_EQ(as_nanos(series_sub_core(td({kNaT + 1}), td({1})).values), (Nanos{std::nullopt}));
}

TEST(SeriesArithTime, DurationWithNumber) {
  struct Case {
    const char* what;
    Series duration;
    Series number;
    ArithOp op;
    Nanos expected;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {"times 1.5 truncates", td({3, -3}), on_range(f64s({1.5, 1.5})), ArithOp::mul, {4, -4}},
      {"times NaN", td({3}), on_range(f64s({nan})), ArithOp::mul, {std::nullopt}},
      {"times true / false", td({3, 3}), on_range(bools({1, 0})), ArithOp::mul, {3, 0}},
      {"times int", td({3, kNaT}), on_range(i64s({-2, 2})), ArithOp::mul, {-6, std::nullopt}},
      {"by int 0", td({3}), on_range(i64s({0})), ArithOp::div, {std::nullopt}},
      {"by 0.0", td({3}), on_range(f64s({0.0})), ArithOp::div, {std::nullopt}},
      {"div truncates", td({-7, 7}), on_range(i64s({2, -2})), ArithOp::div, {-3, -3}},
      {"floordiv floors", td({-7, 7, 6}), on_range(i64s({2, -2, 2})), ArithOp::floordiv, {-4, -4, 3}},
      {"float div truncates", td({-7}), on_range(f64s({2.0})), ArithOp::div, {-3}},
      {"float floordiv floors", td({-7}), on_range(f64s({2.0})), ArithOp::floordiv, {-4}},
      {"floordiv by 0", td({5}), on_range(i64s({0})), ArithOp::floordiv, {std::nullopt}},
  };
  for (const Case& c : cases) {
    const auto r = duration_pair_kernel(c.duration, c.number, c.op);
    ASSERT_TRUE(r) << c.what;
    EXPECT_TRUE(r->dtype().is(DTypeKind::Timedelta64)) << c.what;
    EXPECT_EQ(as_nanos(*r), c.expected) << c.what;
  }
  // A number on the left multiplies only.
  EXPECT_EQ(as_nanos(*duration_pair_kernel(on_range(i64s({2})), td({5}), ArithOp::mul)), (Nanos{10}));
  EXPECT_FALSE(duration_pair_kernel(on_range(i64s({2})), td({5}), ArithOp::div));
  // Addition, subtraction, modulo and power with numbers decline.
  for (ArithOp op : {ArithOp::add, ArithOp::sub, ArithOp::mod, ArithOp::pow})
    EXPECT_FALSE(duration_pair_kernel(td({1}), on_range(i64s({1})), op));
  EXPECT_FALSE(duration_pair_kernel(td({1}), td({1}), ArithOp::mul));
  EXPECT_FALSE(duration_pair_kernel(on_range(i64s({1})), on_range(i64s({1})), ArithOp::mul));
}

TEST(SeriesArithTime, ProductsAndQuotientsPastTheRangeFail) {
  // Never wrapped, never saturated: the kernel's overflow error.
  const std::string mul = "OverflowError: Overflow in int64 addition (Timedelta::mul)";
  const std::string div = "OverflowError: Overflow in int64 addition (Timedelta::div)";
  EXPECT_EQ(rejection_of([] { series_mul_core(td({kMax / 2 + 1}), on_range(i64s({2}))); }), mul);
  EXPECT_EQ(rejection_of([] { series_mul_core(on_range(i64s({-3})), td({kMax / 2})); }), mul);
  EXPECT_EQ(rejection_of([] { series_mul_core(td({kMax / 2}), on_range(f64s({3.0}))); }), mul);
  EXPECT_EQ(rejection_of([] { series_mul_core(td({-kMax / 2}), on_range(f64s({3.0}))); }), mul);
  EXPECT_EQ(rejection_of([] { series_div_core(td({1'000'000'000}), on_range(f64s({1e-12}))); }), div);
  EXPECT_EQ(rejection_of([] { series_floordiv_core(td({-1'000'000'000}), on_range(f64s({1e-12}))); }), div);
  // The largest products that fit still compute.
  EXPECT_EQ(as_nanos(series_mul_core(td({kMax / 2}), on_range(i64s({2}))).values), (Nanos{kMax - 1}));
}

TEST(SeriesArithTime, DurationWithDuration) {
  const Column mod = *duration_pair_kernel(td({-7, 7, 5, kNaT}), td({2, -2, 0, 1}), ArithOp::mod);
  EXPECT_TRUE(mod.dtype().is(DTypeKind::Timedelta64));
  EXPECT_EQ(as_nanos(mod), (Nanos{1, -1, 5, std::nullopt}));

  const Column fl = *duration_pair_kernel(td({-7, 5, 7}), td({2, 0, -2}), ArithOp::floordiv);
  EXPECT_TRUE(fl.dtype().is(DTypeKind::Int64));
  EXPECT_EQ(as_nanos(fl), (Nanos{-4, 0, -4}));
  const Column holed = *duration_pair_kernel(td({-7, kNaT}), td({2, 2}), ArithOp::floordiv);
  EXPECT_TRUE(holed.dtype().is(DTypeKind::Float64));
  const auto h = as_doubles(holed);
  EXPECT_EQ(h[0], -4.0);
  EXPECT_TRUE(std::isnan(h[1]));

  const Column q = *duration_pair_kernel(td({1, 0, 3, kNaT}), td({0, 0, 2, 1}), ArithOp::div);
  EXPECT_TRUE(q.dtype().is(DTypeKind::Float64));
  const auto v = as_doubles(q);
  EXPECT_EQ(v[0], std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(v[1]));
  EXPECT_EQ(v[2], 1.5);
  EXPECT_TRUE(std::isnan(v[3]));
}

TEST(SeriesArithTime, ReachedThroughSeriesArithmetic) {
  const Series r = series_floordiv_core(td({-7}), td({2}));
  EXPECT_EQ(as_nanos(r.values), (Nanos{-4}));
  const Series m = series_arith_by_op(false, ArithOp::mod, td({-7}), td({2}));
  EXPECT_EQ(as_nanos(m.values), (Nanos{1}));
}

}  // namespace
}  // namespace qv::frame
