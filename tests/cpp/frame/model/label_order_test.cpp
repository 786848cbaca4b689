#include <gtest/gtest.h>

#include <compare>
#include <cstdint>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "columnar/sort/position_sort.h"
#include "frame/model/label_order.h"
#include "types/scalar.h"
#include "frame_test_support.h"

using qv::types::HostObject;
using qv::types::IntervalClosed;
using qv::types::NullKind;
using qv::types::ObjectValue;
using qv::types::PeriodFreq;
using qv::types::PeriodFreqKind;
using qv::types::Scalar;
using qv::types::ScalarKey;
using qv::types::kNaT;
using qv::types::scalar_debug;
using qv::types::scalar_key;
using qv::frame::scalar_key_cmp;
using qv::frame::scalar_sort_cmp;
using qv::frame::testing::kInf;
using qv::frame::testing::kNaN;

namespace {

constexpr PeriodFreq kMonthly{PeriodFreqKind::Monthly, 0};
constexpr PeriodFreq kDaily{PeriodFreqKind::Daily, 0};

// No order and no equality: only the repr text and the address can tell cells apart.
class UnorderedHost final : public HostObject {
 public:
  bool host_eq(const HostObject&) const override { return false; }
  std::string host_repr() const override { return "<same>"; }
  std::string host_str() const override { return "<same>"; }
  std::string host_display() const override { return "<same>"; }
  std::uint64_t host_hash() const override { return 1; }
  std::partial_ordering host_cmp(const HostObject&) const override { return std::partial_ordering::unordered; }
  bool host_eq_scalar(const Scalar&) const override { return false; }
  std::string host_type_name() const override { return "tests.Unordered"; }
};

int key_cmp(const Scalar& a, const Scalar& b) { return scalar_key_cmp(scalar_key(a), scalar_key(b)); }

// Sorts values by the key order with the project's stable merge sort.
std::vector<std::size_t> sorted_by_key(const std::vector<Scalar>& values) {
  std::vector<ScalarKey> keys;
  for (const Scalar& v : values) keys.push_back(scalar_key(v));
  std::vector<std::uint64_t> pos(values.size());
  std::iota(pos.begin(), pos.end(), 0);
  qv::columnar::stable_sort_positions(pos, [&](std::uint64_t a, std::uint64_t b) {
    return scalar_key_cmp(keys[a], keys[b]) < 0;
  });
  return {pos.begin(), pos.end()};
}

}  // namespace

TEST(ScalarKeyCmp, PairsInOrder) {
  // Each pair: a < b (so b > a).
  const std::int64_t two53 = std::int64_t{1} << 53;
  const std::pair<Scalar, Scalar> less[] = {
      {Scalar::boolean(true), Scalar::int64(1)},
      {Scalar::int64(1), Scalar::float64(1.0)},
      {Scalar::float64(1.0), Scalar::int64(2)},
      {Scalar::int64(-3), Scalar::boolean(false)},
      {Scalar::boolean(false), Scalar::boolean(true)},
      {Scalar::int64(two53 + 1), Scalar::float64(static_cast<double>(two53))},  // equal value, Int64 first
      {Scalar::float64(-kInf), Scalar::int64(std::numeric_limits<std::int64_t>::min())},
      {Scalar::float64(kInf), Scalar::utf8("")},
      {Scalar::utf8("ab"), Scalar::utf8("abc")},
      {Scalar::utf8("a\x7f"), Scalar::utf8("a\xc3\xa9")},  // unsigned bytes
      {Scalar::utf8("zzz"), Scalar::period(-5, kMonthly)},
      {Scalar::period(100, kMonthly), Scalar::datetime64(0)},
      {Scalar::datetime64(5), Scalar::timedelta64(0)},
      {Scalar::timedelta64(-1), Scalar::timedelta64(0)},
      {Scalar::timedelta64(9), Scalar::interval(0, 1, IntervalClosed::Right)},
      {Scalar::interval(-1, 5, IntervalClosed::Right), Scalar::interval(0, 1, IntervalClosed::Right)},
      {Scalar::interval(0, 1, IntervalClosed::Left), Scalar::interval(0, 1, IntervalClosed::Neither)},
      {Scalar::interval(0, 1, IntervalClosed::Both), Scalar::object(ObjectValue::bytes("a"))},
      {Scalar::object(ObjectValue::bytes("a")), Scalar::object(ObjectValue::bytes("b"))},
      {Scalar::object(ObjectValue::list({})), Scalar::null()},
      {Scalar::null(NullKind::Null), Scalar::float64(kNaN)},
      {Scalar::float64(kNaN), Scalar::datetime64(kNaT)},
  };
  for (const auto& [a, b] : less) {
    EXPECT_EQ(key_cmp(a, b), -1) << scalar_debug(a) << " < " << scalar_debug(b);
    EXPECT_EQ(key_cmp(b, a), 1) << scalar_debug(b) << " > " << scalar_debug(a);
  }
  const std::pair<Scalar, Scalar> equal[] = {
      {Scalar::float64(0.0), Scalar::float64(-0.0)},
      {Scalar::float64(kNaN), Scalar::null(NullKind::NaN)},
      {Scalar::period(7, kMonthly), Scalar::period(7, kDaily)},
      {Scalar::object(ObjectValue::bytes("q")), Scalar::object(ObjectValue::bytes("q"))},
  };
  for (const auto& [a, b] : equal) EXPECT_EQ(key_cmp(a, b), 0) << scalar_debug(a);
}

