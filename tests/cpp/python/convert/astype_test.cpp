#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "columnar/storage/column_build.h"
#include "python/convert/astype.h"
#include "python/args/dtype_args.h"
#include "python/convert/host_object_py.h"
#include "python_test_support.h"
#include "types/dtype.h"
#include "types/scalar_parse.h"

namespace qv::py::test {

namespace {

using columnar::Column;
using types::DType;
using types::DTypeKind;
using types::Scalar;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

Column floats(std::vector<double> v) { return columnar::column_from_f64_vec(std::move(v)); }
Column objects(std::vector<Scalar> v) { return columnar::column_object_from_scalars(std::move(v)); }
Column texts(std::vector<Scalar> v) { return columnar::column_with_utf8_flag(objects(std::move(v))); }

// What checked_integer_astype gives: "" when it does not take the column, "Error: text" when
// it raises, else the debug texts of the result's values and its dtype.
std::string astype_outcome(const Column& column, const char* dtype_expr) {
  nb::object dtype = eval(dtype_expr);
  std::optional<Column> out;
  const std::string err = error_of([&] { out = checked_integer_astype(column, dtype); });
  if (!err.empty()) return err;
  if (!out) return "";
  std::string s = types::dtype_debug(out->dtype()) + ":";
  for (const Scalar& v : columnar::column_values(*out)) s += " " + types::scalar_debug(v);
  return s;
}

}  // namespace

TEST(CheckedIntegerAstype, FloatColumns) {
  struct Case {
    Column column;
    const char* dtype;
    std::string want;
  };
  const Case cases[] = {
      {floats({1.0, 2.0}), "'int8'", ""},
      {floats({1.0, kNaN}), "'int8'", "IntCastingNaNError: Cannot convert non-finite values (NA or inf) to integer"},
      {floats({1.0, kInf}), "'int64'", "IntCastingNaNError: Cannot convert non-finite values (NA or inf) to integer"},
      {floats({1.0, kNaN}), "np.int64", "IntCastingNaNError: Cannot convert non-finite values (NA or inf) to integer"},
      {floats({-1.0}), "'uint8'", "ValueError: Cannot losslessly cast from float64 to uint8"},
      {floats({-1.0}), "'int8'", ""},
      {floats({1.5, 2.0}), "'Int8'", "TypeError: cannot safely cast non-equivalent object to int8"},
      {floats({2.0, 1.5}), "'Int8'", "TypeError: cannot safely cast non-equivalent float64 to int8"},
      {floats({300.0}), "'Int8'", "TypeError: cannot safely cast non-equivalent float64 to int8"},
      {floats({kNaN, 1.5}), "'Int64'", "TypeError: cannot safely cast non-equivalent object to Int64"},
      {floats({1e19}), "'Int64'", "TypeError: cannot safely cast non-equivalent float64 to Int64"},
      {floats({kNaN, kInf}), "'Int16'", "OverflowError: cannot convert float infinity to integer"},
      // Negative infinity is no whole number: the source is named "object".
      {floats({-kInf, 1.0}), "'Int16'", "TypeError: cannot safely cast non-equivalent object to int16"},
      {floats({kNaN, kNaN}), "'Int8'", ""},
      {floats({}), "'Int8'", ""},
      {floats({1.0, kNaN}), "'UInt8'", ""},
      // float32 and non-integer targets are not this conversion's business.
      {floats({kNaN}), "'float32'", ""},
      {floats({kNaN}), "'float64'", ""},
      {floats({kNaN}), "'no such dtype'", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(astype_outcome(c.column, c.dtype), c.want) << c.dtype;
  EXPECT_FALSE(PyErr_Occurred());
}

TEST(CheckedIntegerAstype, MaskedAndIntegerSources) {
  const Column masked = columnar::column_new(DTypeKind::Int64Nullable, {Scalar::int64(1), Scalar::null()});
  EXPECT_EQ(astype_outcome(masked, "'int64'"), "ValueError: cannot convert NA to integer");
  EXPECT_EQ(astype_outcome(masked, "'int8'"), "ValueError: cannot convert NA to integer");
  EXPECT_EQ(astype_outcome(masked, "'Int64'"), "");
  const Column full = columnar::column_new(DTypeKind::Float64Nullable, {Scalar::float64(1.0)});
  EXPECT_EQ(astype_outcome(full, "'int64'"), "");
  EXPECT_EQ(astype_outcome(columnar::column_from_i64_vec({300}), "'int8'"), "");
  const Column cat = columnar::column_from_codes_and_categories(
      {0}, columnar::CategoricalMeta{{Scalar::utf8("x")}, false});
  EXPECT_EQ(astype_outcome(cat, "'int64'"), "");
}

TEST(CheckedIntegerAstype, ObjectAndStringRows) {
  struct Case {
    Column column;
    const char* dtype;
    std::string want;
  };
  const Case cases[] = {
      {objects({Scalar::utf8("1_000"), Scalar::utf8(" 7 "), Scalar::utf8("-3"), Scalar::utf8("+4")}), "'int64'",
       "Int64: Int64(1000) Int64(7) Int64(-3) Int64(4)"},
      {objects({Scalar::utf8("1__0")}), "'int64'", "ValueError: invalid literal for int() with base 10: '1__0'"},
      {objects({Scalar::utf8("_1")}), "'int64'", "ValueError: invalid literal for int() with base 10: '_1'"},
      {objects({Scalar::utf8("1_")}), "'int64'", "ValueError: invalid literal for int() with base 10: '1_'"},
      {objects({Scalar::utf8(" - ")}), "'int64'", "ValueError: invalid literal for int() with base 10: ' - '"},
      {objects({Scalar::utf8("1.5")}), "'int64'", "ValueError: invalid literal for int() with base 10: '1.5'"},
      {objects({Scalar::utf8("300")}), "'int8'", "OverflowError: Python integer 300 out of bounds for int8"},
      {objects({Scalar::utf8("-1")}), "'UInt16'", "OverflowError: Python integer -1 out of bounds for uint16"},
      {objects({Scalar::utf8("99999999999999999999")}), "'int64'", ""},
      // A give-up row drops the result but later rows are still checked.
      {objects({Scalar::int64(5), Scalar::utf8("x")}), "'int64'",
       "ValueError: invalid literal for int() with base 10: 'x'"},
      {objects({Scalar::int64(5), Scalar::utf8("7")}), "'int64'", ""},
      {objects({Scalar::null(), Scalar::utf8("1")}), "'Int64'", "Int64Nullable: Null(Null) Int64(1)"},
      {objects({Scalar::null(), Scalar::utf8("1")}), "'int64'",
       "TypeError: int() argument must be a string, a bytes-like object or a real number, not 'NoneType'"},
      {texts({Scalar::null(), Scalar::utf8("1")}), "'int64'",
       "TypeError: int() argument must be a string, a bytes-like object or a real number, not 'NAType'"},
      {objects({Scalar::float64(kNaN)}), "'int64'", "ValueError: cannot convert float NaN to integer"},
      {objects({Scalar::null(types::NullKind::NaN)}), "'int64'", "ValueError: cannot convert float NaN to integer"},
      {texts({Scalar::null(types::NullKind::NaN)}), "'int64'",
       "TypeError: int() argument must be a string, a bytes-like object or a real number, not 'NAType'"},
      {objects({Scalar::float64(kNaN), Scalar::utf8("2")}), "'Int8'", "Int64Nullable: Null(Null) Int64(2)"},
      {objects({Scalar::float64(-kInf)}), "'Int8'", "OverflowError: cannot convert float infinity to integer"},
      {objects({Scalar::float64(2.0)}), "'int8'", ""},
      {objects({Scalar::float64(2.0)}), "'Int8'", ""},
      {objects({Scalar::float64(2.5)}), "'Int8'", "TypeError: cannot safely cast non-equivalent object to int8"},
      {objects({Scalar::float64(300.0)}), "'Int8'", "TypeError: cannot safely cast non-equivalent object to int8"},
      {objects({Scalar::datetime64(types::kNaT)}), "'int64'",
       "TypeError: int() argument must be a string, a bytes-like object or a real number, not 'NoneType'"},
      {objects({Scalar::datetime64(types::kNaT), Scalar::utf8("3")}), "'Int64'", "Int64Nullable: Null(Null) Int64(3)"},
      {objects({Scalar::datetime64(5)}), "'int64'", ""},
      {objects({}), "'int64'", "Int64:"},
  };
  for (const Case& c : cases) EXPECT_EQ(astype_outcome(c.column, c.dtype), c.want) << c.dtype;
}

TEST(AstypeColumnToDtype, ZonedObjectDatetimes) {
  nb::object paris = eval("__import__('zoneinfo').ZoneInfo('Europe/Paris')");
  nb::dict ns;
  ns["tz"] = paris;
  auto dt = [&](const char* args) {
    return py_object_scalar(nb::eval(nb::str((std::string("__import__('datetime').datetime(") + args + ")").c_str()),
                                     ns));
  };
  const Column same_zone = objects({dt("2024, 1, 1, 12, tzinfo=tz"), Scalar::null(), dt("2024, 7, 1, 12, tzinfo=tz")});
  EXPECT_EQ(error_of([&] { astype_column_to_dtype(same_zone, DType::datetime64()); }),
            "ValueError: cannot supply both a tz and a timezone-naive dtype (i.e. datetime64[ns])");

  std::optional<Column> utc;
  ASSERT_EQ(error_of([&] { utc = astype_column_to_dtype(same_zone, DType::datetime64("UTC")); }), "");
  ASSERT_TRUE(utc);
  EXPECT_EQ(types::dtype_debug(utc->dtype()), "Datetime64 { tz: Some(\"UTC\") }");
  const auto v = columnar::column_values(*utc);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].as_datetime_ns(), 1704106800000000000);  // 11:00 UTC
  EXPECT_TRUE(v[1].is_missing());
  EXPECT_EQ(v[2].as_datetime_ns(), 1719828000000000000);  // 10:00 UTC

  // A naive entry is localised to the target zone; a zoned one keeps its instant.
  const Column mixed = objects({dt("2024, 1, 1, 12"), dt("2024, 1, 1, 12, tzinfo=tz")});
  std::optional<Column> in_paris = astype_column_to_dtype(mixed, DType::datetime64("Europe/Paris"));
  ASSERT_TRUE(in_paris);
  const auto p = columnar::column_values(*in_paris);
  EXPECT_EQ(p[0].as_datetime_ns(), p[1].as_datetime_ns());
  // To a naive target, a naive entry after a zoned one is refused at its position.
  EXPECT_EQ(error_of([&] { astype_column_to_dtype(objects({dt("2024, 1, 1, tzinfo=tz"), dt("2024, 1, 1")}),
                                                  DType::datetime64()); }),
            "ValueError: Cannot mix tz-aware with tz-naive values, at position 1");

  ns["ny"] = eval("__import__('zoneinfo').ZoneInfo('America/New_York')");
  EXPECT_EQ(error_of([&] { astype_column_to_dtype(objects({dt("2024, 1, 1, tzinfo=tz"), dt("2024, 1, 1, tzinfo=ny")}),
                                                  DType::datetime64()); }),
            "ValueError: Tz-aware datetime.datetime cannot be converted to datetime64 unless utc=True, at position 1");

  // A datetime outside the nanosecond range stops the conversion with the reading's error.
  const std::string far = error_of([&] {
    astype_column_to_dtype(objects({dt("2300, 1, 1, tzinfo=tz")}), DType::datetime64("UTC"));
  });
  EXPECT_EQ(far, "OutOfBoundsDatetime: Out of bounds nanosecond timestamp: 2300-01-01 00:00:00");

  // Only naive datetimes, or a non-datetime target: not taken.
  EXPECT_FALSE(astype_column_to_dtype(objects({dt("2024, 1, 1")}), DType::datetime64()));
  EXPECT_FALSE(astype_column_to_dtype(same_zone, DTypeKind::Int64));
}

TEST(ColumnToStringDtype, MissingRowsStayMissing) {
  const Column out = column_to_string_dtype(floats({1.0, kNaN}));
  EXPECT_TRUE(out.utf8_flag());
  EXPECT_EQ(column_dtype_name(out), "string");
  const auto v = columnar::column_values(out);
  ASSERT_EQ(v.size(), 2u);
  ASSERT_TRUE(v[0].is(types::ScalarTag::Utf8));
  EXPECT_EQ(v[0].as_utf8(), "1.0");
  EXPECT_TRUE(v[1].is_missing());
}

TEST(LossyFloatScan, WholeValuesWithinTheWidth) {
  using types::NarrowWidth;
  struct Case {
    std::vector<double> values;
    std::optional<NarrowWidth> width;
    bool lossy;
  };
  const Case cases[] = {
      {{kNaN, 1.0, -2.0}, std::nullopt, false},
      {{1.5}, std::nullopt, true},
      {{9223372036854775808.0}, std::nullopt, true},
      {{-9223372036854775808.0}, std::nullopt, false},
      {{kInf}, std::nullopt, true},
      {{127.0, -128.0}, NarrowWidth::Int8, false},
      {{128.0}, NarrowWidth::Int8, true},
      {{-1.0}, NarrowWidth::UInt64, true},
      {{9.2e18}, NarrowWidth::UInt64, false},
      {{9.4e18}, NarrowWidth::UInt64, true},
      {{4294967295.0}, NarrowWidth::UInt32, false},
  };
  for (const Case& c : cases) EXPECT_EQ(any_lossy_float_to_int(c.values, c.width), c.lossy) << c.values[0];
  // The scan resumes where it stopped and reports the lossy position.
  const std::vector<double> v = {1.5, 2.0, 3.5};
  std::size_t pos = 0;
  ASSERT_TRUE(any_lossy_float_to_int(v, std::nullopt, pos));
  EXPECT_EQ(pos, 0u);
  ++pos;
  ASSERT_TRUE(any_lossy_float_to_int(v, std::nullopt, pos));
  EXPECT_EQ(pos, 2u);
  EXPECT_EQ(any_not_nan(std::vector<double>{kNaN, 4.0}), 4.0);
  EXPECT_FALSE(any_not_nan(std::vector<double>{kNaN}));
}

TEST(NarrowConstructorChecks, MaskedIntLists) {
  struct Case {
    const char* data;
    const char* dtype;
    std::string want;
  };
  const Case cases[] = {
      {"[1, None, 300]", "'Int8'", "OverflowError: Python integer 300 out of bounds for int8"},
      {"[1, float('nan'), 300]", "'Int8'", "TypeError: cannot safely cast non-equivalent float64 to int8"},
      {"[1.5, 2]", "'Int8'", "TypeError: cannot safely cast non-equivalent float64 to int8"},
      {"[1.5, None]", "'Int8'", "TypeError: cannot safely cast non-equivalent object to int8"},
      {"(None, 2**70)", "'UInt64'", "OverflowError: Python integer 1180591620717411303424 out of bounds for uint64"},
      {"[None, -1]", "'UInt8'", "OverflowError: Python integer -1 out of bounds for uint8"},
      {"[1, 2, 300]", "'Int8'", ""},   // no missing values: left to the value check
      {"[None, 300]", "'Int64'", ""},  // no narrow width
      {"[None, 300]", "'int8'", ""},   // not a masked dtype
      {"[None, 300]", "type('Int8', (), {})", ""},
      {"np.array([1.5])", "'Int8'", ""},
      {"[None, 2.0, 3]", "'Int16'", ""},
  };
  for (const Case& c : cases) {
    nb::object data = eval(c.data);
    nb::object dtype = eval(c.dtype);
    EXPECT_EQ(error_of([&] { masked_int_list_check(data, dtype); }), c.want) << c.data << " " << c.dtype;
    EXPECT_FALSE(PyErr_Occurred());
  }
}

TEST(NarrowConstructorChecks, BuiltValues) {
  constexpr const char* kNone =
      "TypeError: int() argument must be a string, a bytes-like object or a real number, not 'NoneType'";
  struct Case {
    Column values;
    int code, flavour;
    bool ndarray;
    std::string want;
  };
  const Case cases[] = {
      {columnar::column_from_i64_vec({1, 300}), 0, 1, false, "TypeError: cannot safely cast non-equivalent int64 to int8"},
      {columnar::column_from_i64_vec({1, 300}), 0, 0, true,
       "ValueError: Values are too large to be losslessly converted to int8. To cast anyway, use "
       "dizuro.Series(values).astype(int8)"},
      {columnar::column_from_i64_vec({1, 300}), 0, 0, false,
       "OverflowError: The elements provided in the data cannot all be casted to the dtype int8"},
      {columnar::column_from_i64_vec({-128, 127}), 0, 0, false, ""},
      {columnar::column_from_i64_vec({-1}), 6, 0, false,
       "OverflowError: The elements provided in the data cannot all be casted to the dtype uint64"},
      {columnar::column_new(DTypeKind::Int64Nullable, {Scalar::int64(1), Scalar::null()}), 0, 0, false, kNone},
      {columnar::column_new(DTypeKind::Int64Nullable, {Scalar::int64(1), Scalar::null()}), 0, 1, false, ""},
      {floats({1.5}), 0, 0, false, "ValueError: Trying to coerce float values to integers"},
      {floats({1.5}), 0, 1, false, "TypeError: cannot safely cast non-equivalent float64 to int8"},
      {floats({kInf, -kInf}), 0, 0, false, ""},
      {floats({kNaN}), 0, 0, false, kNone},
      {floats({kNaN}), 0, 1, false, ""},
      {floats({1e19}), 6, 1, false, "TypeError: cannot safely cast non-equivalent int64 to uint64"},
      // Between 2^63 and 9.3e18: too large, never a conversion outside the int64 range.
      {floats({9.25e18}), 6, 0, false,
       "OverflowError: The elements provided in the data cannot all be casted to the dtype uint64"},
      {floats({9.25e18}), 6, 1, false, "TypeError: cannot safely cast non-equivalent int64 to uint64"},
      {floats({-9.25e18}), 0, 1, false, "TypeError: cannot safely cast non-equivalent int64 to int8"},
      {floats({70000.0}), 4, 0, true,
       "ValueError: Values are too large to be losslessly converted to uint16. To cast anyway, use "
       "dizuro.Series(values).astype(uint16)"},
      {objects({Scalar::datetime64(types::kNaT)}), 1, 0, false, kNone},
      {objects({Scalar::utf8("x")}), 1, 0, false, ""},
      {columnar::column_from_i64_vec({1, 1000000}), 7, 0, false, ""},  // float32 is never checked
      {floats({kNaN, 1.5}), 7, 1, false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of([&] {
                narrow_int_values_check(c.values, static_cast<std::uint8_t>(c.code),
                                        static_cast<std::uint8_t>(c.flavour), c.ndarray);
              }),
              c.want)
        << c.code << "/" << c.flavour;
  }
}

}  // namespace qv::py::test
