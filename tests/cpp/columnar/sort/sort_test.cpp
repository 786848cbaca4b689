#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "column_test_support.h"
#include "types/types_test_support.h"
#include "columnar/sort/position_sort.h"
#include "columnar/sort/radix_sort.h"
#include "columnar/compare/scalar_compare.h"
#include "types/dtype.h"
#include "types/error.h"
#include "types/types_error.h"

using namespace qv::columnar;
using qv::types::testing::OpaqueHost;
using qv::types::DTypeKind;
using qv::types::HostObject;
using qv::types::IntervalClosed;
using qv::types::kNaT;
using qv::types::NullKind;
using qv::types::ObjectValue;
using qv::types::PeriodFreq;
using qv::types::PeriodFreqKind;
using qv::types::Scalar;
using qv::types::ScalarTag;
using qv::types::TypesError;

namespace {

using qv::columnar::testing::kNaN;
using qv::columnar::testing::kInf;
using qv::columnar::testing::kMin;
using qv::columnar::testing::kMax;
constexpr PeriodFreq kMonthly{PeriodFreqKind::Monthly, 0};
constexpr PeriodFreq kDaily{PeriodFreqKind::Daily, 0};

// An integer with Python-like ==, <, and equality with an Int64 scalar.
class IntHost final : public HostObject {
 public:
  explicit IntHost(int v) : v_(v) {}
  bool host_eq(const HostObject& other) const override {
    const auto* o = dynamic_cast<const IntHost*>(&other);
    return o != nullptr && o->v_ == v_;
  }
  std::string host_repr() const override { return "H" + std::to_string(v_); }
  std::string host_str() const override { return host_repr(); }
  std::string host_display() const override { return host_repr(); }
  std::uint64_t host_hash() const override { return static_cast<std::uint64_t>(v_); }
  std::partial_ordering host_cmp(const HostObject& other) const override {
    const auto* o = dynamic_cast<const IntHost*>(&other);
    if (o == nullptr) return std::partial_ordering::unordered;
    return v_ <=> o->v_;
  }
  bool host_eq_scalar(const Scalar& value) const override {
    return value.is(ScalarTag::Int64) && value.as_int64() == v_;
  }
  std::string host_type_name() const override { return "tests.IntHost"; }

 private:
  int v_;
};

Scalar i(std::int64_t v) { return Scalar::int64(v); }
Scalar f(double v) { return Scalar::float64(v); }
Scalar s(std::string v) { return Scalar::utf8(std::move(v)); }
Scalar b(bool v) { return Scalar::boolean(v); }
Scalar null(NullKind k = NullKind::Null) { return Scalar::null(k); }
Scalar dt(std::int64_t ns) { return Scalar::datetime64(ns); }
Scalar td(std::int64_t ns) { return Scalar::timedelta64(ns); }
Scalar per(std::int64_t ordinal, PeriodFreq freq = kMonthly) { return Scalar::period(ordinal, freq); }
Scalar iv(double l, double r, IntervalClosed c = IntervalClosed::Right) { return Scalar::interval(l, r, c); }
Scalar host(int v) { return Scalar::object(qv::types::wrap_host_object(std::make_unique<IntHost>(v))); }
Scalar opaque() { return Scalar::object(qv::types::wrap_host_object(std::make_unique<OpaqueHost>())); }
Scalar list(std::vector<Scalar> items) { return Scalar::object(ObjectValue::list(std::move(items))); }
Scalar bytes(std::string v) { return Scalar::object(ObjectValue::bytes(std::move(v))); }

int sign(std::weak_ordering o) { return o < 0 ? -1 : o > 0 ? 1 : 0; }

std::string op_name(CompareOp op) {
  static const char* names[] = {"Gt", "Lt", "Eq", "Ne", "Ge", "Le"};
  return names[static_cast<int>(op)];
}

using qv::columnar::testing::panic_message;

std::vector<std::uint64_t> iota_positions(std::size_t n) {
  std::vector<std::uint64_t> p(n);
  std::iota(p.begin(), p.end(), 0);
  return p;
}

}  // namespace

