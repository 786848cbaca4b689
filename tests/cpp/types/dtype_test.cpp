#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "types/dtype.h"
#include "types/dtype_rules.h"
#include "types/scalar.h"
#include "types/types_error.h"

namespace dtype_test {

using namespace qv::types;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
constexpr PeriodFreq kMonthly{PeriodFreqKind::Monthly, 0};

using K = DTypeKind;
const K kNumeric[] = {K::Bool, K::BoolNullable, K::Int64, K::Int64Nullable, K::Float64, K::Float64Nullable};

Scalar list(std::vector<Scalar> items) { return Scalar::object(ObjectValue::list(std::move(items))); }

// The message of the TypesError that `f` throws, or "" when it returns.
template <class F>
std::string error_of(F&& f, TypesError::Kind* kind = nullptr) {
  try {
    f();
  } catch (const TypesError& e) {
    if (kind) *kind = e.kind();
    return e.message();
  }
  return "";
}

}  // namespace

TEST(DType, CommonDtypeOfNumericKinds) {
  // Rows and columns in kNumeric order.
  const K table[6][6] = {
      {K::Bool, K::BoolNullable, K::Int64, K::Int64Nullable, K::Float64, K::Float64Nullable},
      {K::BoolNullable, K::BoolNullable, K::Int64Nullable, K::Int64Nullable, K::Float64Nullable, K::Float64Nullable},
      {K::Int64, K::Int64Nullable, K::Int64, K::Int64Nullable, K::Float64, K::Float64Nullable},
      {K::Int64Nullable, K::Int64Nullable, K::Int64Nullable, K::Int64Nullable, K::Float64Nullable, K::Float64Nullable},
      {K::Float64, K::Float64Nullable, K::Float64, K::Float64Nullable, K::Float64, K::Float64Nullable},
      {K::Float64Nullable, K::Float64Nullable, K::Float64Nullable, K::Float64Nullable, K::Float64Nullable,
       K::Float64Nullable},
  };
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j)
      EXPECT_EQ(common_dtype(kNumeric[i], kNumeric[j]), DType(table[i][j])) << i << "," << j;
}

