#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "types/calendar.h"
#include "types/error.h"
#include "types/index_label.h"
#include "types/scalar.h"
#include "types/scalar_convert.h"
#include "types/scalar_keys.h"
#include "types/types_error.h"
#include "types_test_support.h"

namespace scalar_test {

using namespace qv::types;
using qv::types::testing::OpaqueHost;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

constexpr PeriodFreq kMonthly{PeriodFreqKind::Monthly, 0};
constexpr PeriodFreq kWeeklySun{PeriodFreqKind::Weekly, 6};
constexpr PeriodFreq kWeeklyMon{PeriodFreqKind::Weekly, 0};

// A host value: an integer with Python-like ==, <, hash, and a fixed type name.
class FakeHost final : public HostObject {
 public:
  explicit FakeHost(int v, std::string repr = "") : v_(v), repr_(std::move(repr)) {}
  bool host_eq(const HostObject& other) const override {
    const auto* o = dynamic_cast<const FakeHost*>(&other);
    return o != nullptr && o->v_ == v_;
  }
  std::string host_repr() const override { return repr_.empty() ? "F" + std::to_string(v_) : repr_; }
  std::string host_str() const override { return host_repr(); }
  std::string host_display() const override { return host_repr(); }
  std::uint64_t host_hash() const override { return static_cast<std::uint64_t>(v_); }
  std::partial_ordering host_cmp(const HostObject& other) const override {
    const auto* o = dynamic_cast<const FakeHost*>(&other);
    if (o == nullptr) return std::partial_ordering::unordered;
    return v_ <=> o->v_;
  }
  bool host_eq_scalar(const Scalar& value) const override {
    return value.is(ScalarTag::Int64) && value.as_int64() == v_;
  }
  std::string host_type_name() const override { return "tests.FakeHost"; }

 private:
  int v_;
  std::string repr_;
};

Scalar host(int v, std::string repr = "") { return Scalar::object(wrap_host_object(std::make_unique<FakeHost>(v, repr))); }
Scalar list(std::vector<Scalar> items) { return Scalar::object(ObjectValue::list(std::move(items))); }
Scalar bytes(std::string b) { return Scalar::object(ObjectValue::bytes(std::move(b))); }

int sign(std::weak_ordering o) { return o < 0 ? -1 : o > 0 ? 1 : 0; }
// 2 stands for unordered.
int sign(std::partial_ordering o) {
  if (o == std::partial_ordering::unordered) return 2;
  return o < 0 ? -1 : o > 0 ? 1 : 0;
}

}  // namespace

