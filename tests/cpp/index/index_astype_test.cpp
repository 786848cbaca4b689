#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "index/index_astype.h"
#include "index/index_build.h"
#include "index/index_errors.h"
#include "label_helpers.h"
#include "types/calendar.h"

namespace qv::index::index_astype_test {
namespace {

using namespace test;

std::string error_text(auto&& f) {
  try {
    f();
  } catch (const IndexEngineError& e) {
    return e.text();
  }
  return "no error";
}

TEST(IndexAstypeTest, ToInt64) {
  const Index idx = index_new({S("12"), S("-3"), S("x"), S(""), F(-2.7), F(kNaN), F(1e30), B(true),
                               DT(kNaT), P(5, PeriodFreqKind::Monthly), N()});
  EXPECT_EQ(texts_of(index_astype(idx, "int64")),
            (std::vector<std::string>{"Int64(12)", "Int64(-3)", "Utf8(\"x\")", "Int64(0)", "Int64(-2)", "Int64(0)",
                                      "Int64(9223372036854775807)", "Int64(1)", "Int64(-9223372036854775808)",
                                      "Int64(5)", "Null(Null)"}));
  // Texts past the 64-bit range stay texts.
  EXPECT_EQ(texts_of(index_astype(index_new({S("9223372036854775808"), S("-9223372036854775808")}), "int")),
            (std::vector<std::string>{"Utf8(\"9223372036854775808\")", "Int64(-9223372036854775808)"}));
  Index range = range_index_from_parts(0, 3, 1);
  range.set_name(label_name_from_string("r"));
  const Index ints = index_astype(range, "int");
  EXPECT_EQ(texts_of(ints), (std::vector<std::string>{"Int64(0)", "Int64(1)", "Int64(2)"}));
  EXPECT_TRUE(ints.name().has_value());
}

TEST(IndexAstypeTest, ToText) {
  const Index idx = index_new({F(1.0), F(2.5), F(kNaN), F(1e20), B(false), DT(1'500'000'000), N(NullKind::NaT)});
  EXPECT_EQ(texts_of(index_astype(idx, "str")),
            (std::vector<std::string>{"Utf8(\"1.0\")", "Utf8(\"2.5\")", "Utf8(\"nan\")",
                                      "Utf8(\"100000000000000000000.0\")", "Utf8(\"False\")",
                                      "Utf8(\"1970-01-01 00:00:01.5\")", "Utf8(\"NaT\")"}));
  EXPECT_EQ(texts_of(index_astype(range_index_from_parts(-1, 1, 1), "object")),
            (std::vector<std::string>{"Utf8(\"-1\")", "Utf8(\"0\")"}));
}

TEST(IndexAstypeTest, ToBoolAndFloat) {
  EXPECT_EQ(texts_of(index_astype(index_new({S(""), S("False"), I(0), F(kNaN), P(kNaT, PeriodFreqKind::Daily)}),
                                  "bool")),
            (std::vector<std::string>{"Bool(false)", "Bool(true)", "Bool(false)", "Bool(true)", "Bool(false)"}));
  EXPECT_EQ(error_text([] { index_astype(index_new({I(1), DT(0)}), "bool"); }),
            "cannot cast index label Datetime64(0) to bool");
  EXPECT_EQ(error_text([] { index_astype(index_new({N(NullKind::NaT)}), "bool"); }),
            "cannot cast index label Null(NaT) to bool");
  EXPECT_EQ(texts_of(index_astype(index_new({S("1e3"), N(), B(true)}), "float64")),
            (std::vector<std::string>{"Float64(OrderedF64(1000.0))", "Float64(OrderedF64(NaN))", "Float64(OrderedF64(1.0))"}));
  EXPECT_EQ(error_text([] { index_astype(index_new({DT(0)}), "float"); }),
            "Cannot cast a datetime-like Index to dtype float64");
  EXPECT_EQ(error_text([] { index_astype(index_new({S("x")}), "float"); }), "could not convert string to float: 'x'");
}

TEST(IndexAstypeTest, DatetimeLikeTargetsAndUnknownNames) {
  Index dt = index_from_datetime_ns({0, kNaT});
  dt.set_tz("UTC");
  const Index same = index_astype(dt, "datetime64[ns]");
  EXPECT_EQ(same.tz(), std::optional<std::string>("UTC"));
  EXPECT_EQ(error_text([] { index_astype(index_new({DT(0), N(NullKind::NaT)}), "datetime64[ns]"); }),
            "DatetimeIndex requires homogeneous DatetimeIndex labels");
  EXPECT_NO_THROW(index_astype(index_from_timedelta_ns({1}), "timedelta64[ns]"));
  EXPECT_EQ(error_text([] { index_astype(index_new({DT(0)}), "timedelta64[ns]"); }),
            "TimedeltaIndex requires homogeneous TimedeltaIndex labels");
  for (const char* name : {"Float64", "int32", "INT", "float32"}) {
    EXPECT_EQ(error_text([&] { index_astype(index_new({I(1)}), name); }),
              std::string("unsupported Index.astype dtype \"") + name + "\"");
  }
}

TEST(IndexAstypeTest, DeclaredKindAndZoneOfResults) {
  EXPECT_EQ(index_dtype_name(index_astype(index_new({}), "float64")), "float64");
  EXPECT_EQ(index_dtype_name(index_astype(index_new({S("1"), S("x")}), "int64")), "object");
  Index dt = index_from_datetime_ns({0});
  dt.set_tz("UTC");
  dt.set_freq("D");
  // Texts drop the zone; integers too.
  EXPECT_FALSE(index_astype(dt, "str").tz().has_value());
  EXPECT_FALSE(index_astype(dt, "int64").freq().has_value());
}

TEST(IndexInferredTypeTest, TableOfLabelSets) {
  struct Case {
    LabelVec labels;
    std::string_view expected;
  };
  const Case cases[] = {
      {{I(1), N()}, "integer"},
      {{S("a"), N()}, "mixed"},
      {{DT(kNaT), DT(kNaT)}, "datetime64"},
      {{F(kNaN), N()}, "floating"},
      {{N(), N()}, "mixed"},
      {{I(1), F(1.5)}, "mixed"},
      {{}, "empty"},
      {{P(1, PeriodFreqKind::Quarterly, 12), P(2, PeriodFreqKind::Quarterly, 3)}, "mixed"},
      {{TD(1), TD(kNaT)}, "timedelta64"},
  };
  for (const Case& c : cases) EXPECT_EQ(index_inferred_type(index_new(c.labels)), c.expected);
}

TEST(IndexInferredFreqTest, WallClockDaysAcrossDaylightSaving) {
  const std::int64_t day = types::kNanosPerDay;
  const std::int64_t start = types::days_from_civil(2024, 3, 30) * day;
  // Local midnights in Paris: 23 h apart over the spring change.
  Index idx = index_from_datetime_ns({start - 3600 * types::kNanosPerSecond, start + day - 3600 * types::kNanosPerSecond,
                                      start + 2 * day - 7200 * types::kNanosPerSecond});
  idx.set_tz("Europe/Paris");
  EXPECT_EQ(index_inferred_freq(idx), std::optional<std::string>("D"));
  EXPECT_EQ(index_inferred_freq(index_from_datetime_ns({0, day, kNaT})), std::nullopt);
  EXPECT_EQ(index_inferred_freq(index_new({DT(0), DT(day), S("x")})), std::nullopt);
}

TEST(IndexNotnaTest, MissingKinds) {
  EXPECT_EQ(index_notna(index_new({I(1), F(kNaN), DT(kNaT), N(), S(""), P(kNaT, PeriodFreqKind::Daily)})),
            (std::vector<std::uint8_t>{1, 0, 0, 0, 1, 0}));
  EXPECT_EQ(index_notna(range_index_from_parts(0, 2, 1)), (std::vector<std::uint8_t>{1, 1}));
}

}  // namespace
}  // namespace qv::index::index_astype_test