TEST(ScalarKeyCmp, SortsAMixedColumn) {
  const std::vector<Scalar> values = {
      Scalar::null(NullKind::NaT), Scalar::utf8("b"),         Scalar::float64(1.0),
      Scalar::timedelta64(3),      Scalar::boolean(true),     Scalar::float64(kNaN),
      Scalar::int64(1),            Scalar::datetime64(3),     Scalar::period(3, kMonthly),
      Scalar::utf8("a"),           Scalar::int64(-2),         Scalar::null(),
  };
  const std::vector<std::size_t> expect = {10, 4, 6, 2, 9, 1, 8, 7, 3, 11, 5, 0};
  EXPECT_EQ(sorted_by_key(values), expect);
}

TEST(ScalarSortCmp, RanksAndSameKindRules) {
  const std::pair<Scalar, Scalar> less[] = {
      {Scalar::null(NullKind::NaT), Scalar::boolean(false)},
      {Scalar::boolean(true), Scalar::int64(0)},
      {Scalar::int64(5), Scalar::float64(0.5)},
      {Scalar::float64(kInf), Scalar::utf8("")},
      {Scalar::utf8("b"), Scalar::timedelta64(0)},
      {Scalar::timedelta64(10), Scalar::datetime64(0)},  // the opposite of the key order
      {Scalar::datetime64(10), Scalar::period(0, kMonthly)},
      {Scalar::period(10, kMonthly), Scalar::interval(0, 1, IntervalClosed::Right)},
      {Scalar::float64(-1.0), Scalar::float64(2.0)},
      {Scalar::int64(-1), Scalar::int64(0)},
      {Scalar::utf8("a"), Scalar::utf8("ab")},
      {Scalar::period(1, kDaily), Scalar::period(2, kMonthly)},
  };
  for (const auto& [a, b] : less) {
    EXPECT_EQ(scalar_sort_cmp(a, b), -1) << scalar_debug(a) << " < " << scalar_debug(b);
    EXPECT_EQ(scalar_sort_cmp(b, a), 1) << scalar_debug(b) << " > " << scalar_debug(a);
  }
  const std::pair<Scalar, Scalar> equal[] = {
      {Scalar::null(NullKind::Null), Scalar::null(NullKind::NaT)},
      {Scalar::utf8("zzz"), Scalar::object(ObjectValue::bytes("a"))},
      {Scalar::interval(0, 1, IntervalClosed::Right), Scalar::interval(5, 9, IntervalClosed::Left)},
      {Scalar::float64(kNaN), Scalar::float64(-3.0)},
      {Scalar::float64(kNaN), Scalar::float64(kInf)},
      {Scalar::float64(-0.0), Scalar::float64(0.0)},
      {Scalar::period(4, kDaily), Scalar::period(4, kMonthly)},
  };
  for (const auto& [a, b] : equal) {
    EXPECT_EQ(scalar_sort_cmp(a, b), 0) << scalar_debug(a) << " = " << scalar_debug(b);
    EXPECT_EQ(scalar_sort_cmp(b, a), 0) << scalar_debug(b) << " = " << scalar_debug(a);
  }
}

TEST(ObjectValueCmp, FallsBackFromOwnOrderToTextToAddress) {
  const auto cmp = [](const ObjectValue& a, const ObjectValue& b) {
    return qv::frame::scalar_sort_cmp(Scalar::object(a), Scalar::object(b));
  };
  // Lists: first unequal pair decides; a shorter equal prefix comes first.
  EXPECT_EQ(cmp(ObjectValue::list({Scalar::int64(1), Scalar::int64(9)}), ObjectValue::list({Scalar::int64(2)})), -1);
  EXPECT_EQ(cmp(ObjectValue::list({Scalar::int64(1)}), ObjectValue::list({Scalar::int64(1), Scalar::int64(0)})), -1);
  // Lists with no partial order (text against number) fall back to their texts.
  EXPECT_EQ(cmp(ObjectValue::list({Scalar::utf8("a")}), ObjectValue::list({Scalar::int64(5)})),
            std::string("['a']") < std::string("[5]") ? -1 : 1);
  // Kinds differ: List, Bytes, Host.
  const ObjectValue host_a = wrap_host_object(std::make_unique<UnorderedHost>());
  const ObjectValue host_b = wrap_host_object(std::make_unique<UnorderedHost>());
  EXPECT_EQ(cmp(ObjectValue::list({}), ObjectValue::bytes("")), -1);
  EXPECT_EQ(cmp(ObjectValue::bytes("zz"), host_a), -1);
  // Same repr and no order: the addresses decide, consistently both ways.
  const int ab = cmp(host_a, host_b);
  EXPECT_NE(ab, 0);
  EXPECT_EQ(cmp(host_b, host_a), -ab);
  EXPECT_EQ(cmp(host_a, host_a), 0);
}
