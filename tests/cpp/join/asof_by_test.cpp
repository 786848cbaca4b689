#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "frame/frame_test_support.h"
#include "join/asof_by.h"

namespace qv::join::asof_by_test_local {
namespace {

using columnar::Column;
using frame::DataFrame;
using frame::testing::frame_of;
using frame::testing::ints;
using frame::testing::rejection_of;
using types::Scalar;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

Column cells(std::vector<Scalar> v) { return columnar::column_from_scalars(std::move(v)); }
Column texts(std::vector<std::string> v) {
  std::vector<Scalar> s;
  for (auto& t : v) s.push_back(Scalar::utf8(std::move(t)));
  return cells(std::move(s));
}
Column floats(std::vector<double> v) { return columnar::column_from_f64_vec(std::move(v)); }

std::string shown(const MatchVector& m) {
  std::string out;
  for (const auto& e : m) out += (out.empty() ? "" : ",") + (e ? std::to_string(*e) : std::string("-"));
  return out;
}

std::string match_by(const DataFrame& left, const DataFrame& right, const std::vector<std::string>& by,
                     AsofDirection d = AsofDirection::Backward) {
  AsofOptions options;
  options.by = by;
  return shown(asof_match_frames(left, right, "t", d, options));
}

TEST(AsofBy, RowsMatchOnlyWithinTheirGroup) {
  const auto left = frame_of({{"g", texts({"a", "b", "a"})}, {"t", ints({1, 2, 3})}});
  const auto right = frame_of({{"g", texts({"a", "b", "a"})}, {"t", ints({0, 1, 2})}});
  EXPECT_EQ(match_by(left, right, {"g"}), "0,1,2");
  // A left group missing on the right stays unmatched.
  const auto right_a = frame_of({{"g", texts({"a", "a"})}, {"t", ints({0, 2})}});
  EXPECT_EQ(match_by(left, right_a, {"g"}), "0,-,1");
  // An empty by list puts every row in one group.
  EXPECT_EQ(match_by(left, right, {}), "1,2,2");
  EXPECT_EQ(match_by(left, right, {"g"}, AsofDirection::Forward), "2,-,-");
}

TEST(AsofBy, GroupKeysCompareKindAndContents) {
  const auto t2 = ints({1, 2});
  // Int64 1 never meets Float64 1.0.
  EXPECT_EQ(match_by(frame_of({{"g", ints({1, 1})}, {"t", t2}}), frame_of({{"g", floats({1.0, 1.0})}, {"t", t2}}),
                     {"g"}),
            "-,-");
  // Missing values meet missing values of the same kind.
  EXPECT_EQ(match_by(frame_of({{"g", cells({Scalar::null(), Scalar::utf8("a")})}, {"t", t2}}),
                     frame_of({{"g", cells({Scalar::null(), Scalar::utf8("b")})}, {"t", t2}}), {"g"}),
            "0,-");
  // Floats group by their text: 1.5 meets 1.5 and NaN meets NaN.
  const auto fl = frame_of({{"g", floats({1.5, kNaN})}, {"t", t2}});
  const auto fr = frame_of({{"g", floats({kNaN, 1.5})}, {"t", t2}});
  EXPECT_EQ(match_by(fl, fr, {"g"}), "-,0");
  EXPECT_EQ(match_by(fl, fr, {"g"}, AsofDirection::Forward), "1,-");
  // Two by columns must both agree.
  const auto left = frame_of({{"g", texts({"a", "a"})}, {"h", ints({1, 2})}, {"t", ints({5, 5})}});
  const auto right = frame_of({{"g", texts({"a", "b"})}, {"h", ints({2, 2})}, {"t", ints({1, 1})}});
  EXPECT_EQ(match_by(left, right, {"g", "h"}), "-,0");
}

// Equal ordinals of different frequencies are different periods.
TEST(AsofBy, PeriodGroupsKeepTheirFrequency) {
  const types::PeriodFreq daily{types::PeriodFreqKind::Daily, 0};
  const types::PeriodFreq monthly{types::PeriodFreqKind::Monthly, 0};
  const auto left = frame_of({{"g", cells({Scalar::period(5, daily), Scalar::period(5, monthly)})},
                              {"t", ints({10, 10})}});
  const auto right = frame_of({{"g", cells({Scalar::period(5, monthly)})}, {"t", ints({1})}});
  EXPECT_EQ(match_by(left, right, {"g"}), "-,0");
}

TEST(AsofBy, IntegerKeysStayExactWithinGroups) {
  const std::int64_t big = std::int64_t{1} << 53;
  const auto left = frame_of({{"g", ints({1, 2})}, {"t", ints({big, big})}});
  const auto right = frame_of({{"g", ints({1, 2})}, {"t", ints({big - 1, big + 1})}});
  EXPECT_EQ(match_by(left, right, {"g"}), "0,-");
}

TEST(AsofBy, ByColumnRefusals) {
  const auto left = frame_of({{"g", ints({1})}, {"t", ints({1})}});
  const auto no_g = frame_of({{"t", ints({1})}});
  EXPECT_EQ(rejection_of([&] { match_by(no_g, left, {"g"}); }), "merge_asof: 'by' column 'g' not found in left");
  // Reported before the key lookup, though the key is missing too.
  EXPECT_EQ(rejection_of([&] { match_by(left, frame_of({{"u", ints({1})}}), {"g"}); }),
            "merge_asof: 'by' column 'g' not found in right");
  // Object columns are scanned too: a list cannot be a key, bytes can.
  const auto listed = frame_of(
      {{"g", frame::testing::objects({Scalar::object(types::ObjectValue::list({Scalar::int64(1)}))})},
       {"t", ints({1})}});
  EXPECT_EQ(rejection_of([&] { match_by(listed, listed, {"g"}); }),
            "list and host object join keys are unsupported; bytes keys are supported");
  const auto bytes = frame_of(
      {{"g", frame::testing::objects({Scalar::object(types::ObjectValue::bytes("k"))})}, {"t", ints({1})}});
  EXPECT_EQ(rejection_of([&] { match_by(bytes, bytes, {"g"}); }), "no error");
  // Keys sorted per group but not overall are refused.
  const auto interleaved = frame_of({{"g", texts({"a", "a", "b", "b"})}, {"t", ints({1, 5, 2, 6})}});
  EXPECT_EQ(rejection_of([&] { match_by(interleaved, interleaved, {"g"}); }),
            "merge_asof: left column 't' must be sorted");
}

// Datetime keys match on their nanoseconds without `by`; with `by` they take float
// offsets, whose span is limited.
TEST(AsofBy, DatetimeKeysWithAndWithoutBy) {
  const std::int64_t day = 86'400'000'000'000;
  const std::int64_t start = 1'577'836'800'000'000'000;  // 2020-01-01
  const auto stamps = [](std::vector<std::int64_t> ns) { return columnar::column_from_datetime_vec(std::move(ns)); };
  const auto left = frame_of({{"g", ints({1, 1})}, {"t", stamps({start + day, start + 366 * day})}});
  const auto right = frame_of({{"g", ints({1, 1})}, {"t", stamps({start, start + 365 * day})}});
  AsofOptions plain;
  EXPECT_EQ(shown(asof_match_frames(left, right, "t", AsofDirection::Backward, plain)), "0,1");
  plain.tolerance_present = true;
  plain.tolerance = static_cast<double>(day - 1);
  EXPECT_EQ(shown(asof_match_frames(left, right, "t", AsofDirection::Backward, plain)), "-,-");
  EXPECT_EQ(rejection_of([&] { match_by(left, right, {"g"}); }),
            "merge_asof: Datetime64 key 't' spans more than ~104 days of nanoseconds, which exceeds f64 asof "
            "precision; not yet supported");
  const auto near_left = frame_of({{"g", ints({1})}, {"t", stamps({start + 100 * day})}});
  const auto near_right = frame_of({{"g", ints({1})}, {"t", stamps({start})}});
  EXPECT_EQ(match_by(near_left, near_right, {"g"}), "0");
  const auto nat = frame_of({{"g", ints({1, 1})}, {"t", stamps({types::kNaT, types::kNaT})}});
  EXPECT_EQ(match_by(nat, nat, {"g"}), "-,-");
  // The instant form checks its own order.
  const auto backwards = frame_of({{"t", stamps({start + day, start})}});
  EXPECT_EQ(rejection_of([&] { asof_match_frames(left, backwards, "t", AsofDirection::Backward, AsofOptions{}); }),
            "merge_asof: right column 't' must be sorted");
}

}  // namespace
}  // namespace qv::join::asof_by_test_local
