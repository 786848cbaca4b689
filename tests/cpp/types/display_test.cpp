#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "types/scalar_display.h"
#include "types/time_text.h"
#include "types/zone.h"

namespace display_test {

using namespace qv::types;

namespace {

// A Python object stand-in whose three texts differ, so each path shows which it used.
class FakeHost final : public HostObject {
 public:
  bool host_eq(const HostObject&) const override { return false; }
  std::string host_repr() const override { return "Decimal('1.5')"; }
  std::string host_str() const override { return "1.5"; }
  std::string host_display() const override { return "1.5 (shown)"; }
  std::uint64_t host_hash() const override { return 0; }
  std::partial_ordering host_cmp(const HostObject&) const override { return std::partial_ordering::unordered; }
  bool host_eq_scalar(const Scalar&) const override { return false; }
  std::string host_type_name() const override { return "decimal.Decimal"; }
};

Scalar host_scalar() { return Scalar::object(wrap_host_object(std::make_unique<FakeHost>())); }

Scalar list_scalar(std::vector<Scalar> items) { return Scalar::object(ObjectValue::list(std::move(items))); }

const double kInf = std::numeric_limits<double>::infinity();
const PeriodFreq kMonthly{PeriodFreqKind::Monthly, 0};

struct DisplayCase {
  const char* name;
  Scalar value;
  const char* fmt;     // scalar_fmt
  const char* repr;    // scalar_to_string
  const char* cast;    // scalar_cast_text
};

std::vector<DisplayCase> display_cases() {
  return {
      {"null", Scalar::null(NullKind::Null), "None", "None", "None"},
      {"null nan", Scalar::null(NullKind::NaN), "NaN", "nan", "nan"},
      {"null nat", Scalar::null(NullKind::NaT), "NaT", "NaT", "NaT"},
      {"true", Scalar::boolean(true), "True", "True", "True"},
      {"false", Scalar::boolean(false), "False", "False", "False"},
      {"int", Scalar::int64(-42), "-42", "-42", "-42"},
      {"int min", Scalar::int64(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808",
       "-9223372036854775808", "-9223372036854775808"},
      {"one", Scalar::float64(1.0), "1", "1.0", "1.0"},
      {"minus zero", Scalar::float64(-0.0), "-0", "-0.0", "-0.0"},
      {"tenth", Scalar::float64(0.1), "0.1", "0.1", "0.1"},
      {"2.5", Scalar::float64(2.5), "2.5", "2.5", "2.5"},
      {"nan", Scalar::float64(std::nan("")), "NaN", "nan", "nan"},
      {"inf", Scalar::float64(kInf), "inf", "inf", "inf"},
      {"-inf", Scalar::float64(-kInf), "-inf", "-inf", "-inf"},
      {"2^50", Scalar::float64(1125899906842624.0), "1125899906842624", "1125899906842624.0",
       "1125899906842624.0"},
      {"1e16", Scalar::float64(1e16), "10000000000000000", "10000000000000000", "1e+16"},
      {"1e19", Scalar::float64(1e19), "10000000000000000000", "10000000000000000000", "1e+19"},
      {"1.5e-07", Scalar::float64(1.5e-07), "0.00000015", "0.00000015", "1.5e-07"},
      {"text", Scalar::utf8("abc"), "abc", "'abc'", "abc"},
      {"single quote", Scalar::utf8("it's"), "it's", "\"it's\"", "it's"},
      {"both quotes", Scalar::utf8("a'b\"c"), "a'b\"c", "'a\\'b\"c'", "a'b\"c"},
      {"escapes", Scalar::utf8("a\tb\nc\rd\\e"), "a\tb\nc\rd\\e", "'a\\tb\\nc\\rd\\\\e'", "a\tb\nc\rd\\e"},
      {"non-ascii", Scalar::utf8("caf\xc3\xa9\x01"), "caf\xc3\xa9\x01", "'caf\xc3\xa9\x01'", "caf\xc3\xa9\x01"},
      {"timedelta -1ns", Scalar::timedelta64(-1), "-1 days +23:59:59.999999999", "-1 days +23:59:59.999999999",
       "-1 days +23:59:59.999999999"},
      {"timedelta nat", Scalar::timedelta64(kNaT), "NaT", "NaT", "NaT"},
      {"datetime 0", Scalar::datetime64(0), "Timestamp[0]", "Timestamp[0]", "1970-01-01 00:00:00"},
      {"datetime -0.5s", Scalar::datetime64(-500'000'000), "Timestamp[-500000000]", "Timestamp[-500000000]",
       "1969-12-31 23:59:59.500000"},
      {"datetime nat", Scalar::datetime64(kNaT), "NaT", "NaT", "NaT"},
      {"period", Scalar::period(648, kMonthly), "2024-01", "2024-01", "2024-01"},
      {"period nat", Scalar::period(kNaT, kMonthly), "NaT", "NaT", "NaT"},
      {"interval", Scalar::interval(0, 1, IntervalClosed::Right, IntervalSubtype::Int64), "(0, 1]", "(0, 1]",
       "(0, 1]"},
      {"list", list_scalar({Scalar::utf8("a"), Scalar::int64(1)}), "['a', 1]", "['a', 1]", "['a', 1]"},
      {"bytes", Scalar::object(ObjectValue::bytes("a'b")), "b\"a'b\"", "b\"a'b\"", "b\"a'b\""},
      // Display is the host's str; repr and the text cast use its repr.
      {"host", host_scalar(), "1.5", "Decimal('1.5')", "Decimal('1.5')"},
  };
}

}  // namespace

TEST(ScalarDisplay, FormsOnATableOfValues) {
  for (const DisplayCase& c : display_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scalar_fmt(c.value), c.fmt);
    EXPECT_EQ(scalar_to_string(c.value), c.repr);
    EXPECT_EQ(scalar_cast_text(c.value), c.cast);
  }
}

TEST(ScalarDisplay, FmtIntoAppends) {
  std::string out = "x=";
  scalar_fmt_into(out, Scalar::float64(3.0));
  EXPECT_EQ(out, "x=3");
}

TEST(ScalarDisplay, ObjectPayloadTexts) {
  // Nested lists keep the display form all the way down; repr quotes texts.
  const Scalar nested = list_scalar({Scalar::utf8("x"),
                                     list_scalar({Scalar::utf8("y"), Scalar::float64(2.0)}),
                                     Scalar::object(ObjectValue::bytes("z")), host_scalar(),
                                     Scalar::null(NullKind::NaN)});
  const ObjectValue& payload = nested.as_object();
  EXPECT_EQ(object_cell_display(payload), "['x', ['y', 2.0], b'z', Decimal('1.5'), nan]");
  EXPECT_EQ(object_value_display_text(payload), "[x, [y, 2.0], b'z', 1.5 (shown), nan]");
  std::string fmt_out;
  object_value_fmt(fmt_out, payload);
  EXPECT_EQ(fmt_out, object_cell_display(payload));

  const Scalar empty = list_scalar({});
  EXPECT_EQ(object_cell_display(empty.as_object()), "[]");
  EXPECT_EQ(object_value_display_text(empty.as_object()), "[]");

  const ObjectValue host = host_scalar().as_object();
  EXPECT_EQ(object_cell_display(host), "Decimal('1.5')");
  EXPECT_EQ(object_value_display_text(host), "1.5 (shown)");
  const ObjectValue bytes = ObjectValue::bytes("\xff");
  EXPECT_EQ(object_value_display_text(bytes), "b'\\xff'");
}

TEST(ScalarDisplay, StringListsElementForms) {
  const std::vector<Scalar> values = {Scalar::utf8("a"), Scalar::int64(1), Scalar::float64(1.0),
                                      list_scalar({Scalar::utf8("b")}), Scalar::null()};
  EXPECT_EQ(scalar_strings(values), (std::vector<std::string>{"'a'", "1", "1.0", "['b']", "None"}));
  EXPECT_EQ(scalar_display_strings(values), (std::vector<std::string>{"a", "1", "1.0", "[b]", "None"}));
  EXPECT_TRUE(scalar_strings({}).empty());
}

TEST(IntervalText, BoundsBracketsAndSubtypes) {
  struct Case {
    IntervalValue iv;
    const char* text;
  };
  const double two63 = 9223372036854775808.0;
  const Case cases[] = {
      {{0, 1, IntervalClosed::Right, IntervalSubtype::Int64}, "(0, 1]"},
      {{0, 1, IntervalClosed::Right, IntervalSubtype::Float64}, "(0.0, 1.0]"},
      {{0.5, 1.5, IntervalClosed::Both, IntervalSubtype::Int64}, "[0.5, 1.5]"},
      {{-3, 2, IntervalClosed::Left, IntervalSubtype::Int64}, "[-3, 2)"},
      {{-kInf, 0, IntervalClosed::Neither, IntervalSubtype::Int64}, "(-inf, 0)"},
      {{1e16, 1e20, IntervalClosed::Left, IntervalSubtype::Float64}, "[1e+16, 1e+20)"},
      {{-two63, 0, IntervalClosed::Left, IntervalSubtype::Int64}, "[-9223372036854775808, 0)"},
      // A bound no 64-bit integer can hold is shown as a float, not clamped.
      {{1e19, two63, IntervalClosed::Neither, IntervalSubtype::Int64},
       "(1e+19, 9.223372036854776e+18)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(interval_display(c.iv), c.text);
    std::string into = "<";
    interval_display_into(into, c.iv);
    EXPECT_EQ(into, std::string("<") + c.text);
  }

  EXPECT_STREQ(interval_closed_name(IntervalClosed::Left), "left");
  EXPECT_STREQ(interval_closed_name(IntervalClosed::Right), "right");
  EXPECT_STREQ(interval_closed_name(IntervalClosed::Both), "both");
  EXPECT_STREQ(interval_closed_name(IntervalClosed::Neither), "neither");

  EXPECT_EQ(interval_dtype_text(DTypeKind::Float64, IntervalClosed::Right), "interval[float64, right]");
  EXPECT_EQ(interval_dtype_text(DTypeKind::Int64, std::nullopt), "interval[int64]");
  EXPECT_EQ(interval_dtype_text(DTypeKind::Int64, IntervalClosed::Neither), "interval[int64, neither]");
}

// The time-zone error shows through its message.
TEST(TzErrorText, ThreeKinds) {
  EXPECT_STREQ(TzError::unknown("Mars/Base").what(), "'Mars/Base'");
  EXPECT_STREQ(TzError::non_existent("2024-03-31 02:30:00").what(), "2024-03-31 02:30:00");
  EXPECT_STREQ(TzError::ambiguous("2024-10-27 02:30:00").what(),
               "Cannot infer dst time from 2024-10-27 02:30:00, try using the 'ambiguous' argument");
}

}  // namespace display_test