TEST(DType, CommonDtypeOtherPairs) {
  struct Case {
    DType a, b;
    std::optional<DType> expected;  // none: IncompatibleDtypes
  };
  const Case cases[] = {
      {K::Null, K::Period, DType(K::Period)},
      {K::Interval, K::Null, DType(K::Interval)},
      {K::Null, DType::datetime64("UTC"), DType::datetime64("UTC")},
      {K::Utf8, K::Utf8, DType(K::Utf8)},
      {K::Categorical, K::Categorical, DType(K::Categorical)},
      {DType::datetime64(), DType::datetime64(), DType::datetime64()},
      {DType::datetime64("UTC"), DType::datetime64("UTC"), DType::datetime64("UTC")},
      {DType::datetime64("UTC"), DType::datetime64("Europe/Paris"), std::nullopt},
      {DType::datetime64(), DType::datetime64("UTC"), std::nullopt},
      {K::Utf8, K::Int64, std::nullopt},
      {K::Timedelta64, K::Int64, std::nullopt},
      {K::Period, K::Interval, std::nullopt},
      {K::Sparse, K::Float64, std::nullopt},
      {K::Categorical, K::Utf8, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(dtype_debug(c.a) + " + " + dtype_debug(c.b));
    if (c.expected) {
      EXPECT_EQ(common_dtype(c.a, c.b), *c.expected);
      continue;
    }
    try {
      common_dtype(c.a, c.b);
      ADD_FAILURE() << "no error";
    } catch (const TypesError& e) {
      EXPECT_EQ(e.kind(), TypesError::Kind::IncompatibleDtypes);
      EXPECT_EQ(e.dtype_a(), c.a);  // arguments come back in the order given
      EXPECT_EQ(e.dtype_b(), c.b);
    }
  }
  EXPECT_EQ(error_of([] { common_dtype(K::Utf8, K::Int64); }),
            "dtype coercion from Utf8 to Int64 has no compatible common type");
  EXPECT_EQ(error_of([] { common_dtype(DType::datetime64(), DType::datetime64("UTC")); }),
            "dtype coercion from Datetime64 { tz: None } to Datetime64 { tz: Some(\"UTC\") } has no compatible "
            "common type");
}

TEST(DType, NullableForms) {
  for (K k : {K::Bool, K::Int64, K::Float64}) {
    const DType nullable = dtype_to_nullable(k);
    EXPECT_NE(nullable, DType(k));
    EXPECT_EQ(dtype_to_non_nullable(nullable), DType(k));
    EXPECT_EQ(dtype_to_nullable(nullable), nullable);
  }
  EXPECT_EQ(dtype_to_nullable(DType::datetime64("UTC")), DType::datetime64("UTC"));
  EXPECT_EQ(dtype_to_non_nullable(K::Utf8), DType(K::Utf8));
}

TEST(DType, MissingScalarPerDtype) {
  struct Case {
    DType dtype;
    const char* debug;
  };
  const Case cases[] = {
      {K::Float64, "Null(NaN)"},
      {K::Float64Nullable, "Null(Null)"},
      {K::Timedelta64, "Timedelta64(-9223372036854775808)"},
      {DType::datetime64("UTC"), "Datetime64(-9223372036854775808)"},
      {K::Period, "Period(Period { ordinal: -9223372036854775808, freq: Daily })"},
      {K::Null, "Null(Null)"},
      {K::Bool, "Null(Null)"},
      {K::Int64, "Null(Null)"},
      {K::Utf8, "Null(Null)"},
      {K::Categorical, "Null(Null)"},
      {K::Interval, "Null(Null)"},
      {K::Sparse, "Null(Null)"},
  };
  for (const auto& c : cases) EXPECT_EQ(scalar_debug(dtype_missing_scalar(c.dtype)), c.debug) << dtype_debug(c.dtype);
}

TEST(DType, InferFromScalars) {
  const Scalar td = Scalar::timedelta64(1);
  const Scalar dt = Scalar::datetime64(1);
  const Scalar per = Scalar::period(1, kMonthly);
  const Scalar iv = Scalar::interval(0, 1, IntervalClosed::Right);
  struct Case {
    std::vector<Scalar> values;
    DType expected;
  };
  const Case cases[] = {
      {{}, K::Null},
      {{Scalar::null(), Scalar::null(NullKind::NaT)}, K::Null},
      {{Scalar::int64(1), Scalar::float64(2.5)}, K::Float64},
      {{Scalar::int64(1), Scalar::null(), Scalar::int64(2)}, K::Int64},
      {{Scalar::boolean(true), Scalar::null()}, K::Bool},
      {{Scalar::boolean(true), Scalar::int64(1)}, K::Utf8},
      {{Scalar::float64(1), Scalar::boolean(false)}, K::Utf8},
      {{Scalar::utf8("a"), Scalar::int64(1)}, K::Utf8},
      {{list({}), per}, K::Utf8},
      {{Scalar::utf8("a"), td}, K::Utf8},
      {{Scalar::utf8("a"), Scalar::utf8("b")}, K::Utf8},
      {{td, Scalar::null(), td}, K::Timedelta64},
      {{dt, dt}, DType::datetime64()},
      {{per, per}, K::Period},
      {{iv}, K::Interval},
  };
  for (const auto& c : cases) EXPECT_EQ(infer_scalars_dtype(c.values), c.expected) << dtype_debug(c.expected);

  struct ErrorCase {
    std::vector<Scalar> values;
    const char* message;
  };
  const ErrorCase errors[] = {
      {{Scalar::int64(1), td}, "dtype coercion from Int64 to Timedelta64 has no compatible common type"},
      {{td, Scalar::int64(1)}, "dtype coercion from Timedelta64 to Int64 has no compatible common type"},
      {{Scalar::float64(1), dt},
       "dtype coercion from Float64 to Datetime64 { tz: None } has no compatible common type"},
      {{td, dt}, "dtype coercion from Timedelta64 to Datetime64 { tz: None } has no compatible common type"},
      {{dt, td}, "dtype coercion from Datetime64 { tz: None } to Timedelta64 has no compatible common type"},
      {{per, iv}, "dtype coercion from Period to Interval has no compatible common type"},
      {{per, td}, "dtype coercion from Period to Timedelta64 has no compatible common type"},
      // A text seen first does not hide a later conflict with a duration.
      {{Scalar::utf8("a"), td, per}, "dtype coercion from Timedelta64 to Period has no compatible common type"},
  };
  for (const auto& c : errors) EXPECT_EQ(error_of([&] { infer_scalars_dtype(c.values); }), c.message);
}

TEST(DType, ParseDtypeName) {
  struct Case {
    const char* text;
    DType expected;
  };
  const Case cases[] = {
      {"null", K::Null},
      {"Null", K::Null},
      {"bool", K::Bool},
      {"|b1", K::Bool},
      {"boolean", K::BoolNullable},
      {"BooleanDtype", K::BoolNullable},
      {"  int64 ", K::Int64},
      {"\tint\n", K::Int64},
      {"integer", K::Int64},
      {"i8", K::Int64},
      {"<i8", K::Int64},
      {"Int64", K::Int64Nullable},
      {"Int64Dtype", K::Int64Nullable},
      {"float64", K::Float64},
      {"float", K::Float64},
      {"floating", K::Float64},
      {"f8", K::Float64},
      {"<f8", K::Float64},
      {"Float64", K::Float64Nullable},
      {"Float64Dtype", K::Float64Nullable},
      {"O", K::Utf8},
      {"str", K::Utf8},
      {"string", K::Utf8},
      {"object", K::Utf8},
      {"utf8", K::Utf8},
      {"Utf8", K::Utf8},
      {"|O8", K::Utf8},
      {"category", K::Categorical},
      {"categorical", K::Categorical},
      {"CategoricalDtype", K::Categorical},
      {"timedelta", K::Timedelta64},
      {"Timedelta", K::Timedelta64},
      {"timedelta64", K::Timedelta64},
      {"timedelta64[ns]", K::Timedelta64},
      {"<m8[ns]", K::Timedelta64},
      {"period", K::Period},
      {"Period", K::Period},
      {"period[M]", K::Period},
      {"Period[Q-DEC]", K::Period},
      {"interval", K::Interval},
      {"Interval", K::Interval},
      {"interval[int64, right]", K::Interval},
      {"Interval[float64]", K::Interval},
      {"sparse", K::Sparse},
      {"Sparse", K::Sparse},
      {"sparse[float64, nan]", K::Sparse},
      {"Sparse[int64]", K::Sparse},
      {"datetime", DType::datetime64()},
      {"datetime64[ns]", DType::datetime64()},
      {"<M8[ns]", DType::datetime64()},
      {"<M8", DType::datetime64()},
      {"datetime64[ns, UTC]", DType::datetime64("UTC")},
      {"datetime64[ns, Asia/Tokyo]", DType::datetime64("Asia/Tokyo")},
      {" datetime64[ns,  Europe/Paris ]] ", DType::datetime64("Europe/Paris")},
      {"<M8[ns, +05:30]", DType::datetime64("+05:30")},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_dtype_name(c.text), c.expected) << c.text;

  for (const char* bad : {"Int8", "Datetime64", "INT64", "float32", "", "   ", "int 64", "periods", "M8[ns]"}) {
    TypesError::Kind kind{};
    EXPECT_EQ(error_of([&] { parse_dtype_name(bad); }, &kind), std::string("cannot parse '") + bad + "' as DType");
    EXPECT_EQ(kind, TypesError::Kind::ValueNotParseable);
  }
  // The text is reported as given, untrimmed.
  try {
    parse_dtype_name(" Int8 ");
    ADD_FAILURE() << "no error";
  } catch (const TypesError& e) {
    EXPECT_EQ(e.text(), " Int8 ");
    EXPECT_EQ(e.target(), "DType");
    EXPECT_EQ(e.message(), "cannot parse ' Int8 ' as DType");
  }
}

TEST(DType, InferDtypeName) {
  const Scalar n = Scalar::null();
  struct Case {
    std::vector<Scalar> values;
    bool skip;
    const char* name;
  };
  const Case cases[] = {
      {{}, false, "empty"},
      {{}, true, "empty"},
      {{n, n}, true, "empty"},
      {{n, n}, false, "mixed"},
      {{Scalar::boolean(true)}, false, "boolean"},
      {{Scalar::int64(1), Scalar::int64(2)}, false, "integer"},
      {{Scalar::int64(1), Scalar::float64(2.0)}, false, "floating"},
      {{Scalar::float64(kNaN)}, false, "floating"},
      {{Scalar::boolean(true), Scalar::int64(1)}, false, "mixed"},
      {{Scalar::boolean(true), Scalar::float64(1)}, false, "mixed"},
      {{n, Scalar::utf8("a")}, true, "string"},
      {{n, Scalar::utf8("a")}, false, "mixed"},
      {{Scalar::datetime64(kNaT)}, false, "datetime64"},
      {{Scalar::timedelta64(1)}, false, "timedelta64"},
      {{Scalar::period(1, kMonthly), n}, true, "period"},
      {{Scalar::interval(0, 1, IntervalClosed::Right)}, false, "mixed"},
      {{list({})}, false, "mixed"},
      {{Scalar::utf8("a"), Scalar::int64(1)}, false, "mixed"},
  };
  for (const auto& c : cases) EXPECT_EQ(infer_dtype_name(c.values, c.skip), c.name) << c.name;
}

namespace {

struct CastCase {
  Scalar value;
  DType target;
  const char* result;  // scalar_debug of the result, or the error message
};

void check_casts(const std::vector<CastCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(scalar_debug(c.value) + " -> " + dtype_debug(c.target));
    std::string got;
    try {
      got = scalar_debug(scalar_into_dtype(c.value, c.target));
    } catch (const TypesError& e) {
      got = e.message();
    }
    EXPECT_EQ(got, c.result);
  }
}


}  // namespace