// ---- scalar_compare ----

TEST(SortScalarCompare, OperatorsAcrossKinds) {
  using enum CompareOp;
  struct Case {
    Scalar a, b;
    CompareOp op;
    bool want;
  };
  const std::vector<Case> cases = {
      // Numbers of mixed kinds compare by value; Bool against Int64 goes through Int64.
      {i(3), f(3.0), Eq, true},
      {b(true), i(1), Eq, true},
      {b(true), i(0), Gt, true},
      {b(false), f(0.5), Lt, true},
      // Two integers compare exactly, not through floats.
      {i(9007199254740993), i(9007199254740992), Gt, true},
      {i(kMin), i(kMax), Lt, true},
      // IEEE rules: NaN answers only Ne; -0.0 equals 0.0.
      {f(kNaN), f(kNaN), Ne, true},
      {f(kNaN), f(kNaN), Eq, false},
      {f(kNaN), f(1.0), Lt, false},
      {f(kNaN), i(1), Ge, false},
      {f(-0.0), f(0.0), Eq, true},
      {f(-kInf), f(kInf), Le, true},
      // Text: unsigned bytes over the common prefix, then the shorter first.
      {s("ab"), s("abc"), Lt, true},
      {s("b"), s("abc"), Gt, true},
      {s("\xc3\xa9"), s("z"), Gt, true},
      {s("a"), s("a"), Ge, true},
      {s("a"), s("b"), Ne, true},
      {b(false), b(true), Lt, true},
      // Durations and instants: NaT answers only Ne.
      {dt(kNaT), dt(kNaT), Eq, false},
      {dt(kNaT), dt(kNaT), Ne, true},
      {dt(kNaT), dt(5), Lt, false},
      {td(5), td(kNaT), Ge, false},
      {dt(1), dt(2), Lt, true},
      {td(5), td(5), Ge, true},
      // Intervals: left, right, then the closed side by name.
      {iv(0, 1, IntervalClosed::Right), iv(0, 1, IntervalClosed::Left), Gt, true},
      {iv(0, 1, IntervalClosed::Both), iv(0, 1, IntervalClosed::Left), Lt, true},
      {iv(0, 1, IntervalClosed::Neither), iv(0, 1, IntervalClosed::Left), Gt, true},
      {iv(0, 2), iv(0, 1), Gt, true},
      {iv(0, 1), iv(0, 1), Eq, true},
      {iv(0, kNaN), iv(1, kNaN), Lt, true},
      {iv(kNaN, 1), iv(kNaN, 1), Eq, false},
      {iv(kNaN, 1), iv(kNaN, 1), Ne, false},
      {iv(0, kNaN), iv(0, 1), Ne, false},
      {iv(0, 1), i(1), Eq, false},
      {i(1), iv(0, 1), Ne, true},
      // Objects: equality through the host, lists element by element, then by length.
      {host(3), i(3), Eq, true},
      {i(3), host(3), Eq, true},
      {host(3), i(4), Ne, true},
      {bytes("x"), i(1), Eq, false},
      {host(3), host(3), Eq, true},
      {host(1), host(2), Lt, true},
      {bytes("a"), bytes("b"), Lt, true},
      {list({i(1), i(2)}), list({i(1), i(2), i(0)}), Lt, true},
      {list({i(1), i(3)}), list({i(1), i(2), i(9)}), Gt, true},
      {list({i(1), f(2.0)}), list({i(1), i(2)}), Ge, true},
      {list({i(1), i(2)}), list({i(1), i(2)}), Eq, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scalar_compare(c.a, c.b, c.op), c.want)
        << qv::types::scalar_debug(c.a) << " " << op_name(c.op) << " " << qv::types::scalar_debug(c.b);
  }
}

