// Python values to engine scalars and back, the value predicates and the element steps.
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "python/convert/host_object_py.h"
#include "python/module/objects.h"
#include "python/convert/to_python.h"
#include "python/convert/to_scalar.h"
#include "python_test_support.h"
#include "types/scalar.h"

namespace qv::py::test {

using types::NullKind;
using types::Scalar;

namespace {

std::string conv(const std::string& expr) { return types::scalar_debug(py_to_engine_scalar(eval(expr))); }

struct Case {
  const char* expr;
  const char* want;
};

}  // namespace

TEST(PyToScalar, EveryKindInTestOrder) {
  const Case cases[] = {
      {"True", "Bool(true)"},
      {"np.bool_(False)", "Bool(false)"},
      {"1", "Int64(1)"},
      {"-2**63", "Int64(-9223372036854775808)"},
      {"2**63", "Float64(9.223372036854776e18)"},
      {"float('nan')", "Null(NaN)"},
      {"np.float64('nan')", "Null(NaN)"},
      {"-0.0", "Float64(-0.0)"},
      {"None", "Null(Null)"},
      {"qv.NA", "Null(Null)"},
      {"qv.NaT", "Null(NaT)"},
      {"np.datetime64('NaT')", "Null(NaT)"},
      {"np.timedelta64('NaT')", "Null(NaT)"},
      {"'ab'", "Utf8(\"ab\")"},
      {"datetime.datetime(2020, 1, 1)", "Datetime64(1577836800000000000)"},
      {"datetime.datetime(2020, 1, 1, tzinfo=datetime.timezone(datetime.timedelta(hours=1)))",
       "Datetime64(1577833200000000000)"},
      {"datetime.timedelta(days=1)", "Timedelta64(86400000000000)"},
      {"datetime.timedelta(microseconds=-1)", "Timedelta64(-1000)"},
      {"decimal.Decimal('1.5')", "Float64(1.5)"},
      {"np.int32(7)", "Int64(7)"},
      {"np.uint64(2**64 - 1)", "Float64(1.8446744073709552e19)"},
      {"np.float32(0.5)", "Float64(0.5)"},
      {"np.str_('x')", "Utf8(\"x\")"},
      {"np.datetime64('2020-01-01')", "Datetime64(1577836800000000000)"},
      {"np.timedelta64(5, 's')", "Timedelta64(5000000000)"},
      // Foreign classes named Timestamp / Timedelta carrying nanoseconds in `value`.
      {"type('Timestamp', (), {'value': 5})()", "Datetime64(5)"},
      {"type('Timedelta', (), {'value': 7})()", "Timedelta64(7)"},
      // A str subclass, and an object unwrapped through item().
      {"type('S', (str,), {})('q')", "Utf8(\"q\")"},
      {"type('Boxed', (), {'item': lambda self: 3})()", "Int64(3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    EXPECT_EQ(conv(c.expr), c.want);
  }
}

// numpy scalars of every kind convert, and what comes back converts to the same scalar.
TEST(PyToScalar, NumpyScalarKindsRoundTrip) {
  const Case cases[] = {
      {"np.int8(-3)", "Int64(-3)"},
      {"np.int16(300)", "Int64(300)"},
      {"np.int32(-70000)", "Int64(-70000)"},
      {"np.int64(-2**63)", "Int64(-9223372036854775808)"},
      {"np.uint8(255)", "Int64(255)"},
      {"np.uint16(65535)", "Int64(65535)"},
      {"np.uint32(2**32 - 1)", "Int64(4294967295)"},
      {"np.uint64(5)", "Int64(5)"},
      {"np.uint64(2**63)", "Float64(9.223372036854776e18)"},
      {"np.float16(0.5)", "Float64(0.5)"},
      {"np.float32(0.1)", "Float64(0.10000000149011612)"},
      {"np.float32('-inf')", "Float64(-inf)"},
      {"np.float32('nan')", "Null(NaN)"},
      {"np.float64(-0.0)", "Float64(-0.0)"},
      {"np.longdouble(2.5)", "Float64(2.5)"},
      {"np.bool_(True)", "Bool(true)"},
      {"np.str_('\u00e9')", "Utf8(\"\u00e9\")"},
      {"np.datetime64('2020-01-01T00:00:00.123456789')", "Datetime64(1577836800123456789)"},
      {"np.datetime64('1969-12-31', 'D')", "Datetime64(-86400000000000)"},
      {"np.datetime64('NaT', 'ns')", "Null(NaT)"},
      {"np.timedelta64(-1, 'ns')", "Timedelta64(-1)"},
      {"np.timedelta64(2, 'D')", "Timedelta64(172800000000000)"},
      {"np.timedelta64('NaT', 's')", "Null(NaT)"},
      // Zero-dimensional arrays: __index__, then __float__, then item().
      {"np.array(7)", "Int64(7)"},
      {"np.array(2.5)", "Float64(2.5)"},
      {"np.array('x')", "Utf8(\"x\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    const Scalar s = py_to_engine_scalar(eval(c.expr));
    EXPECT_EQ(types::scalar_debug(s), c.want);
    EXPECT_EQ(types::scalar_debug(py_to_engine_scalar(engine_scalar_to_py(s))), c.want);
  }
  // Plain numbers come back as the equal built-in value.
  const std::pair<const char*, const char*> back[] = {
      {"np.int8(-3)", "-3"}, {"np.uint32(7)", "7"}, {"np.float32(0.5)", "0.5"},
      {"np.bool_(False)", "False"}, {"np.str_('s')", "'s'"},
  };
  for (const auto& [expr, want] : back) {
    SCOPED_TRACE(expr);
    nb::object out = engine_scalar_to_py(py_to_engine_scalar(eval(expr)));
    nb::object w = eval(want);
    EXPECT_TRUE(out.type().is(w.type()));
    EXPECT_TRUE(out.equal(w));
  }
}

// Python values outside the exact built-in types: subclasses and the generic protocols.
TEST(PyToScalar, SubclassesAndProtocols) {
  const Case cases[] = {
      {"type('I', (int,), {})(5)", "Int64(5)"},
      {"type('F', (float,), {})(float('nan'))", "Null(NaN)"},
      {"__import__('fractions').Fraction(1, 4)", "Float64(0.25)"},
      {"type('D', (datetime.datetime,), {})(2020, 1, 1)", "Datetime64(1577836800000000000)"},
      {"type('T', (datetime.timedelta,), {})(seconds=2)", "Timedelta64(2000000000)"},
      // A failing __index__ is dropped and __float__ is asked next.
      {"type('P', (), {'__index__': lambda s: 1 / 0, '__float__': lambda s: 2.5})()", "Float64(2.5)"},
      // item() results go through every step again, errors of the unwrapped value included.
      {"type('B', (), {'item': lambda s: datetime.timedelta(1)})()", "Timedelta64(86400000000000)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    EXPECT_EQ(conv(c.expr), c.want);
    EXPECT_FALSE(PyErr_Occurred());
  }
  const Case errors[] = {
      // A foreign Timestamp whose value is no integer is refused like any other object.
      {"type('Timestamp', (), {'value': 'x'})()", "TypeError: Cannot convert Timestamp to Scalar"},
      // A str subclass that cannot be encoded is dropped at its step, not reported.
      {"type('S', (str,), {})('\\ud800')", "TypeError: Cannot convert S to Scalar"},
      {"type('B', (), {'item': lambda s: datetime.datetime(2300, 1, 1)})()",
       "OutOfBoundsDatetime: Out of bounds nanosecond timestamp: 2300-01-01 00:00:00"},
      {"type('B', (), {'item': lambda s: 1 / 0})()", "TypeError: Cannot convert B to Scalar"},
      // numpy scalars in a coarse unit past the nanosecond range: refused as the array path does.
      {"np.datetime64('2300-01-01')", "OutOfBoundsDatetime: Out of bounds nanosecond timestamp: 2300-01-01 00:00:00"},
      {"np.datetime64(-300, 'Y')", "OutOfBoundsDatetime: Out of bounds nanosecond timestamp: 1670-01-01 00:00:00"},
      {"np.timedelta64(200000, 'D')",
       "OutOfBoundsTimedelta: Cannot cast 200000 days, 0:00:00 to unit='ns' without overflow."},
  };
  for (const Case& c : errors) {
    SCOPED_TRACE(c.expr);
    nb::object v = eval(c.expr);
    EXPECT_EQ(error_of([&] { py_to_engine_scalar(v); }), c.want);
    EXPECT_FALSE(PyErr_Occurred());
  }
}

// When the type's name itself cannot be read, that error is what the caller sees.
TEST(PyToScalar, UnreadableTypeName) {
  nb::object v = eval("type('M', (type,), {'__name__': property(lambda s: 1 / 0)})('X', (), {})()");
  EXPECT_EQ(error_of([&] { py_to_engine_scalar(v); }), "ZeroDivisionError: division by zero");
  EXPECT_EQ(error_of([&] { py_scalar_is_missing(v); }), "ZeroDivisionError: division by zero");
  EXPECT_FALSE(PyErr_Occurred());
}

TEST(PyToScalar, ModuleScalarObjects) {
  PyTimestamp ts;
  ts.value = 42;
  EXPECT_EQ(types::scalar_debug(py_to_engine_scalar(new_object(std::move(ts)))), "Datetime64(42)");
  PyTimedelta td;
  td.value = -3;
  EXPECT_EQ(types::scalar_debug(py_to_engine_scalar(new_object(std::move(td)))), "Timedelta64(-3)");

  struct IvCase {
    double left, right;
    const char* closed;
    bool integer_ends;
    const char* want;
  };
  const IvCase ivs[] = {
      {0, 5, "right", true, "Interval(Interval { left: 0.0, right: 5.0, closed: Right, subtype: Int64 })"},
      {0, 5.5, "right", true, "Interval(Interval { left: 0.0, right: 5.5, closed: Right, subtype: Float64 })"},
      {0, 5, "both", false, "Interval(Interval { left: 0.0, right: 5.0, closed: Both, subtype: Float64 })"},
      {0, INFINITY, "left", true, "Interval(Interval { left: 0.0, right: inf, closed: Left, subtype: Float64 })"},
      {1, 2, "bogus", false, "Interval(Interval { left: 1.0, right: 2.0, closed: Right, subtype: Float64 })"},
  };
  for (const IvCase& c : ivs) {
    PyInterval iv;
    iv.left = c.left;
    iv.right = c.right;
    iv.closed = c.closed;
    iv.integer_ends = c.integer_ends;
    EXPECT_EQ(types::scalar_debug(py_to_engine_scalar(new_object(std::move(iv)))), c.want);
  }
}

TEST(PyToScalar, Errors) {
  const Case cases[] = {
      {"2**1100", "TypeError: Cannot convert int to Scalar"},
      {"datetime.date(2020, 1, 1)", "TypeError: Cannot convert date to Scalar"},
      {"datetime.time(1, 2)", "TypeError: Cannot convert time to Scalar"},
      {"b'x'", "TypeError: Cannot convert bytes to Scalar"},
      {"1j", "TypeError: Cannot convert complex to Scalar"},
      {"(1, 2)", "TypeError: Cannot convert tuple to Scalar"},
      {"np.array([1, 2])", "TypeError: Cannot convert ndarray to Scalar"},
      {"np.bytes_(b'x')", "TypeError: Cannot convert bytes to Scalar"},
      // item() answering itself is refused after a bounded number of rounds.
      {"type('Loop', (), {'item': lambda self: self})()", "TypeError: Cannot convert Loop to Scalar"},
      {"datetime.datetime(2300, 1, 1)",
       "OutOfBoundsDatetime: Out of bounds nanosecond timestamp: 2300-01-01 00:00:00"},
      {"datetime.datetime(1600, 5, 6, 7, 8, 9)",
       "OutOfBoundsDatetime: Out of bounds nanosecond timestamp: 1600-05-06 07:08:09"},
      {"datetime.datetime.min", "OutOfBoundsDatetime: Out of bounds nanosecond timestamp: 1-01-01 00:00:00"},
      {"datetime.timedelta(days=200000)",
       "OutOfBoundsTimedelta: Cannot cast 200000 days, 0:00:00 to unit='ns' without overflow."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    nb::object v = eval(c.expr);
    EXPECT_EQ(error_of([&] { py_to_engine_scalar(v); }), c.want);
    EXPECT_FALSE(PyErr_Occurred());
  }
  // An unpaired surrogate cannot be encoded: the encoding error is returned.
  nb::object s = eval("'\\ud800'");
  EXPECT_EQ(error_of([&] { py_to_engine_scalar(s); }).rfind("UnicodeEncodeError", 0), 0u);
  // utcoffset() errors are returned as they are.
  nb::object bad = eval(
      "datetime.datetime(2020, 1, 1, tzinfo=type('Z', (datetime.tzinfo,), "
      "{'utcoffset': lambda self, dt: 1 / 0})())");
  EXPECT_EQ(error_of([&] { py_to_engine_scalar(bad); }), "ZeroDivisionError: division by zero");
}

// Engine scalars of every kind survive the trip to Python and back unchanged.
TEST(PyToScalar, EngineRoundTrip) {
  const double neg_nan = std::bit_cast<double>(std::uint64_t{0xFFF8000000000001ULL});
  std::vector<Scalar> values = {
      Scalar::null(NullKind::Null),
      Scalar::null(NullKind::NaN),
      Scalar::null(NullKind::NaT),
      Scalar::boolean(true),
      Scalar::int64(-5),
      Scalar::int64(INT64_MAX),
      Scalar::float64(-0.0),
      Scalar::float64(1e300),
      Scalar::utf8("h\xc3\xa9llo"),
      Scalar::timedelta64(123),
      Scalar::datetime64(-1),
      Scalar::period(600, types::PeriodFreq{types::PeriodFreqKind::Monthly, 0}),
      Scalar::interval(0, 1, types::IntervalClosed::Neither, types::IntervalSubtype::Int64),
      Scalar::interval(0.5, 1, types::IntervalClosed::Left, types::IntervalSubtype::Float64),
      Scalar::object(types::ObjectValue::bytes("ab")),
      Scalar::object(types::ObjectValue::list(
          {Scalar::int64(1), Scalar::object(types::ObjectValue::list({Scalar::utf8("x")}))})),
  };
  for (const Scalar& v : values) {
    SCOPED_TRACE(types::scalar_debug(v));
    EXPECT_EQ(types::scalar_debug(py_to_cell_value(engine_scalar_to_py(v))), types::scalar_debug(v));
  }
  // A float keeps its NaN bits on the way out.
  nb::object x = engine_scalar_to_py(Scalar::float64(neg_nan));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(PyFloat_AsDouble(x.ptr())), 0xFFF8000000000001ULL);
}

// Python values of every built-in kind come back equal after the trip through the engine.
TEST(PyToScalar, PythonRoundTrip) {
  const char* exprs[] = {"True", "False", "0", "-7", "2**62", "2.5", "-0.0", "'text'", "None", "''"};
  for (const char* e : exprs) {
    SCOPED_TRACE(e);
    nb::object v = eval(e);
    nb::object back = engine_scalar_to_py(py_to_engine_scalar(v));
    EXPECT_TRUE(back.type().is(v.type()));
    EXPECT_TRUE(back.equal(v));
  }
  // Datetimes and durations come back as the module's scalars holding the same instant.
  for (const char* e : {"datetime.datetime(2021, 3, 4, 5, 6, 7, 8)", "datetime.timedelta(days=-2, seconds=5)"}) {
    SCOPED_TRACE(e);
    const Scalar s = py_to_engine_scalar(eval(e));
    EXPECT_EQ(types::scalar_debug(py_to_engine_scalar(engine_scalar_to_py(s))), types::scalar_debug(s));
  }
  nb::object nat = eval("qv.NaT");
  EXPECT_TRUE(engine_scalar_to_py(Scalar::datetime64(types::kNaT)).is(nat));
  EXPECT_TRUE(engine_scalar_to_py(Scalar::timedelta64(types::kNaT)).is(nat));
  EXPECT_TRUE(engine_scalar_to_py(Scalar::period(types::kNaT, types::kDailyFreq)).is(nat));
  EXPECT_TRUE(engine_scalar_to_py(Scalar::null(NullKind::NaT)).is(nat));
}

TEST(CellValues, ListsBytesAndKeptObjects) {
  EXPECT_EQ(types::scalar_debug(py_to_cell_value(eval("[1, [2.5, None]]"))).rfind("Object(", 0), 0u);
  const Scalar tup = py_to_cell_value(eval("(1, 2)"));
  ASSERT_TRUE(tup.is(types::ScalarTag::Object));
  EXPECT_TRUE(py_object_of(tup.as_object()).is_valid());
  nb::object user = eval("type('U', (), {})()");
  EXPECT_TRUE(engine_scalar_to_py(py_to_cell_value(user)).is(user));
  // A value the scalar conversion refuses with an error is kept whole.
  nb::object far = eval("datetime.datetime(2300, 1, 1)");
  EXPECT_TRUE(engine_scalar_to_py(py_to_cell_value(far)).is(far));

  nb::object cyclic = eval("(lambda l: (l.append(l), l)[1])([1])");
  EXPECT_EQ(error_of([&] { py_to_cell_value(cyclic); }), "ValueError: cyclic list cells are not supported");
  nb::object deep = eval("(lambda f: f(f, 130))(lambda f, n: [] if n == 0 else [f(f, n - 1)])");
  EXPECT_EQ(error_of([&] { py_to_cell_value(deep); }), "ValueError: list cell nesting exceeds 128 levels");
  nb::object ok = eval("(lambda f: f(f, 120))(lambda f, n: [] if n == 0 else [f(f, n - 1)])");
  EXPECT_NO_THROW(py_to_cell_value(ok));
  // The same list twice side by side is no cycle.
  EXPECT_NO_THROW(py_to_cell_value(eval("(lambda l: [l, l])([1])")));
}

TEST(ValuePredicates, MissingScalars) {
  const std::pair<const char*, bool> cases[] = {
      {"None", true},
      {"qv.NA", true},
      {"qv.NaT", true},
      {"float('nan')", true},
      {"np.float32('nan')", true},
      {"np.datetime64('NaT')", true},
      {"np.timedelta64('NaT')", true},
      {"decimal.Decimal('nan')", true},
      {"0", false},
      {"'nan'", false},
      {"b''", false},
      {"decimal.Decimal(1)", false},
      {"np.datetime64('2020-01-01')", false},
      {"object()", false},
      {"2**2000", false},
  };
  for (const auto& [expr, want] : cases) {
    SCOPED_TRACE(expr);
    EXPECT_EQ(py_scalar_is_missing(eval(expr)), want);
    EXPECT_FALSE(PyErr_Occurred());
  }
  PyTimestamp nat_ts;
  nat_ts.value = types::kNaT;
  EXPECT_TRUE(py_scalar_is_missing(new_object(std::move(nat_ts))));
  PyTimedelta td;
  td.value = 1;
  EXPECT_FALSE(py_scalar_is_missing(new_object(std::move(td))));
}

TEST(ValuePredicates, ListsOfSeriesAndOneDimensional) {
  EXPECT_FALSE(is_list_of_series(eval("[]")));
  EXPECT_FALSE(is_list_of_series(eval("[1]")));
  EXPECT_FALSE(is_list_of_series(eval("(1,)")));
  const std::pair<const char*, bool> dims[] = {
      {"np.zeros(3)", true}, {"np.zeros((3, 2))", false}, {"'abc'", false},
      {"[1, 2]", false},     {"type('N', (), {'ndim': 1.0})()", false},
  };
  for (const auto& [expr, want] : dims) {
    SCOPED_TRACE(expr);
    EXPECT_EQ(is_one_dimensional(eval(expr)), want);
    EXPECT_FALSE(PyErr_Occurred());
  }
}

TEST(ValuePredicates, NormalizeMissingScalars) {
  auto dbg = [](const std::vector<Scalar>& v) {
    std::string out;
    for (const Scalar& s : v) out += types::scalar_debug(s) + " ";
    return out;
  };
  const Scalar nan = Scalar::null(NullKind::NaN), null = Scalar::null(NullKind::Null);
  struct NCase {
    std::vector<Scalar> in;
    const char* want;
  };
  const NCase cases[] = {
      {{nan, null}, "Float64(NaN) Float64(NaN) "},
      {{null, Scalar::null(NullKind::NaT)}, "Null(Null) Null(NaT) "},
      {{Scalar::int64(1), null}, "Float64(1.0) Null(NaN) "},
      {{Scalar::int64(1), Scalar::datetime64(types::kNaT)}, "Float64(1.0) Null(NaN) "},
      {{Scalar::int64(1), Scalar::boolean(true), null}, "Int64(1) Bool(true) Null(Null) "},
      {{Scalar::int64(1), Scalar::int64(2)}, "Int64(1) Int64(2) "},
      {{}, ""},
      {{Scalar::int64((1LL << 53) + 1), null}, "Float64(9007199254740992.0) Null(NaN) "},
  };
  for (const NCase& c : cases) EXPECT_EQ(dbg(normalize_missing_scalars(c.in)), c.want);
  // The canonical NaN bit pattern.
  auto out = normalize_missing_scalars({nan});
  EXPECT_EQ(std::bit_cast<std::uint64_t>(out[0].as_f64()), 0x7FF8000000000000ULL);
}

TEST(ElementSteps, WeightsAndObjectDates) {
  auto w = py_weights(eval("[None, 'a', True, 2, 0.5, float('nan'), datetime.datetime(2020, 1, 1)]"));
  ASSERT_EQ(w.size(), 7u);
  EXPECT_FALSE(w[0]);
  EXPECT_FALSE(w[1]);
  EXPECT_EQ(w[2], 1.0);
  EXPECT_EQ(w[3], 2.0);
  EXPECT_EQ(w[4], 0.5);
  EXPECT_FALSE(w[5]);
  EXPECT_FALSE(w[6]);
  EXPECT_EQ(error_of([] { py_weights(eval("[1, b'x']")); }), "TypeError: Cannot convert bytes to Scalar");
  EXPECT_EQ(error_of([] { py_weights(eval("5")); }), "TypeError: 'int' object is not iterable");

  nb::object aware = eval("datetime.datetime(2020, 1, 1, tzinfo=datetime.timezone.utc)");
  std::vector<Scalar> in = {
      py_object_scalar(eval("datetime.date(2020, 1, 1)")),
      py_object_scalar(eval("datetime.datetime(2020, 1, 1, 6)")),
      py_object_scalar(aware),
      Scalar::int64(3),
  };
  auto out = object_dates_to_datetimes(in);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(types::scalar_debug(out[0]), "Datetime64(1577836800000000000)");
  EXPECT_EQ(types::scalar_debug(out[1]), "Datetime64(1577858400000000000)");
  ASSERT_TRUE(out[2].is(types::ScalarTag::Object));
  EXPECT_TRUE(out[2].as_object().same_block(in[2].as_object()));
  EXPECT_EQ(types::scalar_debug(out[3]), "Int64(3)");
}

}  // namespace qv::py::test

namespace qv::py::test {

TEST(PyTimedeltaToNs, FitsNearBothLimits) {
  // The whole seconds alone overflow near the negative limit; the total does not.
  EXPECT_EQ(py_timedelta_to_ns(eval("datetime.timedelta(microseconds=-9223372036854775)")),
            -9223372036854775000LL);
  EXPECT_EQ(py_timedelta_to_ns(eval("datetime.timedelta(microseconds=9223372036854775)")),
            9223372036854775000LL);
  EXPECT_NE(error_of([] { py_timedelta_to_ns(eval("datetime.timedelta(days=200000)")); }), "");
}

}  // namespace qv::py::test