TEST(ScalarCast, UnchangedAndMissing) {
  check_casts({
      {Scalar::boolean(true), K::BoolNullable, "Bool(true)"},
      {Scalar::int64(3), K::Int64Nullable, "Int64(3)"},
      {Scalar::float64(kNaN), K::Float64Nullable, "Float64(NaN)"},
      {Scalar::datetime64(5), DType::datetime64("UTC"), "Datetime64(5)"},
      {Scalar::period(7, kMonthly), K::Period, "Period(Period { ordinal: 7, freq: Monthly })"},
      {Scalar::null(NullKind::NaT), K::Null, "Null(NaT)"},
      {Scalar::null(), K::Float64, "Null(NaN)"},
      {Scalar::null(), K::Float64Nullable, "Null(Null)"},
      {Scalar::null(), DType::datetime64("UTC"), "Datetime64(-9223372036854775808)"},
      {Scalar::null(), K::Timedelta64, "Timedelta64(-9223372036854775808)"},
      {Scalar::null(), K::Utf8, "Utf8(\"None\")"},
      {Scalar::null(NullKind::NaN), K::Utf8, "Utf8(\"nan\")"},
      {Scalar::datetime64(kNaT), K::Utf8, "Utf8(\"NaT\")"},
      {Scalar::float64(kNaN), K::Int64, "Null(Null)"},
      {Scalar::float64(kNaN), K::Period, "Period(Period { ordinal: -9223372036854775808, freq: Daily })"},
      {Scalar::period(kNaT, kMonthly), K::Bool, "Null(Null)"},
      {Scalar::null(), K::Categorical, "Null(Null)"},
      {Scalar::null(), K::Int64, "Null(Null)"},
  });
  // An object cast to text stays the same object.
  const Scalar obj = list({Scalar::int64(1)});
  const Scalar cast = scalar_into_dtype(obj, K::Utf8);
  ASSERT_TRUE(cast.is(ScalarTag::Object));
  EXPECT_TRUE(cast.as_object().same_block(obj.as_object()));
}

