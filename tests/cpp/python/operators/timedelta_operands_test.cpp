// Timedelta operand checks, date offsets on duration and datetime Series, and integer
// shifts of period Series. Offsets are built directly: the Python class cannot make them yet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/model/series.h"
#include "python/module/class_traits.h"
#include "python/operators/timedelta_operands.h"
#include "route_test_support.h"
#include "types/calendar.h"

namespace qv::py::test {

namespace {
namespace timedelta_operands_test_local {

using routes::series_text;

constexpr const char* kTd3 = "qv.Series(np.array([1, 2, 3], dtype='timedelta64[ns]'))";

std::string check(const char* operand, const char* op, bool reflected) {
  const frame::Series self = engine_series(kTd3);
  return error_of([&] { check_timedelta_operand(self, eval(operand), op, reflected); });
}

nb::object offset(PyDateOffset o) { return new_object(std::move(o)); }

PyDateOffset hours(std::int64_t n) {
  PyDateOffset o;
  o.hours = n;
  return o;
}

PyDateOffset months(std::int64_t n) {
  PyDateOffset o;
  o.months = n;
  return o;
}

}  // namespace timedelta_operands_test_local
}  // namespace

TEST(OperandRoutesTimedelta, Checks) {
  using namespace timedelta_operands_test_local;
  const std::string ints =
      "TypeError: Addition/subtraction of integers and integer-arrays with TimedeltaArray is no longer supported.  "
      "Instead of adding/subtracting `n`, use `n * obj.freq`";
  struct Case {
    const char* operand;
    const char* op;
    bool reflected;
    std::string want;
  };
  const Case cases[] = {
      {"None", "add", false, "TypeError: unsupported operand type(s) for +: 'TimedeltaArray' and 'NoneType'"},
      {"None", "add", true, "TypeError: unsupported operand type(s) for +: 'NoneType' and 'TimedeltaArray'"},
      {"None", "sub", false, "TypeError: unsupported operand type(s) for -: 'TimedeltaArray' and 'NoneType'"},
      {"None", "sub", true, "TypeError: unsupported operand type(s) for +: 'TimedeltaArray' and 'NoneType'"},
      {"None", "mul", true,
       "TypeError: ufunc 'multiply' cannot use operands with types dtype('<m8[ns]') and dtype('O')"},
      {"None", "truediv", false,
       "TypeError: ufunc 'divide' cannot use operands with types dtype('<m8[ns]') and dtype('O')"},
      {"None", "mod", false,
       "TypeError: ufunc 'floor_divide' cannot use operands with types dtype('<m8[ns]') and dtype('O')"},
      {"None", "floordiv", true, "TypeError: Cannot divide NoneType by TimedeltaArray"},
      {"None", "pow", false, ""},
      {"True", "add", false, "TypeError: unsupported operand type(s) for +: 'TimedeltaArray' and 'bool'"},
      {"True", "add", true, ints},
      {"1", "sub", false, ints},
      {"1.5", "add", false, "TypeError: unsupported operand type(s) for +: 'TimedeltaArray' and 'float'"},
      {"1.5", "add", true, ""},
      {"[1, 2, 3]", "add", false, "TypeError: unsupported operand type(s) for +: 'TimedeltaArray' and 'list'"},
      {"[1, 2, 3]", "sub", true, "TypeError: unsupported operand type(s) for +: 'TimedeltaArray' and 'list'"},
      {"[1, 2, 3]", "add", true, ""},
      {"[1, 2]", "add", true, "ValueError: cannot add indices of unequal length"},
      {"np.array([1.0, 2.0, 3.0])", "add", false,
       "TypeError: ufunc 'add' cannot use operands with types dtype('<m8[ns]') and dtype('float64')"},
      {"np.array([1.0, 2.0, 3.0])", "add", true,
       "TypeError: ufunc 'add' cannot use operands with types dtype('float64') and dtype('<m8[ns]')"},
      {"np.array([1.0, 2.0, 3.0])", "sub", false,
       "TypeError: ufunc 'subtract' cannot use operands with types dtype('<m8[ns]') and dtype('float64')"},
      {"np.array([1.0, 2.0, 3.0])", "sub", true, ""},
      {"np.array([1, 2, 3])", "sub", true, ints},
      {"[1, 2]", "mul", false, "ValueError: Cannot multiply with unequal lengths"},
      {"np.array([1.0, 2.0])", "truediv", false, "ValueError: Cannot divide vectors with unequal lengths"},
      {"[1, 2]", "mod", true, "ValueError: Cannot divide vectors with unequal lengths"},
      {"[1, 2, 3]", "mul", false, ""},
      {"'1 day'", "add", false, ""},
      {"qv.Series([1, 2])", "mul", false, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(check(c.operand, c.op, c.reflected), c.want) << c.operand << " " << c.op;

  // Other dtypes are never checked.
  const frame::Series ints_self = engine_series("qv.Series([1, 2])");
  EXPECT_EQ(error_of([&] { check_timedelta_operand(ints_self, eval("None"), "add", false); }), "");
}

TEST(OperandRoutesTimedelta, DateOffsets) {
  using namespace timedelta_operands_test_local;
  constexpr std::int64_t h = types::kNanosPerHour;
  const frame::Series td = engine_series(
      "qv.Series(np.array([0, 'NaT', 5], dtype='timedelta64[ns]'), index=['a', 'b', 'c'], name='t')");
  EXPECT_EQ(series_text(series_add_date_offset(td, offset(hours(2)), 1)),
            fmt::format("t: timedelta64[ns] [td{}, NA, td{}] @a,b,c", 2 * h, 2 * h + 5));
  EXPECT_EQ(series_text(series_add_date_offset(td, offset(hours(2)), -1)),
            fmt::format("t: timedelta64[ns] [td{}, NA, td{}] @a,b,c", -2 * h, 5 - 2 * h));

  // A calendar offset has no fixed length; zone-aware datetimes take no offset.
  const std::string month_err = error_of([&] { series_add_date_offset(td, offset(months(1)), 1); });
  EXPECT_EQ(month_err.rfind("TypeError: cannot add ", 0), 0u) << month_err;
  EXPECT_NE(month_err.find(" to a Series of dtype timedelta64[ns]"), std::string::npos) << month_err;
  const frame::Series aware =
      engine_series("qv.Series([datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc)])");
  EXPECT_NE(error_of([&] { series_add_date_offset(aware, offset(hours(1)), 1); }).find("cannot add "),
            std::string::npos);

  // A length past 64 bits is no fixed length: refused like a calendar offset.
  PyDateOffset huge = hours(1);
  huge.n = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(error_of([&] { series_add_date_offset(td, offset(huge), 1); }).rfind("TypeError: cannot add ", 0), 0u);

  // Overflow of the values.
  const frame::Series big = engine_series("qv.Series(np.array([2**63 - 10], dtype='timedelta64[ns]'))");
  EXPECT_EQ(error_of([&] { series_add_date_offset(big, offset(hours(1)), 1); }),
            "OverflowError: Timedelta overflow");

  // A naive datetime minus a month moves each date back a month, the day clipped.
  const frame::Series dt = engine_series(
      "qv.Series(np.array(['2024-03-31', 'NaT', '2024-01-15'], dtype='datetime64[ns]'))");
  const frame::Series want = engine_series(
      "qv.Series(np.array(['2024-02-29', 'NaT', '2023-12-15'], dtype='datetime64[ns]'))");
  EXPECT_EQ(series_text(series_add_date_offset(dt, offset(months(1)), -1)), series_text(want));
}

TEST(OperandRoutesTimedelta, PeriodShift) {
  using namespace timedelta_operands_test_local;
  const types::PeriodFreq monthly{types::PeriodFreqKind::Monthly};
  const frame::Series p = frame::series_from_vectors(
      "p", {types::IndexLabel::int64(0), types::IndexLabel::int64(1), types::IndexLabel::int64(2)},
      {types::Scalar::period(650, monthly), types::Scalar::period(types::kNaT, monthly),
       types::Scalar::period(std::numeric_limits<std::int64_t>::max() - 1, monthly)});
  auto shift = [&](const char* operand, int sign) {
    std::optional<frame::Series> r = shift_period_series(p, eval(operand), sign);
    EXPECT_FALSE(PyErr_Occurred()) << operand;
    return r ? series_text(*r) : std::string("declined");
  };
  const std::string top = std::to_string(std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(shift("3", 1), "p: period [p653, NA, p" + top + "] @0,1,2");
  EXPECT_EQ(shift("np.int16(3)", -1), "p: period [p647, NA, p" + std::to_string(std::numeric_limits<std::int64_t>::max() - 4) + "] @0,1,2");
  EXPECT_EQ(shift("True", -1), "declined");
  EXPECT_EQ(shift("1.0", 1), "declined");
  EXPECT_EQ(shift("2**70", 1), "declined");
  EXPECT_EQ(shift("'3'", 1), "declined");
  const frame::Series ints = engine_series("qv.Series([1, 2])");
  EXPECT_FALSE(shift_period_series(ints, eval("3"), 1).has_value());
}

}  // namespace qv::py::test