TEST(SortScalarCompare, FailuresCarryTheValueAndKind) {
  using enum CompareOp;
  using K = TypesError::Kind;
  struct Case {
    Scalar a, b;
    CompareOp op;
    K kind;
    std::string text;         // NonNumericValue
    DTypeKind dtype;          // NonNumericValue
    NullKind null_kind;       // ValueIsMissing
  };
  const std::vector<Case> cases = {
      {i(3), s("3"), Eq, K::NonNumericValue, "3", DTypeKind::Utf8, NullKind::Null},
      {null(), i(1), Lt, K::ValueIsMissing, "", DTypeKind::Null, NullKind::Null},
      {f(1.0), null(NullKind::NaN), Gt, K::ValueIsMissing, "", DTypeKind::Null, NullKind::NaN},
      {null(), null(), Eq, K::ValueIsMissing, "", DTypeKind::Null, NullKind::Null},
      // Periods of different frequencies have no common order, even for equality.
      {per(650), per(650, kDaily), Eq, K::NonNumericValue, "2024-03", DTypeKind::Period, NullKind::Null},
      {td(kNaT), i(1), Lt, K::ValueIsMissing, "", DTypeKind::Null, NullKind::NaT},
      {dt(0), i(1), Lt, K::NonNumericValue, "Timestamp[0]", DTypeKind::Datetime64, NullKind::Null},
      // Interval orderings against another kind name the left operand's debug text.
      {i(1), iv(0, 1), Lt, K::NonNumericValue, "Int64(1)", DTypeKind::Interval, NullKind::Null},
      // Object orderings: against another kind, or with no order between payloads.
      {host(3), i(1), Lt, K::NonNumericValue, "H3", DTypeKind::Utf8, NullKind::Null},
      {i(1), host(4), Gt, K::NonNumericValue, "H4", DTypeKind::Utf8, NullKind::Null},
      {opaque(), opaque(), Le, K::NonNumericValue, "<opaque>", DTypeKind::Utf8, NullKind::Null},
      {host(1), bytes("a"), Lt, K::NonNumericValue, "H1", DTypeKind::Utf8, NullKind::Null},
      // A list element that cannot be compared fails the whole comparison.
      {list({i(1), s("a")}), list({i(1), i(2)}), Lt, K::NonNumericValue, "a", DTypeKind::Utf8, NullKind::Null},
  };
  for (const Case& c : cases) {
    const std::string what =
        qv::types::scalar_debug(c.a) + " " + op_name(c.op) + " " + qv::types::scalar_debug(c.b);
    try {
      scalar_compare(c.a, c.b, c.op);
      ADD_FAILURE() << what << ": no error";
    } catch (const TypesError& e) {
      EXPECT_EQ(e.kind(), c.kind) << what << ": " << e.message();
      if (c.kind == K::NonNumericValue) {
        EXPECT_EQ(e.text(), c.text) << what;
        EXPECT_EQ(e.dtype_a().kind(), c.dtype) << what;
      } else {
        EXPECT_EQ(e.null_kind(), c.null_kind) << what;
      }
    }
  }
}

TEST(SortScalarCompare, PeriodsOfOneFrequencyCompareByOrdinal) {
  using enum CompareOp;
  EXPECT_TRUE(scalar_compare(per(650), per(650), Eq));
  EXPECT_FALSE(scalar_compare(per(650), per(650), Ne));
  EXPECT_TRUE(scalar_compare(per(649), per(650), Lt));
  EXPECT_FALSE(scalar_compare(per(651), per(650), Le));
  // NaT behaves as it does for instants: only Ne holds.
  EXPECT_TRUE(scalar_compare(per(kNaT), per(1), Ne));
  EXPECT_FALSE(scalar_compare(per(kNaT), per(kNaT), Eq));
  EXPECT_FALSE(scalar_compare(per(kNaT), per(1), Lt));
  // ... at every frequency: NaT has no frequency to disagree with.
  EXPECT_TRUE(scalar_compare(per(kNaT), per(1, kDaily), Ne));
  EXPECT_FALSE(scalar_compare(per(kNaT, kDaily), per(1), Eq));
  EXPECT_FALSE(scalar_compare(per(1), per(kNaT, kDaily), Ge));
}