TEST(ScalarCast, ToBoolAndInt) {
  check_casts({
      {Scalar::float64(kNaN), K::Bool, "Bool(true)"},
      {Scalar::datetime64(kNaT), K::Bool, "Bool(true)"},
      {Scalar::timedelta64(0), K::Bool, "Bool(false)"},
      {Scalar::int64(-2), K::Bool, "Bool(true)"},
      {Scalar::float64(-0.0), K::Bool, "Bool(false)"},
      {Scalar::utf8("True"), K::Bool, "cannot cast scalar of dtype Utf8 to Bool"},
      {Scalar::int64(1), K::BoolNullable, "Bool(true)"},
      {Scalar::int64(0), K::BoolNullable, "Bool(false)"},
      {Scalar::int64(2), K::BoolNullable, "expected 0/1 for bool cast from int64 but found 2"},
      {Scalar::float64(-0.0), K::BoolNullable, "Bool(false)"},
      {Scalar::float64(1.0), K::BoolNullable, "Bool(true)"},
      {Scalar::float64(0.5), K::BoolNullable, "expected 0.0/1.0 for bool cast from float64 but found 0.5"},
      {Scalar::float64(-kInf), K::BoolNullable, "expected 0.0/1.0 for bool cast from float64 but found -inf"},
      {Scalar::timedelta64(1), K::BoolNullable, "cannot cast scalar of dtype Timedelta64 to BoolNullable"},
      {Scalar::datetime64(kNaT), K::Int64, "Int64(-9223372036854775808)"},
      {Scalar::timedelta64(-3), K::Int64, "Int64(-3)"},
      {Scalar::timedelta64(3), K::Int64Nullable, "cannot cast scalar of dtype Timedelta64 to Int64Nullable"},
      {Scalar::boolean(true), K::Int64, "Int64(1)"},
      {Scalar::float64(2.9), K::Int64, "Int64(2)"},
      {Scalar::float64(-2.7), K::Int64Nullable, "Int64(-2)"},
      {Scalar::float64(-9223372036854775808.0), K::Int64, "Int64(-9223372036854775808)"},
      {Scalar::float64(9223372036854775808.0), K::Int64,
       "cannot cast float 9223372036854776000 to int64 without loss"},
      {Scalar::float64(kInf), K::Int64, "cannot cast float inf to int64 without loss"},
      {Scalar::period(3, kMonthly), K::Int64, "cannot cast scalar of dtype Period to Int64"},
      {Scalar::interval(0, 1, IntervalClosed::Right), K::Int64, "cannot cast scalar of dtype Interval to Int64"},
  });
}

