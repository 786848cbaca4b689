#include "frame/reductions/rank_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "frame/frame_test_support.h"
#include "types/error.h"
#include "types/scalar.h"

namespace qv::frame {
namespace {

using testing::kNaN;
using types::Scalar;

// NaN-aware equality of two rank vectors.
void expect_ranks(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (std::isnan(want[i])) {
      EXPECT_TRUE(std::isnan(got[i])) << what << " at " << i;
    } else {
      EXPECT_DOUBLE_EQ(got[i], want[i]) << what << " at " << i;
    }
  }
}

struct MethodCase {
  const char* method;
  bool ascending;
  std::vector<double> want;
};

// Every kernel agrees on [3, 1, 3, 2] by every method, in both directions.
TEST(RankKernels, FiveMethodsAllKernels) {
  const std::vector<MethodCase> cases = {
      {"average", true, {3.5, 1, 3.5, 2}}, {"min", true, {3, 1, 3, 2}},   {"max", true, {4, 1, 4, 2}},
      {"first", true, {3, 1, 4, 2}},       {"dense", true, {3, 1, 3, 2}}, {"average", false, {1.5, 4, 1.5, 3}},
      {"min", false, {1, 4, 1, 3}},        {"max", false, {2, 4, 2, 3}},  {"first", false, {1, 4, 2, 3}},
      {"dense", false, {1, 3, 1, 2}},
  };
  const std::vector<double> f = {3, 1, 3, 2};
  const std::vector<std::int64_t> i = {3, 1, 3, 2};
  for (const auto& c : cases) {
    const std::string what = std::string(c.method) + (c.ascending ? " asc" : " desc");
    expect_ranks(rank_f64_values(f, c.method, c.ascending, "keep", false), c.want, what + " reference");
    auto fast_f = rank_f64_no_missing(f, c.method, c.ascending, false);
    ASSERT_TRUE(fast_f.has_value()) << what;
    expect_ranks(*fast_f, c.want, what + " float");
    auto fast_i = rank_i64_counting(i, c.method, c.ascending, false);
    ASSERT_TRUE(fast_i.has_value()) << what;
    expect_ranks(*fast_i, c.want, what + " counting");
  }
}

struct MissingCase {
  const char* method;
  const char* na_option;
  bool pct;
  std::vector<double> want;
};

// [1, missing, 2] and [5, missing, 5] through the reference kernel.
TEST(RankKernels, MissingRowsPlacedByOption) {
  const std::vector<MissingCase> one_nan = {
      {"average", "keep", false, {1, kNaN, 2}},  {"average", "top", false, {2, 1, 3}},
      {"average", "bottom", false, {1, 3, 2}},   {"average", "keep", true, {0.5, kNaN, 1}},
      {"average", "top", true, {2. / 3, 1. / 3, 1}}, {"average", "bottom", true, {1. / 3, 1, 2. / 3}},
      {"min", "top", false, {2, 1, 3}},          {"max", "bottom", false, {1, 3, 2}},
      {"first", "top", false, {2, 1, 3}},        {"dense", "bottom", false, {1, 3, 2}},
  };
  for (const auto& c : one_nan) {
    std::vector<RankItem> items = {{0, 1.0}, {2, 2.0}};
    const std::vector<std::uint64_t> missing = {1};
    expect_ranks(rank_values(3, items, missing, c.method, true, c.na_option, c.pct), c.want,
                 std::string(c.method) + " " + c.na_option + (c.pct ? " pct" : ""));
  }
  const std::vector<MissingCase> dense = {
      {"dense", "top", false, {2, 1, 2}},
      {"dense", "top", true, {1, 0.5, 1}},
      {"dense", "bottom", false, {1, 2, 1}},
      {"dense", "keep", true, {1, kNaN, 1}},
  };
  for (const auto& c : dense) {
    const std::vector<std::uint64_t> missing = {1};
    expect_ranks(rank_values(3, {{0, 5.0}, {2, 5.0}}, missing, c.method, true, c.na_option, c.pct), c.want,
                 std::string("[5, NaN, 5] ") + c.na_option + (c.pct ? " pct" : ""));
  }
  // Several missing rows: they share the average, or count up in list order by "first".
  const std::vector<std::uint64_t> two = {0, 2};
  expect_ranks(rank_values(4, {{1, 7.0}, {3, 8.0}}, two, "average", true, "bottom", false), {3.5, 1, 3.5, 2},
               "two missing average");
  expect_ranks(rank_values(4, {{1, 7.0}, {3, 8.0}}, two, "first", true, "top", false), {1, 3, 2, 4},
               "two missing first");
}

TEST(RankKernels, SignedZerosAndNaNKeys) {
  const std::vector<double> zeros = {0.0, -0.0};
  EXPECT_FALSE(rank_f64_no_missing(zeros, "first", true, false).has_value());
  expect_ranks(rank_f64_values(zeros, "first", true, "keep", false), {2, 1}, "first asc");
  expect_ranks(rank_f64_values(zeros, "first", false, "keep", false), {1, 2}, "first desc");
  expect_ranks(rank_f64_values(zeros, "average", true, "keep", false), {1.5, 1.5}, "average");
  // A NaN key ranks last ascending, each NaN a run of its own.
  expect_ranks(rank_values(3, {{0, kNaN}, {1, 1.0}, {2, kNaN}}, {}, "dense", true, "keep", false), {2, 1, 3},
               "NaN keys");
}

TEST(RankKernels, EmptyInputs) {
  auto f = rank_f64_no_missing({}, "average", true, false);
  ASSERT_TRUE(f.has_value());
  EXPECT_TRUE(f->empty());
  EXPECT_FALSE(rank_i64_counting({}, "average", true, false).has_value());
  EXPECT_TRUE(rank_values(0, {}, {}, "average", true, "keep", true).empty());
  // A row neither ranked nor missing stays NaN.
  expect_ranks(rank_values(2, {{1, 3.0}}, {}, "min", true, "keep", false), {kNaN, 1}, "gap");
}

TEST(RankKernels, CountingDeclinesOnWideOrHugeSpans) {
  const std::vector<std::vector<std::int64_t>> declined = {
      {0, 1000},                                               // span beyond 16 n
      {-(std::int64_t{1} << 53) - 1, -(std::int64_t{1} << 53)},  // below -2^53
      {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()},
  };
  for (const auto& v : declined) EXPECT_FALSE(rank_i64_counting(v, "average", true, false).has_value());
  // The reference gives [0, 1000] the ranks the counting path would.
  expect_ranks(rank_f64_values(std::vector<double>{0, 1000}, "average", true, "keep", false), {1, 2}, "wide");
  // Unknown methods decline in both fast paths.
  EXPECT_FALSE(rank_i64_counting(std::vector<std::int64_t>{1, 2}, "median", true, false).has_value());
  EXPECT_FALSE(rank_f64_no_missing(std::vector<double>{1, 2}, "median", true, false).has_value());
}

TEST(RankKernels, FastPathsMatchReferenceOnRandomData) {
  std::mt19937_64 rng(23);
  std::uniform_int_distribution<std::int64_t> dist(-40, 40);
  for (const char* method : {"average", "min", "max", "first", "dense"}) {
    for (const bool ascending : {true, false}) {
      for (const bool pct : {false, true}) {
        std::vector<std::int64_t> ints(9000);
        for (auto& v : ints) v = dist(rng);
        std::vector<double> floats(ints.begin(), ints.end());
        for (auto& v : floats) v = v == 0 ? 0.5 : v;  // no -0.0 after conversion either way
        const auto ref_i = rank_f64_values(std::vector<double>(ints.begin(), ints.end()), method, ascending, "keep", pct);
        const auto ref_f = rank_f64_values(floats, method, ascending, "keep", pct);
        const std::string what = std::string(method) + (ascending ? " asc" : " desc") + (pct ? " pct" : "");
        expect_ranks(*rank_i64_counting(ints, method, ascending, pct), ref_i, what + " counting");
        expect_ranks(*rank_f64_no_missing(floats, method, ascending, pct), ref_f, what + " float");
      }
    }
  }
}

TEST(RankKernels, UnknownMethodIsBrokenInvariant) {
  try {
    rank_values(1, {{0, 1.0}}, {}, "median", true, "keep", false);
    FAIL() << "no panic";
  } catch (const qv::Panic& p) {
    EXPECT_EQ(p.message(), "internal error: entered unreachable code: rank method should be validated before ranking");
  }
  EXPECT_TRUE(rank_values(0, {}, {}, "median", true, "keep", false).empty());
}

// scalar_rank_keys: missing rows, exact integers, numbers and ordered distinct values.
TEST(RankKernels, ScalarKeys) {
  const std::int64_t big = std::int64_t{1} << 53;
  const std::vector<Scalar> ints = {Scalar::int64(big + 1), Scalar::null(), Scalar::int64(big), Scalar::boolean(true)};
  RankKeys k = scalar_rank_keys(ints);
  EXPECT_EQ(k.missing, std::vector<std::uint64_t>{1});
  ASSERT_EQ(k.items.size(), 3u);
  EXPECT_EQ(k.items[0].key, 2.0);
  EXPECT_EQ(k.items[1].key, 1.0);
  EXPECT_EQ(k.items[2].key, 0.0);
  expect_ranks(rank_values(4, k.items, k.missing, "average", true, "keep", false), {3, kNaN, 2, 1}, "exact");

  const std::vector<Scalar> mixed = {Scalar::float64(2.5), Scalar::boolean(false), Scalar::float64(kNaN),
                                     Scalar::int64(3), Scalar::timedelta64(types::kNaT)};
  k = scalar_rank_keys(mixed);
  EXPECT_EQ(k.missing, (std::vector<std::uint64_t>{2, 4}));
  ASSERT_EQ(k.items.size(), 3u);
  EXPECT_EQ(k.items[0].key, 2.5);
  EXPECT_EQ(k.items[1].key, 0.0);
  EXPECT_EQ(k.items[2].key, 3.0);

  const std::vector<Scalar> texts = {Scalar::utf8("b"), Scalar::utf8("ab"), Scalar::null(), Scalar::utf8("b"),
                                     Scalar::utf8("a")};
  k = scalar_rank_keys(texts);
  ASSERT_EQ(k.items.size(), 4u);
  std::vector<double> got;
  for (const auto& it : k.items) got.push_back(it.key);
  EXPECT_EQ(got, (std::vector<double>{2, 1, 2, 0}));
}

struct OrderErrorCase {
  std::vector<Scalar> values;
  const char* want;
};

TEST(RankKernels, ScalarKeysRefuseUnorderedValues) {
  const std::vector<OrderErrorCase> cases = {
      {{Scalar::utf8("a"), Scalar::int64(1)}, "'<' not supported between instances of 'str' and 'int'"},
      {{Scalar::int64(1), Scalar::utf8("a")}, "'<' not supported between instances of 'int' and 'str'"},
      {{Scalar::null(), Scalar::float64(1.5), Scalar::utf8("a")},
       "'<' not supported between instances of 'float' and 'str'"},
      {{Scalar::timedelta64(5), Scalar::utf8("a"), Scalar::int64(1)},
       "'<' not supported between instances of 'Timedelta' and 'str'"},
  };
  for (const auto& c : cases) {
    try {
      scalar_rank_keys(c.values);
      ADD_FAILURE() << "no error for " << c.want;
    } catch (const FrameError& e) {
      EXPECT_EQ(e.kind(), FrameError::Kind::CompatibilityRejected);
      EXPECT_EQ(e.text(), c.want);
      EXPECT_EQ(e.category(), ErrorCategory::TypeError);
    }
  }
}

TEST(RankKernels, ScalarRankOrder) {
  const std::vector<Scalar> ascending = {
      Scalar::float64(-1.0),    Scalar::boolean(true),  Scalar::int64(2),         Scalar::utf8("a"),
      Scalar::utf8("ab"),       Scalar::datetime64(0),  Scalar::timedelta64(-5),  Scalar::timedelta64(5),
      Scalar::period(3, types::PeriodFreq{types::PeriodFreqKind::Annual, 12}),
      Scalar::period(1, types::kDailyFreq),
      Scalar::interval(0.0, 1.0, types::IntervalClosed::Right), Scalar::null(),
  };
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_TRUE(scalar_rank_cmp(ascending[i], ascending[i + 1]) < 0) << i;
    EXPECT_TRUE(scalar_rank_cmp(ascending[i + 1], ascending[i]) > 0) << i;
  }
  EXPECT_TRUE(scalar_rank_cmp(Scalar::int64(1), Scalar::boolean(true)) == 0);
}

}  // namespace
}  // namespace qv::frame