// ---- scalar_sort_cmp ----

TEST(SortScalarOrder, MissingLastAndKindRules) {
  struct Case {
    Scalar a, b;
    int asc, desc;  // expected sign in each direction
  };
  const std::vector<Case> cases = {
      // Missing values end last whatever the direction and tie with each other.
      {f(kNaN), f(1.0), 1, 1},
      {i(1), null(), -1, -1},
      {null(), s("a"), 1, 1},
      {dt(kNaT), dt(5), 1, 1},
      {td(1), td(kNaT), -1, -1},
      {per(kNaT), per(1), 1, 1},
      {null(), f(kNaN), 0, 0},
      {dt(kNaT), null(NullKind::NaT), 0, 0},
      {f(kNaN), td(kNaT), 0, 0},
      // Present values of one kind.
      {b(false), b(true), -1, 1},
      {i(kMin), i(kMax), -1, 1},
      {f(-0.0), f(0.0), 0, 0},
      {f(-kInf), f(2.5), -1, 1},
      {s("ab"), s("abc"), -1, 1},
      {s("b"), s("abc"), 1, -1},
      {dt(-5), dt(3), -1, 1},
      {per(1, kMonthly), per(2, kDaily), -1, 1},
      {host(1), host(2), -1, 1},
      // Mixed kinds: numbers by value, anything else ties.
      {i(2), f(1.5), 1, -1},
      {b(true), i(0), 1, -1},
      {s("a"), i(1), 0, 0},
      {td(1), dt(0), 0, 0},
      {iv(0, 1), iv(5, 6), 0, 0},
  };
  for (const Case& c : cases) {
    const std::string what = qv::types::scalar_debug(c.a) + " vs " + qv::types::scalar_debug(c.b);
    EXPECT_EQ(sign(scalar_sort_cmp(c.a, c.b, true)), c.asc) << what << " ascending";
    EXPECT_EQ(sign(scalar_sort_cmp(c.a, c.b, false)), c.desc) << what << " descending";
    // The mirror pair answers the opposite.
    EXPECT_EQ(sign(scalar_sort_cmp(c.b, c.a, true)), -c.asc) << what << " mirrored";
  }
}

// ---- radix passes over (key, payload) items ----

TEST(SortRadixPass, StableScatterAndConstantByte) {
  const std::vector<RadixItem> src = {{0x12, 0}, {0x03, 1}, {0x112, 2}, {0x01, 3}, {0x203, 4}};
  std::vector<RadixItem> dst(src.size());
  radix_pass_by_byte(src, dst, 0);
  EXPECT_EQ(dst, (std::vector<RadixItem>{{0x01, 3}, {0x03, 1}, {0x203, 4}, {0x12, 0}, {0x112, 2}}));

  // Every key has byte 0x05 at shift 8: the order is kept.
  const std::vector<RadixItem> same = {{0x0509, 0}, {0x0501, 1}, {0x05ff, 2}};
  std::vector<RadixItem> out(3);
  radix_pass_by_byte(same, out, 8);
  EXPECT_EQ(out, same);

  std::vector<RadixItem> empty_out;
  radix_pass_by_byte({}, empty_out, 0);

  std::vector<RadixItem> shorter(2);
  EXPECT_EQ(panic_message([&] { radix_pass_by_byte(src, shorter, 0); }),
            "index out of bounds: the len is 2 but the index is 2");
  EXPECT_EQ(panic_message([&] { radix_pass_by_byte(same, shorter, 8); }),
            "source slice length (3) does not match destination slice length (2)");
  EXPECT_THROW(radix_pass_by_byte(same, out, 64), qv::Panic);
}