TEST(ScalarCast, TextToNumbers) {
  check_casts({
      {Scalar::utf8("12"), K::Int64, "Int64(12)"},
      {Scalar::utf8("+12"), K::Int64, "Int64(12)"},
      {Scalar::utf8("-9223372036854775808"), K::Int64Nullable, "Int64(-9223372036854775808)"},
      {Scalar::utf8("9223372036854775807"), K::Int64, "Int64(9223372036854775807)"},
      {Scalar::utf8("9223372036854775808"), K::Int64, "cannot cast scalar of dtype Utf8 to Int64"},
      {Scalar::utf8("1e3"), K::Int64, "Int64(1000)"},
      {Scalar::utf8("2.0"), K::Int64, "Int64(2)"},
      {Scalar::utf8("-0.0"), K::Int64, "Int64(0)"},
      {Scalar::utf8("12.5"), K::Int64, "cannot cast scalar of dtype Utf8 to Int64"},
      {Scalar::utf8(" 12"), K::Int64, "cannot cast scalar of dtype Utf8 to Int64"},
      {Scalar::utf8("12 "), K::Int64, "cannot cast scalar of dtype Utf8 to Int64"},
      {Scalar::utf8(""), K::Int64, "cannot cast scalar of dtype Utf8 to Int64"},
      {Scalar::utf8("+-5"), K::Int64, "cannot cast scalar of dtype Utf8 to Int64"},
      {Scalar::utf8("inf"), K::Int64, "cannot cast scalar of dtype Utf8 to Int64"},
      {Scalar::utf8("nan"), K::Int64, "cannot cast scalar of dtype Utf8 to Int64"},
      {Scalar::utf8("0x10"), K::Int64, "cannot cast scalar of dtype Utf8 to Int64"},
      {Scalar::utf8("1.5"), K::Float64, "Float64(1.5)"},
      {Scalar::utf8("-.5"), K::Float64Nullable, "Float64(-0.5)"},
      {Scalar::utf8("1."), K::Float64, "Float64(1.0)"},
      {Scalar::utf8("+1E+2"), K::Float64, "Float64(100.0)"},
      {Scalar::utf8("0.1"), K::Float64, "Float64(0.1)"},
      {Scalar::utf8("-Infinity"), K::Float64, "Float64(-inf)"},
      {Scalar::utf8("iNf"), K::Float64, "Float64(inf)"},
      {Scalar::utf8("NaN"), K::Float64, "Float64(NaN)"},
      {Scalar::utf8("1e400"), K::Float64, "Float64(inf)"},
      {Scalar::utf8("-1e-400"), K::Float64, "Float64(-0.0)"},
      {Scalar::utf8("0e999"), K::Float64, "Float64(0.0)"},
      {Scalar::utf8("."), K::Float64, "cannot cast scalar of dtype Utf8 to Float64"},
      {Scalar::utf8("e5"), K::Float64, "cannot cast scalar of dtype Utf8 to Float64"},
      {Scalar::utf8("1e"), K::Float64, "cannot cast scalar of dtype Utf8 to Float64"},
      {Scalar::utf8("nan(1)"), K::Float64, "cannot cast scalar of dtype Utf8 to Float64"},
      {Scalar::utf8("infinit"), K::Float64, "cannot cast scalar of dtype Utf8 to Float64"},
      {Scalar::utf8("1_0"), K::Float64, "cannot cast scalar of dtype Utf8 to Float64"},
      {Scalar::utf8(" 1"), K::Float64, "cannot cast scalar of dtype Utf8 to Float64"},
      {Scalar::boolean(true), K::Float64, "Float64(1.0)"},
      {Scalar::int64(-3), K::Float64Nullable, "Float64(-3.0)"},
      {Scalar::timedelta64(1), K::Float64, "cannot cast scalar of dtype Timedelta64 to Float64"},
      {Scalar::datetime64(1), K::Float64Nullable, "cannot cast scalar of dtype Datetime64 { tz: None } to Float64Nullable"},
  });
}

