#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "frame/frame_test_support.h"
#include "join/asof_match.h"
#include "join/asof_request.h"

namespace qv::join::asof_request_test_local {
namespace {

using columnar::Column;
using frame::testing::frame_of;
using frame::testing::ints;
using frame::testing::rejection_of;
using types::Scalar;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kDay = 86'400'000'000'000;

Column floats(std::vector<double> v) { return columnar::column_from_f64_vec(std::move(v)); }
Column texts(std::vector<std::string> v) {
  std::vector<Scalar> s;
  for (auto& t : v) s.push_back(Scalar::utf8(std::move(t)));
  return columnar::column_from_scalars(std::move(s));
}
Column instants(std::vector<std::int64_t> ns) { return columnar::column_from_datetime_vec(std::move(ns)); }

std::string shown(const MatchVector& m) {
  std::string out;
  for (const auto& e : m) out += (out.empty() ? "" : ",") + (e ? std::to_string(*e) : std::string("-"));
  return out;
}

TEST(AsofRequest, KeyLookupsAndDtypeRefusals) {
  const auto with_t = frame_of({{"t", ints({1, 2})}});
  const auto without_t = frame_of({{"u", ints({1, 2})}});
  EXPECT_EQ(rejection_of([&] { asof_key_columns(without_t, with_t, "t"); }),
            "merge_asof: column 't' not found in left");
  EXPECT_EQ(rejection_of([&] { asof_key_columns(with_t, without_t, "t"); }),
            "merge_asof: column 't' not found in right");
  EXPECT_EQ(rejection_of([&] { asof_key_columns(with_t, with_t, "t"); }), "no error");

  EXPECT_EQ(rejection_of([&] { check_asof_key_dtypes(ints({1}), floats({1.0}), "t"); }),
            "merge_asof: incompatible merge keys [0] for 't': left dtype('int64'), right dtype('float64'), must be "
            "the same type");
  // Zones differ but are not shown.
  Column utc(columnar::ColumnParts{nullptr, types::DType::datetime64("UTC"), nullptr,
                                   instants({1}).storage_ptr(), instants({1}).validity()});
  EXPECT_EQ(rejection_of([&] { check_asof_key_dtypes(utc, instants({1}), "t"); }),
            "merge_asof: incompatible merge keys [0] for 't': left dtype('datetime64[ns]'), right "
            "dtype('datetime64[ns]'), must be the same type");
  EXPECT_EQ(rejection_of([&] { asof_key_values(texts({"a"}), "left", "t"); }),
            "merge_asof: left column 't' must be numeric");
}

TEST(AsofRequest, SortednessSkipsMissingKeys) {
  const auto check = [](std::vector<double> v) {
    return rejection_of([&] { check_asof_sorted(asof_key_values(floats(std::move(v)), "left", "t"), "left", "t"); });
  };
  EXPECT_EQ(check({1, 3, 2}), "merge_asof: left column 't' must be sorted");
  EXPECT_EQ(check({1, kNaN, 1, 2}), "no error");
  EXPECT_EQ(check({1, kNaN, 0}), "merge_asof: left column 't' must be sorted");
  EXPECT_EQ(rejection_of([&] { check_asof_sorted(asof_key_values(ints({5, 4}), "right", "t"), "right", "t"); }),
            "merge_asof: right column 't' must be sorted");
}

// Int64, nullable Int64 and duration keys keep every bit; as floats 2^53 + 1 would be 2^53.
TEST(AsofRequest, IntegerAndDurationKeysStayExact) {
  const std::int64_t big = std::int64_t{1} << 53;
  AsofMatchParams backward{AsofDirection::Backward, true, false, 0.0};
  const auto run = [&](const Column& l, const Column& r) {
    auto [lk, rk] = asof_key_sequences(l, r, "t");
    EXPECT_TRUE(lk.exact && rk.exact);
    check_asof_sorted(lk, "left", "t");
    check_asof_sorted(rk, "right", "t");
    return shown(asof_match_keys(lk, rk, backward));
  };
  EXPECT_EQ(run(ints({big}), ints({big + 1})), "-");
  const auto nullable = [](std::vector<Scalar> v) {
    Column c = columnar::column_from_scalars(std::move(v));
    auto parts = std::move(c).into_parts();
    parts.dtype = types::DType(types::DTypeKind::Int64Nullable);
    return Column(std::move(parts));
  };
  const Column nl = nullable({Scalar::int64(big), Scalar::null(), Scalar::int64(big + 2)});
  const Column nr = nullable({Scalar::int64(big + 1), Scalar::null()});
  ASSERT_EQ(nl.dtype().kind(), types::DTypeKind::Int64Nullable);
  EXPECT_EQ(run(nl, nr), "-,-,0");
  const auto durations = [](std::vector<std::int64_t> ns) {
    const auto n = ns.size();
    return columnar::column_from_timedelta_vec_with_validity(std::move(ns), columnar::validity_new_all_valid(n));
  };
  EXPECT_EQ(run(durations({big, types::kNaT, big + 2}), durations({big + 1})), "-,-,0");
  std::vector<Scalar> tl{Scalar::timedelta64(big), Scalar::timedelta64(types::kNaT), Scalar::timedelta64(big + 2)};
  std::vector<Scalar> tr{Scalar::timedelta64(big + 1)};
  const Column dl = columnar::column_from_scalars(tl);
  const Column dr = columnar::column_from_scalars(tr);
  ASSERT_EQ(dl.dtype().kind(), types::DTypeKind::Timedelta64);
  EXPECT_EQ(run(dl, dr), "-,-,0");
  // A sorted column with one bit apart at 2^53 is still sorted, and an unsorted one is caught.
  EXPECT_EQ(rejection_of([&] { check_asof_sorted(asof_key_values(ints({big + 1, big}), "left", "t"), "left", "t"); }),
            "merge_asof: left column 't' must be sorted");
}

TEST(AsofRequest, DatetimeOffsetsAndTheirSpan) {
  const std::int64_t start = 1'577'836'800'000'000'000;  // 2020-01-01
  EXPECT_EQ(rejection_of([&] { asof_key_sequences(instants({start}), instants({start + 366 * kDay}), "t"); }),
            "merge_asof: Datetime64 key 't' spans more than ~104 days of nanoseconds, which exceeds f64 asof "
            "precision; not yet supported");
  auto [l, r] = asof_key_sequences(instants({start + 100 * kDay, types::kNaT}), instants({start}), "t");
  ASSERT_FALSE(l.exact);
  EXPECT_EQ(l.floats[0], static_cast<double>(100 * kDay));
  EXPECT_TRUE(std::isnan(l.floats[1]));
  EXPECT_EQ(r.floats[0], 0.0);
  auto [nl, nr] = asof_key_sequences(instants({types::kNaT}), instants({types::kNaT, types::kNaT}), "t");
  EXPECT_TRUE(std::isnan(nl.floats[0]) && std::isnan(nr.floats[1]));
}

TEST(AsofRequest, BoolAndFloatKeysTakeTheFloatForm) {
  const Column b = columnar::column_from_bool_vec({0, 1});
  const AsofKeys k = asof_key_values(b, "left", "t");
  ASSERT_FALSE(k.exact);
  EXPECT_EQ(k.floats, (std::vector<double>{0.0, 1.0}));
  const AsofKeys f = asof_key_values(floats({1.5, 2.5}), "left", "t");
  EXPECT_EQ(f.floats, (std::vector<double>{1.5, 2.5}));
}

}  // namespace
}  // namespace qv::join::asof_request_test_local