TEST(SortRadixPass, BucketWorkerSortsByLow48Bits) {
  std::mt19937_64 rng(7);
  constexpr std::uint64_t kLow48 = (1ULL << 48) - 1;
  std::vector<std::vector<RadixItem>> data(3), scratch(3), want(3);
  const std::size_t sizes[] = {1000, 0, 37};
  for (int k = 0; k < 3; ++k) {
    for (std::size_t n = 0; n < sizes[k]; ++n) {
      // Few distinct low parts and random high bits: ties must keep input order and
      // the bits above 48 must be ignored.
      const std::uint64_t key = (rng() & ~kLow48) | (rng() % 50) << (8 * (rng() % 6));
      data[k].push_back({key & (k == 2 ? 0xffffULL : ~0ULL), n});
    }
    scratch[k].resize(data[k].size());
    want[k] = data[k];
    std::stable_sort(want[k].begin(), want[k].end(),
                     [&](const RadixItem& a, const RadixItem& b) { return (a.key & kLow48) < (b.key & kLow48); });
  }
  std::vector<RadixBucket> buckets;
  for (int k = 0; k < 3; ++k) buckets.push_back({data[k], scratch[k]});
  radix_bucket_sort_low48(std::move(buckets));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(data[k], want[k]) << "bucket " << k;

  std::vector<RadixItem> d(4), sc(3);
  EXPECT_THROW(radix_bucket_sort_low48({{d, sc}}), qv::Panic);
}

// ---- stable position sorts ----

TEST(SortPositions, FloatKeysUseTheTotalOrder) {
  std::vector<std::uint64_t> p = iota_positions(5);
  const std::vector<double> keys = {kNaN, 1.0, -0.0, 0.0, -kInf};
  sort_positions_by_f64(p, keys);
  EXPECT_EQ(p, (std::vector<std::uint64_t>{4, 2, 3, 1, 0}));

  const std::vector<double> wide = {kNaN, -kNaN, kInf, -kInf, -0.0, 0.0, 5e-324, -5e-324, 1.0, 1.0};
  std::vector<std::uint64_t> q = {9, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  sort_positions_by_f64(q, wide);
  EXPECT_EQ(q, (std::vector<std::uint64_t>{1, 3, 7, 4, 5, 6, 9, 8, 2, 0}));
}

TEST(SortPositions, IntegerKeysKeepTiesInInputOrder) {
  std::vector<std::uint64_t> p = iota_positions(4);
  sort_positions_by_i64(p, std::vector<std::int64_t>{2, 1, 2, 1});
  EXPECT_EQ(p, (std::vector<std::uint64_t>{1, 3, 0, 2}));

  // Ties follow the order of the input slice, not the position numbers; a subset
  // with a repeated position is fine.
  const std::vector<std::int64_t> keys = {5, 5, 1, 5, kMin, kMax};
  std::vector<std::uint64_t> q = {3, 0, 5, 2, 1, 4, 0};
  sort_positions_by_i64(q, keys);
  EXPECT_EQ(q, (std::vector<std::uint64_t>{4, 2, 3, 0, 1, 0, 5}));
}

TEST(SortPositions, ScalarKeysPutMissingLast) {
  std::vector<std::uint64_t> p = iota_positions(3);
  sort_positions_by_scalar(p, std::vector<Scalar>{null(), i(2), i(1)});
  EXPECT_EQ(p, (std::vector<std::uint64_t>{2, 1, 0}));

  // Long enough for the merge path: small integers, floats and every kind of missing
  // value, checked against a sort of derived (missing, value) keys.
  std::mt19937_64 rng(11);
  for (const std::size_t n : {20, 21, 300, 2000}) {
    std::vector<Scalar> keys;
    std::vector<std::pair<int, double>> ref_keys;
    for (std::size_t k = 0; k < n; ++k) {
      switch (rng() % 6) {
        case 0: keys.push_back(null()); break;
        case 1: keys.push_back(f(kNaN)); break;
        case 2: keys.push_back(f(static_cast<double>(rng() % 7) - 0.5)); break;
        case 3: keys.push_back(f(rng() % 2 ? -0.0 : 0.0)); break;
        default: keys.push_back(i(static_cast<std::int64_t>(rng() % 7) - 3)); break;
      }
      const Scalar& v = keys.back();
      ref_keys.push_back(v.is_missing() ? std::pair{1, 0.0}
                                        : std::pair{0, v.is(ScalarTag::Int64) ? double(v.as_int64()) : v.as_f64()});
    }
    std::vector<std::uint64_t> got = iota_positions(n);
    std::shuffle(got.begin(), got.end(), rng);
    std::vector<std::uint64_t> want = got;
    std::stable_sort(want.begin(), want.end(), [&](std::uint64_t a, std::uint64_t b) { return ref_keys[a] < ref_keys[b]; });
    sort_positions_by_scalar(got, keys);
    EXPECT_EQ(got, want) << "n = " << n;
  }
}

TEST(SortPositions, IncomparableMixStillGivesAPermutation) {
  // Text ties with every number while numbers order among themselves: no strict weak
  // order, yet the sort must end with every position exactly once.
  std::mt19937_64 rng(3);
  std::vector<Scalar> keys;
  for (int k = 0; k < 500; ++k) keys.push_back(rng() % 3 ? i(static_cast<std::int64_t>(rng() % 100)) : s("t"));
  std::vector<std::uint64_t> p = iota_positions(keys.size());
  sort_positions_by_scalar(p, keys);
  std::vector<std::uint64_t> sorted = p;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, iota_positions(keys.size()));
}

