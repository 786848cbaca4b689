#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "index/index_build.h"
#include "index/index_meta.h"
#include "index/index_values_ops.h"
#include "label_helpers.h"

namespace qv::index::test::index_values_ops_test {
namespace {

constexpr std::int64_t kDay = 86'400'000'000'000;

std::vector<std::string> diff_texts(const std::vector<std::optional<IndexLabel>>& diff) {
  std::vector<std::string> out;
  for (const auto& d : diff) out.push_back(d ? types::index_label_debug_fmt(*d) : "absent");
  return out;
}

Index named(Index index, const char* name) {
  index.set_name(label_name_from_str(name));
  return index;
}

TEST(IndexWhere, Int64IndexWithInt64OtherStaysTyped) {
  const Index src = named(index_from_int64_vec({1, 2, 3}), "n");
  const std::vector<std::uint8_t> cond = {1, 0, 1};
  const Index out = index_where_cond(src, cond, I(0));
  EXPECT_EQ(texts_of(out), (std::vector<std::string>{"Int64(1)", "Int64(0)", "Int64(3)"}));
  EXPECT_TRUE(out.labels().is_int64_source());
  ASSERT_TRUE(out.name());
  EXPECT_EQ(out.name()->text, "n");
  EXPECT_NE(out.id(), src.id());

  // A short condition replaces everything beyond it.
  const std::vector<std::uint8_t> short_cond = {1};
  EXPECT_EQ(texts_of(index_where_cond(src, short_cond, I(0))),
            (std::vector<std::string>{"Int64(1)", "Int64(0)", "Int64(0)"}));
}

TEST(IndexWhere, NanOtherPromotesIntsOnlyWhenSomethingIsReplaced) {
  const std::vector<std::uint8_t> cond = {1, 0, 1};
  const std::vector<std::uint8_t> all = {1, 1, 1};
  for (const Index& src : {index_from_int64_vec({1, 2, 3}), index_new({I(1), I(2), I(3)}),
                           range_index_from_parts(1, 4, 1)}) {
    EXPECT_EQ(texts_of(index_where_cond(src, cond, F(kNaN))),
              (std::vector<std::string>{"Float64(OrderedF64(1.0))", "Float64(OrderedF64(NaN))",
                                        "Float64(OrderedF64(3.0))"}));
    EXPECT_EQ(texts_of(index_where_cond(src, cond, N(NullKind::NaN))),
              (std::vector<std::string>{"Float64(OrderedF64(1.0))", "Null(NaN)", "Float64(OrderedF64(3.0))"}));
    EXPECT_EQ(texts_of(index_where_cond(src, all, F(kNaN))),
              (std::vector<std::string>{"Int64(1)", "Int64(2)", "Int64(3)"}));
    // A plain null or a text does not promote.
    EXPECT_EQ(texts_of(index_where_cond(src, cond, N())), (std::vector<std::string>{"Int64(1)", "Null(Null)", "Int64(3)"}));
  }
  // Mixed labels are never promoted.
  EXPECT_EQ(texts_of(index_where_cond(index_new({I(1), S("a")}), std::vector<std::uint8_t>{1, 0}, F(2.5))),
            (std::vector<std::string>{"Int64(1)", "Float64(OrderedF64(2.5))"}));
}

TEST(IndexWhere, PutmaskKeepsPositionsBeyondTheMask) {
  const Index src = index_new({S("a"), S("b"), S("c")});
  const std::vector<std::uint8_t> mask = {0, 1};
  EXPECT_EQ(texts_of(index_putmask_cond(src, mask, S("z"))),
            (std::vector<std::string>{"Utf8(\"a\")", "Utf8(\"z\")", "Utf8(\"c\")"}));
  const Index ints = range_index_from_parts(0, 4, 1);
  EXPECT_EQ(texts_of(index_putmask_cond(ints, std::vector<std::uint8_t>{1}, I(9))),
            (std::vector<std::string>{"Int64(9)", "Int64(1)", "Int64(2)", "Int64(3)"}));
}

TEST(IndexWhere, KeepsTimeZoneOfDatetimeResult) {
  const Index src = index_with_tz(index_from_datetime_ns({0, kDay}), "UTC");
  const Index out = index_where_cond(src, std::vector<std::uint8_t>{1, 0}, DT(5));
  EXPECT_EQ(out.tz(), std::optional<std::string>("UTC"));
  EXPECT_EQ(texts_of(out), (std::vector<std::string>{"Datetime64(0)", "Datetime64(5)"}));
}

TEST(IndexRound, FloatsRoundHalfToEven) {
  struct Case {
    double x;
    std::int32_t decimals;
    double expected;
  };
  const std::vector<Case> cases = {
      {0.5, 0, 0.0},          {1.5, 0, 2.0},        {2.675, 0, 3.0},   {2.5, 0, 2.0},
      {-0.5, 0, -0.0},        {1.25, 1, 1.2},       {1.35, 1, 1.4},    {1234.5, -2, 1200.0},
      {1250.0, -2, 1200.0},   {1350.0, -2, 1400.0}, {0.1, 20, 0.1},    {1e300, 50, 1e300},
      {123.456, 400, 123.456}, {5.0, -400, 0.0},    {-5.0, -400, -0.0}, {kInf, 3, kInf},
  };
  for (const Case& c : cases) {
    const Index out = index_round(index_new({F(c.x)}), c.decimals);
    const double got = index_values_slice(out)[0].as_f64();
    EXPECT_EQ(got, c.expected) << c.x << " at " << c.decimals;
    EXPECT_EQ(std::signbit(got), std::signbit(c.expected)) << c.x << " at " << c.decimals;
  }
  const Index nan = index_round(index_new({F(kNaN)}), 2);
  EXPECT_TRUE(std::isnan(index_values_slice(nan)[0].as_f64()));
}

TEST(IndexRound, IntsRoundExactlyInIntegerArithmetic) {
  struct Case {
    std::int64_t v;
    std::int32_t decimals;
    std::int64_t expected;
  };
  const std::vector<Case> cases = {
      {1250, -2, 1200},
      {1350, -2, 1400},
      {-1250, -2, -1200},
      {-1351, -2, -1400},
      {7, 3, 7},
      // Above 2^53 a double round trip would lose the low digits.
      {9007199254740993, -1, 9007199254740990},
      {9007199254740995, -1, 9007199254741000},
      {INT64_MAX, -1, INT64_MAX},  // 9223372036854775810 saturates
      {INT64_MIN, -1, INT64_MIN},
      {INT64_MAX, -19, INT64_MAX},  // rounds to 10^19
      {4'000'000'000'000'000'000, -19, 0},
      {INT64_MAX, -20, 0},
      {5, INT32_MIN, 0},
  };
  for (const Case& c : cases) {
    for (const Index& src : {index_new({I(c.v)}), index_from_int64_vec({c.v})}) {
      const Index out = index_round(src, c.decimals);
      EXPECT_EQ(index_values_slice(out)[0].as_int64(), c.expected) << c.v << " at " << c.decimals;
    }
  }
}

TEST(IndexRound, KeepsOnlyTheName) {
  Index dt = index_with_tz(index_from_datetime_ns({0, kDay}), "UTC");
  dt = index_with_freq(std::move(dt), "D");
  dt.set_name(label_name_from_str("when"));
  const Index out = index_round(dt, 0);
  EXPECT_EQ(texts_of(out), texts_of(dt));
  ASSERT_TRUE(out.name());
  EXPECT_EQ(out.name()->text, "when");
  EXPECT_FALSE(out.tz());
  EXPECT_FALSE(out.freq());

  const Index range = named(default_range_index(1'000'000'000'000), "r");
  const Index same = index_round(range, 3);
  EXPECT_EQ(index_len(same), 1'000'000'000'000u);
  EXPECT_EQ(same.labels().materialised_if_built(), nullptr);
  EXPECT_NE(same.id(), range.id());
  EXPECT_FALSE(same.range_span());
  EXPECT_EQ(same.name()->text, "r");
}

TEST(IndexDiff, IntsDurationsAndEverythingElse) {
  EXPECT_EQ(diff_texts(index_diff(index_new({I(1), I(4), I(9)}), 1)),
            (std::vector<std::string>{"absent", "Int64(3)", "Int64(5)"}));
  EXPECT_EQ(diff_texts(index_diff(index_from_int64_vec({1, 4, 9}), 5)),
            (std::vector<std::string>{"absent", "absent", "absent"}));
  EXPECT_EQ(diff_texts(index_diff(range_index_from_parts(0, 6, 2), 0)),
            (std::vector<std::string>{"Int64(0)", "Int64(0)", "Int64(0)"}));
  EXPECT_EQ(diff_texts(index_diff(index_from_int64_vec({INT64_MIN, 1}), 1)), (std::vector<std::string>{"absent", "absent"}));
  EXPECT_EQ(diff_texts(index_diff(index_new({F(1.0), F(2.0)}), 1)), (std::vector<std::string>{"absent", "absent"}));
  EXPECT_EQ(diff_texts(index_diff(index_new({F(1.0), I(2), S("a")}), 0)),
            (std::vector<std::string>{"absent", "Int64(0)", "absent"}));

  const std::int64_t t = 1'600'000'000'000'000'000;
  const Index dt = index_from_datetime_ns({t, kNaT, t + kDay});
  EXPECT_EQ(diff_texts(index_diff(dt, 1)), (std::vector<std::string>{"absent", "absent", "absent"}));
  EXPECT_EQ(diff_texts(index_diff(dt, 2)),
            (std::vector<std::string>{"absent", "absent", "Timedelta64(86400000000000)"}));
  EXPECT_EQ(diff_texts(index_diff(dt, 0)),
            (std::vector<std::string>{"Timedelta64(0)", "absent", "Timedelta64(0)"}));
  EXPECT_EQ(diff_texts(index_diff(index_new({TD(5), DT(7), TD(9)}), 2)),
            (std::vector<std::string>{"absent", "absent", "Timedelta64(4)"}));
  // A difference landing on NaT's value would read back as missing.
  EXPECT_EQ(diff_texts(index_diff(index_new({TD(INT64_MAX), TD(-1)}), 1)),
            (std::vector<std::string>{"absent", "absent"}));
}

TEST(IndexIsna, MissingKinds) {
  EXPECT_EQ(index_isna(index_new({F(1.0), F(kNaN)})), (std::vector<std::uint8_t>{0, 1}));
  EXPECT_EQ(index_isna(index_new({N(), N(NullKind::NaN), DT(kNaT), TD(kNaT), P(kNaT, PeriodFreqKind::Daily), I(0),
                                  S(""), B(false), IV(kNaN, kNaN)})),
            (std::vector<std::uint8_t>{1, 1, 1, 1, 1, 0, 0, 0, 0}));
  const Index huge = default_range_index(1000);
  EXPECT_EQ(index_isna(huge), std::vector<std::uint8_t>(1000, 0));
  EXPECT_EQ(huge.labels().materialised_if_built(), nullptr);
  EXPECT_FALSE(index_int64_values_if_built(huge).has_value());
  // The last value of a falling datetime run can be the NaT value itself.
  const auto run = index_from_datetime_range(kNaT + 2, -1, 3);
  ASSERT_TRUE(run);
  EXPECT_EQ(index_isna(*run), (std::vector<std::uint8_t>{0, 0, 1}));
}

TEST(IndexLabelTexts, TypedAndLabelPathsAgree) {
  EXPECT_EQ(index_label_texts(range_index_from_parts(-2, 2, 2)), (std::vector<std::string>{"-2", "0"}));
  EXPECT_EQ(index_label_texts(index_new({I(-2), I(0)})), (std::vector<std::string>{"-2", "0"}));
  EXPECT_EQ(index_label_texts(index_new({F(1.0), F(kNaN), S("a"), N(NullKind::NaT), B(true)})),
            (std::vector<std::string>{"1.0", "NaN", "a", "NaT", "True"}));
}

}  // namespace
}  // namespace qv::index::test::index_values_ops_test