TEST(ScalarCast, ToTemporalAndOtherKinds) {
  check_casts({
      {Scalar::boolean(true), K::Timedelta64, "Timedelta64(1)"},
      {Scalar::int64(-5), K::Timedelta64, "Timedelta64(-5)"},
      {Scalar::float64(-2.9), K::Timedelta64, "Timedelta64(-2)"},
      {Scalar::float64(1e19), K::Timedelta64, "Timedelta64(-9223372036854775808)"},
      {Scalar::float64(-kInf), DType::datetime64(), "Datetime64(-9223372036854775808)"},
      {Scalar::int64(86400), DType::datetime64("UTC"), "Datetime64(86400)"},
      {Scalar::datetime64(1), K::Timedelta64, "cannot cast scalar of dtype Datetime64 { tz: None } to Timedelta64"},
      {Scalar::timedelta64(1), DType::datetime64("UTC"),
       "cannot cast scalar of dtype Timedelta64 to Datetime64 { tz: Some(\"UTC\") }"},
      {Scalar::period(1, kMonthly), K::Timedelta64, "cannot cast scalar of dtype Period to Timedelta64"},
      {Scalar::int64(19000), K::Period, "Period(Period { ordinal: 19000, freq: Daily })"},
      {Scalar::float64(1), K::Period, "cannot cast scalar of dtype Float64 to Period"},
      {Scalar::int64(1), K::Interval, "cannot cast scalar of dtype Int64 to Interval"},
      {Scalar::int64(5), K::Categorical, "cannot cast scalar of dtype Int64 to Categorical"},
      {Scalar::utf8("a"), K::Sparse, "cannot cast scalar of dtype Utf8 to Sparse"},
      {Scalar::int64(5), K::Null, "Null(Null)"},
      {list({}), K::Int64, "cannot cast scalar of dtype Utf8 to Int64"},
      {Scalar::int64(-7), K::Utf8, "Utf8(\"-7\")"},
      {Scalar::float64(1e16), K::Utf8, "Utf8(\"1e+16\")"},
      {Scalar::boolean(false), K::Utf8, "Utf8(\"False\")"},
  });
}

// These go through the duration, date-time, period and interval text readers.
TEST(ScalarCast, TextToTemporalKinds) {
  check_casts({
      {Scalar::utf8("1 days"), K::Timedelta64, "Timedelta64(86400000000000)"},
      {Scalar::utf8("not a duration"), K::Timedelta64, "cannot cast scalar of dtype Utf8 to Timedelta64"},
      {Scalar::utf8("1970-01-02"), DType::datetime64("UTC"), "Datetime64(86400000000000)"},
      {Scalar::utf8("1970-01-01 00:00:01"), DType::datetime64(), "Datetime64(1000000000)"},
      {Scalar::utf8("2024-01-05 10:xx"), DType::datetime64(),
       "cannot cast scalar of dtype Utf8 to Datetime64 { tz: None }"},
      {Scalar::utf8("2024-03"), K::Period, "Period(Period { ordinal: 650, freq: Monthly })"},
      {Scalar::utf8("2024-13"), K::Period, "cannot cast scalar of dtype Utf8 to Period"},
      {Scalar::utf8("(0, 1]"), K::Interval,
       "Interval(Interval { left: 0.0, right: 1.0, closed: Right, subtype: Float64 })"},
      {Scalar::utf8("(0; 1]"), K::Interval, "cannot cast scalar of dtype Utf8 to Interval"},
  });
}