TEST(SortPositions, SortScalarsSortsValues) {
  for (const std::size_t n : {5, 20, 21, 200}) {
    std::mt19937_64 rng(n);
    std::vector<Scalar> values;
    std::vector<std::string> texts;
    std::size_t missing = 0;
    for (std::size_t k = 0; k < n; ++k) {
      if (rng() % 5 == 0) {
        values.push_back(null());
        ++missing;
      } else {
        texts.push_back(std::string(1 + rng() % 3, static_cast<char>('a' + rng() % 4)));
        values.push_back(s(texts.back()));
      }
    }
    std::sort(texts.begin(), texts.end());
    sort_scalars(values);
    ASSERT_EQ(values.size(), n);
    for (std::size_t k = 0; k < texts.size(); ++k) EXPECT_EQ(values[k].as_utf8(), texts[k]) << "n = " << n;
    for (std::size_t k = texts.size(); k < n; ++k) EXPECT_TRUE(values[k].is(ScalarTag::Null)) << "n = " << n;
    EXPECT_EQ(n - texts.size(), missing);
  }
  // Equal values keep their first-appearance order (told apart by frequency here).
  std::vector<Scalar> periods = {per(2, kMonthly), per(1, kDaily), per(1, kMonthly), per(kNaT), per(2, kDaily)};
  sort_scalars(periods);
  std::vector<std::string> got;
  for (const Scalar& v : periods) got.push_back(qv::types::scalar_debug(v));
  EXPECT_EQ(got, (std::vector<std::string>{qv::types::scalar_debug(per(1, kDaily)), qv::types::scalar_debug(per(1, kMonthly)),
                                           qv::types::scalar_debug(per(2, kMonthly)), qv::types::scalar_debug(per(2, kDaily)),
                                           qv::types::scalar_debug(per(kNaT))}));
}