TEST(Scalar, MissingRule) {
  struct Case {
    Scalar v;
    bool missing;
  };
  const Case cases[] = {
      {Scalar::null(NullKind::Null), true},
      {Scalar::null(NullKind::NaN), true},
      {Scalar::float64(kNaN), true},
      {Scalar::float64(kInf), false},
      {Scalar::timedelta64(kNaT), true},
      {Scalar::datetime64(kNaT), true},
      {Scalar::period(kNaT, kMonthly), true},
      {Scalar::period(0, kMonthly), false},
      {Scalar::datetime64(0), false},
      {Scalar::interval(kNaN, kNaN, IntervalClosed::Right), false},
      {list({}), false},
      {Scalar::utf8(""), false},
      {Scalar::int64(std::numeric_limits<std::int64_t>::min()), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.v.is_missing(), c.missing) << scalar_debug(c.v);
}

TEST(Scalar, TotalOrder) {
  struct Case {
    Scalar a, b;
    int expected;
  };
  const Case cases[] = {
      {Scalar::int64(1), Scalar::float64(1.0), 0},
      {Scalar::int64(2), Scalar::float64(1.5), 1},
      {Scalar::float64(1.5), Scalar::int64(2), -1},
      {Scalar::float64(kNaN), Scalar::int64(5), 0},
      {Scalar::float64(kNaN), Scalar::float64(-kInf), 0},
      {Scalar::boolean(true), Scalar::int64(0), -1},
      {Scalar::null(), Scalar::float64(1.0), 1},
      {Scalar::null(NullKind::Null), Scalar::null(NullKind::NaT), -1},
      {Scalar::null(NullKind::NaN), Scalar::null(NullKind::NaT), -1},
      {Scalar::boolean(false), Scalar::boolean(true), -1},
      {Scalar::timedelta64(kNaT), Scalar::timedelta64(5), 0},
      {Scalar::datetime64(-1), Scalar::datetime64(1), -1},
      {Scalar::period(1, kMonthly), Scalar::period(2, kDailyFreq), -1},
      {Scalar::period(kNaT, kMonthly), Scalar::period(2, kMonthly), 0},
      {Scalar::utf8("ab"), Scalar::utf8("abc"), -1},
      {Scalar::utf8("b"), Scalar::utf8("abc"), 1},
      {Scalar::utf8("\xC3\xA9"), Scalar::utf8("z"), 1},  // bytes compare unsigned
      {Scalar::interval(0, 1, IntervalClosed::Right), Scalar::interval(0, 2, IntervalClosed::Left), -1},
      {Scalar::interval(kNaN, 1, IntervalClosed::Right), Scalar::interval(0, 2, IntervalClosed::Right), -1},
      {Scalar::interval(0, 1, IntervalClosed::Left), Scalar::interval(0, 1, IntervalClosed::Right), -1},
      {Scalar::interval(0, 1, IntervalClosed::Neither, IntervalSubtype::Int64),
       Scalar::interval(0, 1, IntervalClosed::Neither), 0},
      // Different variants order by their names.
      {Scalar::datetime64(0), Scalar::float64(0.0), -1},
      {Scalar::int64(9), Scalar::interval(0, 1, IntervalClosed::Right), -1},
      {Scalar::interval(0, 1, IntervalClosed::Right), Scalar::null(), -1},
      {Scalar::null(), list({}), -1},
      {list({}), Scalar::period(0, kMonthly), -1},
      {Scalar::period(0, kMonthly), Scalar::timedelta64(0), -1},
      {Scalar::timedelta64(0), Scalar::utf8(""), -1},
      {Scalar::utf8(""), Scalar::boolean(false), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(scalar_debug(c.a) + " vs " + scalar_debug(c.b));
    EXPECT_EQ(sign(scalar_total_cmp(c.a, c.b)), c.expected);
    EXPECT_EQ(sign(scalar_total_cmp(c.b, c.a)), -c.expected);
    EXPECT_EQ(scalar_ge(c.a, c.b), c.expected >= 0);
    EXPECT_EQ(scalar_le(c.a, c.b), c.expected <= 0);
  }
}

TEST(Scalar, StructuralAndTolerantEquality) {
  struct Case {
    Scalar a, b;
    bool eq;
    bool equal_values;
  };
  const Case cases[] = {
      {Scalar::float64(kNaN), Scalar::float64(kNaN), false, true},
      {Scalar::float64(-0.0), Scalar::float64(0.0), true, true},
      {Scalar::null(), Scalar::datetime64(kNaT), false, true},
      {Scalar::null(NullKind::NaN), Scalar::null(NullKind::NaT), false, true},
      {Scalar::float64(1.0), Scalar::float64(1.0 + 1e-15), false, true},
      {Scalar::float64(1.0), Scalar::float64(1.0001), false, false},
      // Near zero the tolerance is relative too.
      {Scalar::float64(0.0), Scalar::float64(1e-17), false, false},
      {Scalar::float64(1e-300), Scalar::float64(1e-300 * (1 + 1e-15)), false, true},
      {Scalar::int64(1), Scalar::float64(1.0), false, false},
      {Scalar::float64(1.0), Scalar::null(NullKind::NaN), false, false},
      {Scalar::period(5, kWeeklySun), Scalar::period(5, kWeeklyMon), false, false},
      {Scalar::period(5, PeriodFreq{PeriodFreqKind::Daily, 0}), Scalar::period(5, PeriodFreq{PeriodFreqKind::Daily, 3}),
       true, true},
      {Scalar::period(5, kMonthly), Scalar::period(5, kDailyFreq), false, false},
      // The subtype is ignored by structural equality only.
      {Scalar::interval(0, 1, IntervalClosed::Right, IntervalSubtype::Int64),
       Scalar::interval(0, 1, IntervalClosed::Right), true, false},
      {Scalar::interval(-0.0, 1, IntervalClosed::Right), Scalar::interval(0, 1, IntervalClosed::Right), true, true},
      {Scalar::interval(kNaN, 1, IntervalClosed::Right), Scalar::interval(kNaN, 1, IntervalClosed::Right), false,
       false},
      {Scalar::utf8("ab"), Scalar::utf8("ab"), true, true},
      {Scalar::utf8("ab"), Scalar::utf8(std::string("ab\0", 3)), false, false},
      {list({Scalar::int64(1), Scalar::utf8("a")}), list({Scalar::int64(1), Scalar::utf8("a")}), true, true},
      {list({Scalar::int64(1)}), list({Scalar::float64(1.0)}), false, false},
      {list({Scalar::float64(kNaN)}), list({Scalar::float64(kNaN)}), false, false},
      {bytes("ab"), bytes("ab"), true, true},
      {bytes("ab"), Scalar::utf8("ab"), false, false},
      {host(3), host(3), true, true},
      {host(3), host(4), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(scalar_debug(c.a) + " vs " + scalar_debug(c.b));
    EXPECT_EQ(scalar_eq(c.a, c.b), c.eq);
    EXPECT_EQ(scalar_eq(c.b, c.a), c.eq);
    EXPECT_EQ(scalar_equal_values(c.a, c.b), c.equal_values);
    EXPECT_EQ(scalar_equal_values(c.b, c.a), c.equal_values);
  }
}

TEST(Scalar, PartialOrder) {
  struct Case {
    Scalar a, b;
    int expected;  // 2: unordered
  };
  const Case cases[] = {
      {Scalar::boolean(true), Scalar::float64(0.5), 1},
      {Scalar::int64(1), Scalar::float64(1.0), 0},
      {Scalar::float64(kNaN), Scalar::int64(1), 2},
      {Scalar::utf8("a"), Scalar::utf8("b"), -1},
      {Scalar::utf8("a"), Scalar::int64(1), 2},
      {Scalar::timedelta64(kNaT), Scalar::timedelta64(0), -1},  // NaT is just the smallest value
      {Scalar::datetime64(3), Scalar::datetime64(2), 1},
      {Scalar::datetime64(3), Scalar::timedelta64(2), 2},
      {Scalar::period(1, kMonthly), Scalar::period(2, kMonthly), -1},
      {Scalar::period(1, kMonthly), Scalar::period(2, kDailyFreq), 2},
      {Scalar::period(1, kWeeklySun), Scalar::period(2, kWeeklyMon), 2},
      {Scalar::interval(0, 1, IntervalClosed::Left), Scalar::interval(0, 2, IntervalClosed::Right), -1},
      {Scalar::interval(0, 1, IntervalClosed::Left), Scalar::interval(0, 1, IntervalClosed::Right), 0},
      {Scalar::interval(0, kNaN, IntervalClosed::Left), Scalar::interval(1, 1, IntervalClosed::Left), 2},
      {Scalar::null(), Scalar::null(), 2},
      {Scalar::null(), Scalar::int64(0), 2},
      {list({Scalar::int64(1), Scalar::int64(5)}), list({Scalar::float64(1.0), Scalar::int64(7)}), -1},
      {list({Scalar::int64(1)}), list({Scalar::int64(1), Scalar::int64(0)}), -1},
      {list({Scalar::utf8("a")}), list({Scalar::int64(1)}), 2},
      {bytes("ab"), bytes("abc"), -1},
      {host(2), host(1), 1},
      {bytes("a"), host(1), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(scalar_debug(c.a) + " vs " + scalar_debug(c.b));
    EXPECT_EQ(sign(scalar_partial_order(c.a, c.b)), c.expected);
    EXPECT_EQ(sign(scalar_partial_order(c.b, c.a)), c.expected == 2 ? 2 : -c.expected);
  }
}

TEST(ObjectValue, TotalOrderFallsBackToTextKindAndIdentity) {
  const Scalar l = list({});
  const Scalar h = host(1);
  EXPECT_EQ(sign(object_value_cmp(l.as_object(), h.as_object())), -1);  // List < Host by discriminant
  EXPECT_EQ(sign(object_value_cmp(bytes("z").as_object(), h.as_object())), -1);
  // Unordered lists of the same kind order by their repr texts.
  const Scalar text_list = list({Scalar::utf8("a")});
  const Scalar int_list = list({Scalar::int64(1)});
  EXPECT_EQ(sign(object_value_cmp(text_list.as_object(), int_list.as_object())), -1);  // "['a']" < "[1]"
  EXPECT_EQ(sign(object_value_cmp(int_list.as_object(), text_list.as_object())), 1);
  // Unequal values with the same text differ by block identity, consistently both ways.
  const Scalar a = Scalar::object(wrap_host_object(std::make_unique<OpaqueHost>()));
  const Scalar b = Scalar::object(wrap_host_object(std::make_unique<OpaqueHost>()));
  const int ab = sign(object_value_cmp(a.as_object(), b.as_object()));
  EXPECT_NE(ab, 0);
  EXPECT_EQ(sign(object_value_cmp(b.as_object(), a.as_object())), -ab);
  const Scalar a_copy = a;  // same block
  EXPECT_EQ(sign(object_value_cmp(a.as_object(), a_copy.as_object())), 0);
  EXPECT_TRUE(scalar_eq(a, a_copy));
}

TEST(ObjectValue, EqScalarAsksTheHostOnly) {
  EXPECT_TRUE(object_value_eq_scalar(host(4).as_object(), Scalar::int64(4)));
  EXPECT_FALSE(object_value_eq_scalar(host(4).as_object(), Scalar::int64(5)));
  EXPECT_FALSE(object_value_eq_scalar(list({Scalar::int64(4)}).as_object(), Scalar::int64(4)));
}

TEST(ObjectValue, HostCellReleasedWithLastShare) {
  const auto before = live_host_cells();
  {
    Scalar a = host(1);
    Scalar b = a;
    std::vector<Scalar> items{b};
    EXPECT_EQ(live_host_cells(), before + 1);
  }
  EXPECT_EQ(live_host_cells(), before);
}

TEST(Scalar, IntervalLabelOrder) {
  struct Case {
    double al, ar;
    IntervalClosed ac;
    double bl, br;
    IntervalClosed bc;
    int expected;
  };
  const double neg_nan = -kNaN;
  const Case cases[] = {
      {-0.0, 1, IntervalClosed::Right, 0.0, 1, IntervalClosed::Right, 0},
      {kNaN, 1, IntervalClosed::Right, kInf, 1, IntervalClosed::Right, 1},
      {neg_nan, 1, IntervalClosed::Right, -kInf, 1, IntervalClosed::Right, -1},
      {kNaN, 1, IntervalClosed::Right, kNaN, 1, IntervalClosed::Right, 0},
      {0, 1, IntervalClosed::Both, 0, 1, IntervalClosed::Neither, -1},
      {0, 2, IntervalClosed::Left, 0, 1, IntervalClosed::Neither, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sign(interval_label_cmp(c.al, c.ar, c.ac, c.bl, c.br, c.bc)), c.expected);
    EXPECT_EQ(sign(interval_label_cmp(c.bl, c.br, c.bc, c.al, c.ar, c.ac)), -c.expected);
  }
}

TEST(ScalarKeys, CanonicalKeysKeepLastPosition) {
  const std::vector<Scalar> values = {Scalar::float64(1.0), Scalar::float64(kNaN), Scalar::float64(-0.0),
                                      Scalar::float64(0.0), Scalar::float64(-kNaN), Scalar::datetime64(kNaT)};
  ScalarKeyPositions map;
  scalar_keys_canonical(values, 10, map);
  ASSERT_EQ(map.size(), 4u);
  const Scalar one = Scalar::float64(1.0);
  const Scalar zero = Scalar::float64(0.0);
  EXPECT_EQ(map.at(scalar_key(one)), 10u);
  EXPECT_EQ(map.at(scalar_key(Scalar::null(NullKind::NaN))), 14u);
  EXPECT_EQ(map.at(scalar_key(zero)), 13u);
  EXPECT_EQ(map.at(scalar_key(Scalar::null(NullKind::NaT))), 15u);
  EXPECT_FALSE(map.contains(scalar_key(Scalar::null(NullKind::Null))));
}

TEST(ScalarKeys, KeyEqualityAndHash) {
  struct Case {
    Scalar a, b;
    bool same_key;
  };
  const Case cases[] = {
      {Scalar::period(3, kMonthly), Scalar::period(3, kDailyFreq), false},  // the frequency counts
      {Scalar::period(3, kMonthly), Scalar::period(3, kMonthly), true},
      {Scalar::timedelta64(kNaT), Scalar::period(kNaT, kMonthly), true},
      {Scalar::timedelta64(kNaT), Scalar::null(NullKind::NaN), false},
      {Scalar::timedelta64(5), Scalar::datetime64(5), false},
      {Scalar::int64(1), Scalar::float64(1.0), false},
      {Scalar::int64(0), Scalar::boolean(false), false},
      {Scalar::utf8("ab"), Scalar::utf8("ab"), true},
      {Scalar::utf8("ab"), Scalar::utf8("abc"), false},
      {Scalar::interval(0, 1, IntervalClosed::Right), Scalar::interval(0, 1, IntervalClosed::Right), true},
      {Scalar::interval(0, 1, IntervalClosed::Right), Scalar::interval(0, 1, IntervalClosed::Left), false},
      {Scalar::interval(-0.0, 1, IntervalClosed::Right), Scalar::interval(0, 1, IntervalClosed::Right), false},
      {list({Scalar::int64(1), Scalar::float64(-0.0)}), list({Scalar::int64(1), Scalar::float64(0.0)}), true},
      {list({Scalar::interval(-0.0, 1, IntervalClosed::Right)}), list({Scalar::interval(0, 1, IntervalClosed::Right)}),
       true},
      {list({Scalar::int64(1)}), list({Scalar::int64(2)}), false},
      {bytes("xy"), bytes("xy"), true},
      {host(9), host(9), true},
      {host(9), bytes("9"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(scalar_debug(c.a) + " vs " + scalar_debug(c.b));
    const ScalarKey ka = scalar_key(c.a);
    const ScalarKey kb = scalar_key(c.b);
    EXPECT_EQ(ka == kb, c.same_key);
    if (c.same_key) {
      EXPECT_EQ(hash_label(ka), hash_label(kb));
    }
  }
  // Distinct objects with equal content land on one map entry.
  const std::vector<Scalar> values = {list({Scalar::utf8("a")}), host(2), list({Scalar::utf8("a")}), host(2)};
  ScalarKeyPositions map;
  scalar_keys_canonical(values, 0, map);
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at(scalar_key(values[0])), 2u);
  EXPECT_EQ(map.at(scalar_key(values[1])), 3u);
}

TEST(ScalarConvert, NumberOrText) {
  EXPECT_EQ(scalar_to_number_or_text(Scalar::boolean(true)), 1.0);
  EXPECT_EQ(scalar_to_number_or_text(Scalar::int64(-7)), -7.0);
  EXPECT_TRUE(std::isnan(scalar_to_number_or_text(Scalar::float64(kNaN))));
  struct Case {
    Scalar v;
    TypesError::Kind kind;
    const char* message;
  };
  const Case cases[] = {
      {Scalar::null(NullKind::NaN), TypesError::Kind::ValueIsMissing, "value is missing (NaN)"},
      {Scalar::datetime64(kNaT), TypesError::Kind::ValueIsMissing, "value is missing (NaT)"},
      {Scalar::period(kNaT, kMonthly), TypesError::Kind::ValueIsMissing, "value is missing (NaT)"},
      {Scalar::utf8("x1"), TypesError::Kind::NonNumericValue, "value x1 has non-numeric dtype Utf8"},
      {Scalar::datetime64(0), TypesError::Kind::NonNumericValue,
       "value Timestamp[0] has non-numeric dtype Datetime64 { tz: None }"},
      {Scalar::timedelta64(kNanosPerDay + kNanosPerHour), TypesError::Kind::NonNumericValue,
       "value 1 days 01:00:00 has non-numeric dtype Timedelta64"},
      {Scalar::period(650, kMonthly), TypesError::Kind::NonNumericValue, "value 2024-03 has non-numeric dtype Period"},
      {Scalar::interval(0, 1, IntervalClosed::Right, IntervalSubtype::Int64), TypesError::Kind::NonNumericValue,
       "value (0, 1] has non-numeric dtype Interval"},
      {list({Scalar::utf8("a"), Scalar::int64(1)}), TypesError::Kind::NonNumericValue,
       "value ['a', 1] has non-numeric dtype Utf8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      scalar_to_number_or_text(c.v);
      ADD_FAILURE() << "no error";
    } catch (const TypesError& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST(ScalarConvert, ToInt64) {
  struct Case {
    Scalar v;
    std::int64_t expected;
  };
  const Case cases[] = {
      {Scalar::boolean(true), 1},
      {Scalar::int64(-3), -3},
      {Scalar::float64(-2.7), -2},
      {Scalar::float64(2.7), 2},
      {Scalar::float64(kNaN), 0},
      {Scalar::float64(1e300), kMax},
      {Scalar::float64(9223372036854775808.0), kMax},
      {Scalar::float64(-kInf), kNaT},
      {Scalar::float64(-9223372036854775808.0), kNaT},
      {Scalar::timedelta64(-5), -5},
      {Scalar::datetime64(12), 12},
      {Scalar::period(650, kMonthly), 650},
  };
  for (const auto& c : cases) EXPECT_EQ(scalar_to_int64(c.v), c.expected) << scalar_debug(c.v);

  EXPECT_THROW(
      {
        try {
          scalar_to_int64(Scalar::timedelta64(kNaT));
        } catch (const TypesError& e) {
          EXPECT_EQ(e.kind(), TypesError::Kind::ValueIsMissing);
          EXPECT_EQ(e.null_kind(), NullKind::NaT);
          throw;
        }
      },
      TypesError);
  EXPECT_THROW(scalar_to_int64(Scalar::null()), TypesError);
  EXPECT_THROW(scalar_to_int64(Scalar::utf8("1")), TypesError);
  EXPECT_THROW(scalar_to_int64(bytes("1")), TypesError);
}

TEST(ScalarConvert, TypeNames) {
  struct Case {
    Scalar v;
    const char* name;
  };
  const Case cases[] = {
      {Scalar::null(NullKind::Null), "NoneType"},
      {Scalar::null(NullKind::NaN), "float"},
      {Scalar::null(NullKind::NaT), "NaTType"},
      {Scalar::boolean(false), "bool"},
      {Scalar::int64(1), "int"},
      {Scalar::float64(1), "float"},
      {Scalar::utf8("a"), "str"},
      {Scalar::timedelta64(1), "Timedelta"},
      {Scalar::datetime64(1), "Timestamp"},
      {Scalar::period(1, kMonthly), "Period"},
      {Scalar::interval(0, 1, IntervalClosed::Right), "Interval"},
      {list({}), "list"},
      {bytes(""), "bytes"},
      {host(1), "tests.FakeHost"},
  };
  for (const auto& c : cases) EXPECT_EQ(scalar_type_name(c.v), c.name);
}

TEST(ScalarConvert, MismatchTypeNamesDescendIntoLists) {
  struct Case {
    Scalar a, b;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {Scalar::int64(1), Scalar::utf8("a"), "int", "str"},
      {list({Scalar::int64(1), Scalar::utf8("a")}), list({Scalar::int64(1), Scalar::float64(2)}), "str", "float"},
      {list({list({Scalar::boolean(true)})}), list({list({bytes("b")})}), "bool", "bytes"},
      // Equal common prefix: the lists themselves.
      {list({Scalar::int64(1)}), list({Scalar::int64(1), Scalar::int64(2)}), "list", "list"},
      {list({Scalar::int64(1)}), host(1), "list", "tests.FakeHost"},
      {list({list({})}), list({Scalar::null()}), "list", "NoneType"},
  };
  for (const auto& c : cases) {
    const auto names = scalar_mismatch_type_names(c.a, c.b);
    EXPECT_EQ(names.first, c.first);
    EXPECT_EQ(names.second, c.second);
  }
}

TEST(IndexLabel, FromScalar) {
  EXPECT_EQ(index_label_debug_fmt(scalar_to_index_label(Scalar::float64(-0.0))), "Float64(OrderedF64(0.0))");
  const IndexLabel nan_label = scalar_to_index_label(Scalar::float64(kNaN));
  ASSERT_TRUE(nan_label.is(IndexLabelKind::Float64));
  EXPECT_TRUE(std::isnan(nan_label.as_f64()));
  EXPECT_EQ(index_label_debug_fmt(scalar_to_index_label(Scalar::utf8("a\"b"))), "Utf8(\"a\\\"b\")");
  EXPECT_EQ(index_label_debug_fmt(scalar_to_index_label(Scalar::period(650, kMonthly))),
            "Period(Period { ordinal: 650, freq: Monthly })");
  EXPECT_EQ(index_label_debug_fmt(scalar_to_index_label(Scalar::interval(0, 1, IntervalClosed::Right))),
            "Interval(Interval { left: 0.0, right: 1.0, closed: Right, subtype: Float64 })");
  EXPECT_EQ(index_label_debug_fmt(scalar_to_index_label(Scalar::datetime64(kNaT))),
            "Datetime64(-9223372036854775808)");
  const Scalar h = host(5);
  const IndexLabel object_label = scalar_to_index_label(h);
  EXPECT_TRUE(object_label.as_object().same_block(h.as_object()));
  for (NullKind kind : {NullKind::Null, NullKind::NaN, NullKind::NaT}) {
    try {
      scalar_to_index_label(Scalar::null(kind));
      ADD_FAILURE() << "missing value became a label";
    } catch (const qv::CompatibilityRejected& e) {
      EXPECT_STREQ(e.what(), "set_index does not support missing label values");
    }
  }
}

TEST(IndexLabel, EqualityHashAndDebug) {
  auto hash_of = [](const IndexLabel& l) {
    LabelHasher h;
    label_hash(l, h);
    return h.state;
  };
  struct Case {
    IndexLabel a, b;
    bool eq;
  };
  const double neg_nan = -kNaN;
  const Case cases[] = {
      {IndexLabel::int64(3), IndexLabel::float64(3.0), true},
      {IndexLabel::float64(-0.0), IndexLabel::int64(0), true},
      {IndexLabel::int64(3), IndexLabel::float64(3.5), false},
      {IndexLabel::float64(kNaN), IndexLabel::float64(neg_nan), true},
      {IndexLabel::float64(9223372036854775808.0), IndexLabel::int64(kMax), false},
      {IndexLabel::datetime64(5), IndexLabel::timedelta64(5), false},
      {IndexLabel::datetime64(kNaT), IndexLabel::datetime64(kNaT), true},
      {IndexLabel::null(NullKind::NaN), IndexLabel::float64(kNaN), false},
      {IndexLabel::null(NullKind::NaN), IndexLabel::null(NullKind::NaT), false},
      {IndexLabel::interval({0, 1, IntervalClosed::Right, IntervalSubtype::Int64}),
       IndexLabel::interval({0, 1, IntervalClosed::Right, IntervalSubtype::Float64}), true},
      {IndexLabel::interval({-0.0, 1, IntervalClosed::Right, IntervalSubtype::Float64}),
       IndexLabel::interval({0.0, 1, IntervalClosed::Right, IntervalSubtype::Float64}), true},
      {IndexLabel::interval({kNaN, 1, IntervalClosed::Right, IntervalSubtype::Float64}),
       IndexLabel::interval({kNaN, 1, IntervalClosed::Right, IntervalSubtype::Float64}), false},
      {IndexLabel::period({7, PeriodFreq{PeriodFreqKind::Monthly, 1}}),
       IndexLabel::period({7, PeriodFreq{PeriodFreqKind::Monthly, 2}}), true},
      {IndexLabel::period({7, PeriodFreq{PeriodFreqKind::Annual, 12}}),
       IndexLabel::period({7, PeriodFreq{PeriodFreqKind::Annual, 6}}), false},
      {IndexLabel::utf8(std::string(40, 'x')), IndexLabel::utf8(std::string(40, 'x')), true},
      {IndexLabel::utf8("abc"), IndexLabel::utf8("abd"), false},
      {IndexLabel::boolean(true), IndexLabel::int64(1), false},
      {IndexLabel::object(list({Scalar::float64(-0.0)}).as_object()),
       IndexLabel::object(list({Scalar::float64(0.0)}).as_object()), true},
      {IndexLabel::object(host(2).as_object()), IndexLabel::object(host(2).as_object()), true},
      {IndexLabel::object(bytes("q").as_object()), IndexLabel::object(bytes("q").as_object()), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(index_label_debug_fmt(c.a) + " vs " + index_label_debug_fmt(c.b));
    EXPECT_EQ(label_eq(c.a, c.b), c.eq);
    EXPECT_EQ(label_eq(c.b, c.a), c.eq);
    if (c.eq) {
      EXPECT_EQ(hash_of(c.a), hash_of(c.b));
      EXPECT_EQ(IndexLabelHash{}(c.a), IndexLabelHash{}(c.b));
    }
  }
  // The empty text feeds 1, its byte hash, then 0xff.
  LabelHasher expected;
  expected.feed(1);
  const unsigned __int128 p = static_cast<unsigned __int128>(0x243f6a8885a308d3ULL) * 0x13198a2e03707344ULL;
  expected.feed(static_cast<std::uint64_t>(p) ^ static_cast<std::uint64_t>(p >> 64));
  expected.feed(0xff);
  EXPECT_EQ(hash_of(IndexLabel::utf8("")), expected.state);
  // Texts of every length class hash by their bytes, so they differ from a one-byte change.
  for (std::size_t n : {1u, 3u, 5u, 8u, 16u, 17u, 33u, 64u}) {
    std::string s(n, 'a');
    std::string t = s;
    t[n / 2] = 'b';
    EXPECT_NE(label_byte_hash(s), label_byte_hash(t)) << n;
  }

  struct DebugCase {
    IndexLabel label;
    const char* text;
  };
  const DebugCase debug_cases[] = {
      {IndexLabel::int64(3), "Int64(3)"},
      {IndexLabel::datetime64(0), "Datetime64(0)"},
      {IndexLabel::timedelta64(-1), "Timedelta64(-1)"},
      {IndexLabel::float64(1e16), "Float64(OrderedF64(1e16))"},
      {IndexLabel::float64(1e-5), "Float64(OrderedF64(1e-5))"},
      {IndexLabel::float64(kNaN), "Float64(OrderedF64(NaN))"},
      {IndexLabel::float64(-kInf), "Float64(OrderedF64(-inf))"},
      {IndexLabel::boolean(false), "Bool(false)"},
      {IndexLabel::null(NullKind::NaT), "Null(NaT)"},
      {IndexLabel::period({-3, kWeeklySun}), "Period(Period { ordinal: -3, freq: Weekly(6) })"},
      {IndexLabel::object(host(2, "<two>").as_object()), "Object(<two>)"},
      {IndexLabel::object(list({Scalar::utf8("a"), Scalar::int64(1)}).as_object()), "Object(['a', 1])"},
  };
  for (const auto& c : debug_cases) EXPECT_EQ(index_label_debug_fmt(c.label), c.text);
  EXPECT_EQ(float_to_exact_i64(-0.0), std::optional<std::int64_t>(0));
  EXPECT_EQ(float_to_exact_i64(-9223372036854775808.0), std::optional<std::int64_t>(kNaT));
  EXPECT_EQ(float_to_exact_i64(kInf), std::nullopt);
  EXPECT_EQ(float_to_exact_i64(0.5), std::nullopt);
}

TEST(Scalar, ConstructorsAndHelpers) {
  const auto scalars = f64s_to_scalars({1.5, kNaN, -0.0});
  ASSERT_EQ(scalars.size(), 3u);
  EXPECT_EQ(scalar_debug(scalars[0]), "Float64(1.5)");
  EXPECT_EQ(scalar_debug(scalars[1]), "Null(NaN)");
  EXPECT_EQ(scalar_debug(scalars[2]), "Float64(-0.0)");

  const std::vector<Scalar> values = {Scalar::int64(1), Scalar::null(), Scalar::float64(kNaN),
                                      Scalar::datetime64(kNaT), Scalar::utf8("x")};
  const auto refs = non_missing_scalar_refs(values);
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0], &values[0]);
  EXPECT_EQ(refs[1], &values[4]);

  const auto periods = period_sequence(PeriodValue{kMax - 1, kMonthly}, 3);
  ASSERT_EQ(periods.size(), 3u);
  EXPECT_EQ(periods[0].ordinal, kMax - 1);
  EXPECT_EQ(periods[1].ordinal, kMax);
  EXPECT_EQ(periods[2].ordinal, kMax);
  EXPECT_TRUE(periods[2].freq == kMonthly);
  EXPECT_TRUE(period_sequence(PeriodValue{0, kMonthly}, 0).empty());

  EXPECT_EQ(days_in_month(1900, 2), 28u);
  EXPECT_EQ(days_in_month(2000, 2), 29u);
  EXPECT_EQ(days_in_month(2024, 2), 29u);
  EXPECT_EQ(days_in_month(2023, 4), 30u);
  EXPECT_EQ(days_in_month(2024, 13), std::nullopt);
  EXPECT_EQ(days_in_month(2024, 0), std::nullopt);
}

TEST(Scalar, DebugText) {
  struct Case {
    Scalar v;
    const char* text;
  };
  const Case cases[] = {
      {Scalar::null(NullKind::NaN), "Null(NaN)"},
      {Scalar::boolean(true), "Bool(true)"},
      {Scalar::int64(-4), "Int64(-4)"},
      {Scalar::float64(1.0), "Float64(1.0)"},
      {Scalar::float64(1e16), "Float64(1e16)"},
      {Scalar::utf8("a\nb"), "Utf8(\"a\\nb\")"},
      {Scalar::timedelta64(5), "Timedelta64(5)"},
      {Scalar::datetime64(kNaT), "Datetime64(-9223372036854775808)"},
      {Scalar::period(650, kMonthly), "Period(Period { ordinal: 650, freq: Monthly })"},
      {Scalar::period(1, PeriodFreq{PeriodFreqKind::Quarterly, 12}), "Period(Period { ordinal: 1, freq: Quarterly(12) })"},
      {Scalar::interval(0, 1, IntervalClosed::Right), "Interval(Interval { left: 0.0, right: 1.0, closed: Right, subtype: Float64 })"},
      {Scalar::interval(-0.5, kInf, IntervalClosed::Neither, IntervalSubtype::Int64),
       "Interval(Interval { left: -0.5, right: inf, closed: Neither, subtype: Int64 })"},
      {host(1, "<one>"), "Object(<one>)"},
      {bytes("a'"), "Object(b\"a'\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(scalar_debug(c.v), c.text);
}

}  // namespace scalar_test