TEST(ScalarCast, RvalueFormMovesTheValue) {
  Scalar text = Scalar::utf8(std::string(64, '7'));
  const Scalar same = scalar_into_dtype(std::move(text), K::Utf8);
  EXPECT_EQ(same.as_utf8(), std::string(64, '7'));
  EXPECT_EQ(scalar_debug(scalar_into_dtype(Scalar::utf8("42"), K::Int64)), "Int64(42)");
}

TEST(TypesError, EveryMessage) {
  struct Case {
    TypesError error;
    TypesError::Kind kind;
    const char* message;
    const char* debug;
  };
  const Case cases[] = {
      {TypesError::incompatible_dtypes(K::Utf8, K::Int64), TypesError::Kind::IncompatibleDtypes,
       "dtype coercion from Utf8 to Int64 has no compatible common type",
       "IncompatibleDtypes { left: Utf8, right: Int64 }"},
      {TypesError::invalid_cast(K::Utf8, K::Int64), TypesError::Kind::InvalidCast,
       "cannot cast scalar of dtype Utf8 to Int64", "InvalidCast { from: Utf8, to: Int64 }"},
      {TypesError::lossy_float_to_int(1e20), TypesError::Kind::LossyFloatToInt,
       "cannot cast float 100000000000000000000 to int64 without loss", "LossyFloatToInt { value: 1e20 }"},
      {TypesError::invalid_bool_int(-4), TypesError::Kind::InvalidBoolInt,
       "expected 0/1 for bool cast from int64 but found -4", "InvalidBoolInt { value: -4 }"},
      {TypesError::invalid_bool_float(kNaN), TypesError::Kind::InvalidBoolFloat,
       "expected 0.0/1.0 for bool cast from float64 but found NaN", "InvalidBoolFloat { value: NaN }"},
      {TypesError::non_numeric_value("x", DType::datetime64("UTC")), TypesError::Kind::NonNumericValue,
       "value x has non-numeric dtype Datetime64 { tz: Some(\"UTC\") }",
       "NonNumericValue { value: \"x\", dtype: Datetime64 { tz: Some(\"UTC\") } }"},
      {TypesError::value_is_missing(NullKind::NaT), TypesError::Kind::ValueIsMissing, "value is missing (NaT)",
       "ValueIsMissing { kind: NaT }"},
      {TypesError::invalid_sparse_value_dtype(K::Categorical), TypesError::Kind::InvalidSparseValueDType,
       "sparse value dtype cannot be Categorical", "InvalidSparseValueDType { dtype: Categorical }"},
      {TypesError::invalid_interval_step(-0.5), TypesError::Kind::InvalidIntervalStep,
       "interval_range step must be finite, positive, and not NaN (got -0.5)", "InvalidIntervalStep { step: -0.5 }"},
      {TypesError::interval_step_does_not_divide(2, 5), TypesError::Kind::IntervalStepDoesNotDivide,
       "interval_range step 2 does not evenly divide range end-start=5",
       "IntervalStepDoesNotDivide { step: 2.0, span: 5.0 }"},
      {TypesError::interval_range_parameter_count(), TypesError::Kind::IntervalRangeParameterCount,
       "interval_range requires exactly 3 of (start, end, periods, freq) to be specified",
       "IntervalRangeParameterCount"},
      {TypesError::value_not_parseable("Int8", "DType"), TypesError::Kind::ValueNotParseable,
       "cannot parse 'Int8' as DType", "ValueNotParseable { value: \"Int8\", target: \"DType\" }"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.debug(), c.debug);
    EXPECT_EQ(c.error.category(), qv::ErrorCategory::TypeError);
  }
}

// The non-throwing text probe answers as the Int64 cast does, refusals included.
TEST(DtypeCast, TextIntoInt64AgreesWithTheCast) {
  for (const char* text : {"0", "-0", "+7", "0.0", "1e3", "2.5", "x", "", " 1", "9223372036854775807",
                           "9223372036854775808", "-9223372036854775808", "1e19", "nan", "inf", ".0"}) {
    std::optional<std::int64_t> want;
    try {
      const Scalar v = scalar_into_dtype(Scalar::utf8(text), DType(K::Int64));
      if (v.is(ScalarTag::Int64)) want = v.as_int64();
    } catch (const TypesError&) {
    }
    EXPECT_EQ(text_into_int64(text), want) << '"' << text << '"';
  }
}

}  // namespace dtype_test