TEST(SortPositions, StableSortPositionsWithACallerOrder) {
  // Descending by key / 10: ties (same tens) stay in input order.
  const std::vector<int> keys = {15, 31, 12, 38, 7, 33, 19, 1, 30, 14, 11, 22, 25, 5, 36, 18, 2, 39, 27, 21, 10, 34};
  std::vector<std::uint64_t> p = iota_positions(keys.size());
  stable_sort_positions(p, [&](std::uint64_t a, std::uint64_t b) { return keys[a] / 10 > keys[b] / 10; });
  std::vector<int> got;
  for (const std::uint64_t q : p) got.push_back(keys[q]);
  EXPECT_EQ(got, (std::vector<int>{31, 38, 33, 30, 36, 39, 34, 22, 25, 27, 21, 15, 12, 19, 14, 11, 18, 10, 7, 1, 5, 2}));
}

TEST(SortPositions, EmptyOneAndOutOfRange) {
  std::vector<std::uint64_t> none;
  sort_positions_by_f64(none, std::vector<double>{});
  sort_positions_by_scalar(none, std::vector<Scalar>{});
  // One position needs no comparison, so it is not read.
  std::vector<std::uint64_t> one = {9};
  sort_positions_by_i64(one, std::vector<std::int64_t>{1});
  EXPECT_EQ(one, std::vector<std::uint64_t>{9});
  std::vector<Scalar> single = {s("x")};
  sort_scalars(single);
  EXPECT_EQ(single[0].as_utf8(), "x");

  const std::string want = "index out of bounds: the len is 3 but the index is 7";
  std::vector<std::uint64_t> bad = {0, 7, 1};
  EXPECT_EQ(panic_message([&] { sort_positions_by_f64(bad, std::vector<double>{1, 2, 3}); }), want);
  EXPECT_EQ(panic_message([&] { sort_positions_by_i64(bad, std::vector<std::int64_t>{1, 2, 3}); }), want);
  EXPECT_EQ(panic_message([&] { sort_positions_by_scalar(bad, std::vector<Scalar>{i(1), i(2), i(3)}); }), want);
  EXPECT_EQ(bad, (std::vector<std::uint64_t>{0, 7, 1}));
}

// ---- radix sort of row positions ----

namespace {
using KeyCols = std::vector<std::vector<std::uint64_t>>;

void radix(std::vector<std::uint64_t>& positions, std::vector<std::uint64_t>& scratch, const KeyCols& cols,
           unsigned first_key_bits, bool in_positions) {
  std::vector<std::span<const std::uint64_t>> spans(cols.begin(), cols.end());
  radix_sort_positions(positions, scratch, spans, first_key_bits, in_positions);
}
}  // namespace

TEST(SortRadix, SmallCases) {
  std::vector<std::uint64_t> p = {0, 1, 2}, sc(3);
  radix(p, sc, {{5, 3, 5}}, 3, true);
  EXPECT_EQ(p, (std::vector<std::uint64_t>{1, 0, 2}));

  p = {0, 1, 2};
  radix(p, sc, {{1, 0, 1}, {2, 9, 1}}, 1, true);
  EXPECT_EQ(p, (std::vector<std::uint64_t>{1, 2, 0}));

  // first_key_bits 0 ignores key column 0, which is then never read.
  p = {0, 1, 2};
  radix(p, sc, {{}, {7, 3, 5}}, 0, true);
  EXPECT_EQ(p, (std::vector<std::uint64_t>{1, 2, 0}));

  // Keys equal on every byte move nothing; an order that starts in scratch is copied.
  std::vector<std::uint64_t> start_in_scratch = {2, 0, 1};
  p = {9, 9, 9};
  radix(p, start_in_scratch, {{0x4242, 0x4242, 0x4242}}, 64, false);
  EXPECT_EQ(p, (std::vector<std::uint64_t>{2, 0, 1}));

  // No key columns: only the copy.
  std::vector<std::uint64_t> order = {1, 2, 0};
  p = {0, 0, 0};
  radix(p, order, {}, 64, false);
  EXPECT_EQ(p, (std::vector<std::uint64_t>{1, 2, 0}));

  // Every position the same.
  p = {0, 0, 0};
  radix(p, sc, {{5}}, 64, true);
  EXPECT_EQ(p, (std::vector<std::uint64_t>{0, 0, 0}));

  std::vector<std::uint64_t> e, es;
  radix(e, es, {{}}, 64, true);
  EXPECT_TRUE(e.empty());
}

TEST(SortRadix, MatchesAStableSortOnRandomKeys) {
  std::mt19937_64 rng(42);
  struct Shape {
    std::size_t rows, key_cols;
    unsigned first_key_bits;
    std::uint64_t value_range;  // 0 for full 64-bit keys
  };
  const std::vector<Shape> shapes = {
      {1000, 1, 64, 0}, {1000, 1, 13, 0}, {5000, 2, 1, 0},   {5000, 3, 7, 16},
      {4096, 2, 8, 1 << 20}, {3000, 3, 64, 3}, {777, 2, 40, 0}, {2000, 1, 64, 300},
      {200, 2, 64, 0},      {70000, 1, 64, 0},
  };
  for (const Shape& sh : shapes) {
    const std::uint64_t mask0 = sh.first_key_bits >= 64 ? ~0ULL : (1ULL << sh.first_key_bits) - 1;
    KeyCols cols(sh.key_cols);
    for (std::size_t k = 0; k < sh.key_cols; ++k) {
      for (std::size_t r = 0; r < sh.rows; ++r) {
        std::uint64_t v = sh.value_range ? rng() % sh.value_range : rng();
        // Keys in the top byte only leave the low bytes constant.
        if (k == sh.key_cols - 1 && sh.value_range == 3) v <<= 56;
        cols[k].push_back(k == 0 ? v & mask0 : v);
      }
    }
    for (const bool in_positions : {true, false}) {
      // A shuffled subset of the rows, with repeats.
      std::vector<std::uint64_t> input(sh.rows * 3 / 4);
      for (std::uint64_t& x : input) x = rng() % sh.rows;
      std::vector<std::uint64_t> want = input;
      std::stable_sort(want.begin(), want.end(), [&](std::uint64_t a, std::uint64_t b) {
        for (std::size_t k = 0; k < sh.key_cols; ++k)
          if (cols[k][a] != cols[k][b]) return cols[k][a] < cols[k][b];
        return false;
      });
      std::vector<std::uint64_t> positions(input.size(), 0), scratch(input.size(), 0);
      (in_positions ? positions : scratch) = input;
      radix(positions, scratch, cols, sh.first_key_bits, in_positions);
      EXPECT_EQ(positions, want) << "rows " << sh.rows << " cols " << sh.key_cols << " bits " << sh.first_key_bits
                                 << (in_positions ? " in positions" : " in scratch");
    }
  }
}

TEST(SortRadix, BrokenInvariantsPanic) {
  std::vector<std::uint64_t> p = {0, 4, 1}, sc(3);
  EXPECT_EQ(panic_message([&] { radix(p, sc, {{1, 2, 3}}, 64, true); }),
            "index out of bounds: the len is 3 but the index is 4");
  // A short secondary key column is caught too, before anything moves.
  p = {0, 2, 1};
  EXPECT_EQ(panic_message([&] { radix(p, sc, {{3, 2, 1}, {1, 2}}, 64, true); }),
            "index out of bounds: the len is 2 but the index is 2");
  EXPECT_EQ(p, (std::vector<std::uint64_t>{0, 2, 1}));

  std::vector<std::uint64_t> short_scratch(2);
  p = {0, 1, 2};
  EXPECT_EQ(panic_message([&] { radix(p, short_scratch, {{3, 2, 1}}, 64, true); }),
            "source slice length (2) does not match destination slice length (3)");
  EXPECT_THROW(radix(p, sc, {{3, 2, 1}}, 65, true), qv::Panic);
}
