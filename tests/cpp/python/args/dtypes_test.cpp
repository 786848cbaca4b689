#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "columnar/storage/column_build.h"
#include "columnar/cast/narrow_cast.h"
#include "python/module/class_traits.h"
#include "python/args/dtype_args.h"
#include "python/convert/host_object_py.h"
#include "python/module/objects.h"
#include "python_test_support.h"
#include "types/dtype.h"

namespace qv::py::test {

namespace {

using columnar::Column;
using types::DType;
using types::DTypeKind;
using types::Scalar;

std::string str_of(nb::handle o) { return nb::str(o).c_str(); }
std::string class_name_of(nb::handle o) { return nb::str(nb::handle(Py_TYPE(o.ptr())).attr("__name__")).c_str(); }

// A stand-in for the dtype objects: anything with a `name` attribute.
const char* kNamed = "type('D', (), {'name': %s})()";
std::string named(const char* name) {
  char buf[128];
  std::snprintf(buf, sizeof buf, kNamed, name);
  return buf;
}

}  // namespace

TEST(DtypeArgs, PyToDtypeAcceptsEveryArgumentForm) {
  struct Case {
    std::string expr;
    std::string want;  // dtype_debug of the result
  };
  const Case cases[] = {
      {"'int64'", "Int64"},
      {"int", "Int64"},
      {"np.int64", "Int64"},
      {"np.dtype('int64')", "Int64"},
      {"' int64 '", "Int64"},
      {"'i64'", "Int64"},
      {"'f64'", "Float64"},
      {"float", "Float64"},
      {"np.float64", "Float64"},
      {"str", "Utf8"},
      {"object", "Utf8"},
      {"np.dtype('O')", "Utf8"},
      {"'string[python]'", "Utf8"},
      {"'string[pyarrow]'", "Utf8"},
      {"'|O8'", "Utf8"},
      {"bool", "Bool"},
      {"'|b1'", "Bool"},
      {"'boolean'", "BoolNullable"},
      {"'Int64'", "Int64Nullable"},
      {named("'Int64'"), "Int64Nullable"},
      {"'Float64Dtype'", "Float64Nullable"},
      {"'category'", "Categorical"},
      {named("'category'"), "Categorical"},
      {"'datetime64[ns, UTC]'", "Datetime64 { tz: Some(\"UTC\") }"},
      {named("'datetime64[ns, Europe/Berlin]'"), "Datetime64 { tz: Some(\"Europe/Berlin\") }"},
      {"'datetime64[s]'", "Datetime64 { tz: None }"},
      {"'datetime64[ns, ]'", "Datetime64 { tz: Some(\"\") }"},
      {"np.dtype('M8[ns]')", "Datetime64 { tz: None }"},
      {"'<M8[ns]'", "Datetime64 { tz: None }"},
      {"np.dtype('m8[ns]')", "Timedelta64"},
      {"'period[M]'", "Period"},
      {"'period['", "Period"},
      {"'interval[int64, right]'", "Interval"},
      {"'Sparse[float64]'", "Sparse"},
      {"'null'", "Null"},
  };
  for (const Case& c : cases) EXPECT_EQ(types::dtype_debug(py_to_dtype(eval(c.expr))), c.want) << c.expr;
}

TEST(DtypeArgs, PyToDtypeRefusesUnknownNamesWithTheUntrimmedName) {
  struct Case {
    std::string expr;
    std::string want;
  };
  const Case cases[] = {
      {"' i64'", "TypeError: data type ' i64' not understood"},
      {"'int32'", "TypeError: data type 'int32' not understood"},
      {"np.float32", "TypeError: data type 'float32' not understood"},
      {"np.object_", "TypeError: data type 'object_' not understood"},
      {"None", "TypeError: data type 'None' not understood"},
      {"'perio'", "TypeError: data type 'perio' not understood"},
      // Only a str argument is normalised; a name attribute is taken as it is.
      {named("'string[pyarrow]'"), "TypeError: data type 'string[pyarrow]' not understood"},
      // Every other way failed: str() raised, and its error is the answer.
      {"type('B', (), {'__str__': lambda s: 1/0})()", "ZeroDivisionError: division by zero"},
  };
  for (const Case& c : cases) {
    nb::object arg = eval(c.expr);
    EXPECT_EQ(error_of([&] { py_to_dtype(arg); }), c.want) << c.expr;
    EXPECT_FALSE(PyErr_Occurred());
  }
}

TEST(DtypeArgs, NarrowWidthsAndTheirFlavours) {
  struct Case {
    std::string expr;
    int code;
    int flavour;
  };
  const Case cases[] = {
      {"'int8'", 0, 0},         {"'byte'", 0, 0},     {"'Int8Dtype'", 0, 1},   {named("'Int8'"), 0, 1},
      {"np.int16", 1, 0},       {"'<i4'", 2, 0},      {"'=u1'", 3, 0},         {"'|u2'", 4, 0},
      {"'UInt32'", 5, 1},       {"np.uint64", 6, 0},  {"'uintp'", 6, 0},       {"'UInt64Dtype'", 6, 1},
      {"np.float32", 7, 0},     {"'Float32'", 7, 1},  {"' single '", 7, 0},
  };
  for (const Case& c : cases) {
    const NarrowArg w = dtype_arg_width(eval(c.expr));
    EXPECT_EQ(w.flavour, c.flavour) << c.expr;
    EXPECT_EQ(w.code, c.code) << c.expr;
  }
  for (const char* expr : {"'int64'", "'Int64'", "'float64'", "'>i4'", "None", "np.int64",
                           "type('B', (), {'__str__': lambda s: 1/0})()"}) {
    EXPECT_EQ(dtype_arg_width(eval(expr)).flavour, 2) << expr;
    EXPECT_FALSE(PyErr_Occurred()) << expr;
  }
}

TEST(DtypeArgs, ObjectStringAndMaskedPredicates) {
  struct Case {
    std::string expr;
    bool object, string, masked;
  };
  const Case cases[] = {
      {"object", true, false, false},
      {"np.object_", true, false, false},
      {"'O'", true, false, false},
      {"'|O'", true, false, false},
      {"np.dtype('O')", true, false, false},
      {"'object '", false, false, false},
      {"str", false, false, false},
      {"'string'", false, true, false},
      {"'string[pyarrow]'", false, true, false},
      {"'string[python]'", false, true, false},
      {named("'string'"), false, true, false},
      {named("'string[python]'"), false, false, false},
      {"'Int8'", false, false, true},
      {named("'UInt64'"), false, false, true},
      {"'Int8Dtype'", false, false, false},
      // A class named like a masked dtype is not a masked dtype argument.
      {"type('Int8', (), {})", false, false, false},
      {"type('B', (), {'__str__': lambda s: 1/0})()", false, false, false},
  };
  for (const Case& c : cases) {
    nb::object arg = eval(c.expr);
    EXPECT_EQ(is_object_dtype_arg(arg), c.object) << c.expr;
    EXPECT_EQ(is_string_dtype_arg(arg), c.string) << c.expr;
    EXPECT_EQ(is_masked_int_dtype_arg(arg), c.masked) << c.expr;
    EXPECT_FALSE(PyErr_Occurred()) << c.expr;
  }
}

TEST(ColumnDtype, DtypeNames) {
  EXPECT_EQ(py::dtype_name(DType::datetime64("UTC")), "datetime64[ns, UTC]");
  EXPECT_EQ(py::dtype_name(DType::datetime64()), "datetime64[ns]");
  EXPECT_EQ(py::dtype_name(DTypeKind::Utf8), "object");
  EXPECT_EQ(py::dtype_name(DTypeKind::Null), "object");
  EXPECT_EQ(py::dtype_name(DTypeKind::Sparse), "sparse");
  EXPECT_EQ(py::dtype_name(DTypeKind::Int64Nullable), "Int64");
  EXPECT_EQ(py::dtype_name(DTypeKind::Timedelta64), "timedelta64[ns]");
}

TEST(ColumnDtype, NarrowColumnsReportNumpyOrMaskedDtypes) {
  const Column f = columnar::column_from_f64_vec({1.0, 2.0});
  const Column i = columnar::column_from_i64_vec({1, 2});
  struct Case {
    Column column;
    std::string name;   // column_dtype_name
    std::string shown;  // str() of the dtype object
    std::string cls;    // its class name; "np" for a numpy dtype
  };
  const Case cases[] = {
      {columnar::column_cast_narrow(i, types::NarrowWidth::Int8, false), "int8", "int8", "np"},
      {columnar::column_cast_narrow(i, types::NarrowWidth::UInt64, false), "uint64", "uint64", "np"},
      {columnar::column_cast_narrow(f, types::NarrowWidth::Float32, false), "float32", "float32", "np"},
      {columnar::column_cast_narrow(i, types::NarrowWidth::Int8, true), "Int8", "", "Int8Dtype"},
      {columnar::column_cast_narrow(f, types::NarrowWidth::Float32, true), "Float32", "", "Float32Dtype"},
      {columnar::column_new(DTypeKind::Int64Nullable, {Scalar::int64(1), Scalar::null()}), "Int64", "", "Int64Dtype"},
      {columnar::column_new(DTypeKind::BoolNullable, {Scalar::boolean(true)}), "boolean", "", "BooleanDtype"},
      {i, "int64", "int64", "np"},
      {f, "float64", "float64", "np"},
      {columnar::column_from_datetime_vec({0}), "datetime64[ns]", "datetime64[ns]", "np"},
      {columnar::column_new(DTypeKind::Bool, {Scalar::boolean(true), Scalar::null()}), "object", "object",
       "np"},
      {columnar::column_object_from_scalars({Scalar::utf8("a")}), "object", "object", "np"},
      {columnar::column_with_utf8_flag(columnar::column_object_from_scalars({Scalar::utf8("a")})), "string", "",
       "StringDtype"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(column_dtype_name(c.column), c.name);
    nb::object d = column_dizuro_dtype(c.column);
    if (c.cls == "np") {
      EXPECT_TRUE(nb::isinstance(d, eval("np.dtype"))) << c.name;
    } else {
      EXPECT_EQ(class_name_of(d), c.cls) << c.name;
    }
    if (!c.shown.empty()) {
      EXPECT_EQ(str_of(d), c.shown) << c.name;
    }
  }
}

TEST(ColumnDtype, ZonedCategoricalIntervalAndPeriodDtypeObjects) {
  nb::object tz = column_dizuro_dtype(columnar::column_new(DType::datetime64("UTC"), {Scalar::datetime64(0)}));
  ASSERT_EQ(class_name_of(tz), "DatetimeTZDtype");
  EXPECT_EQ(nb::inst_ptr<PyDatetimeTZDtype>(tz)->tz, "UTC");
  EXPECT_EQ(nb::inst_ptr<PyDatetimeTZDtype>(tz)->unit, "ns");

  const Column cat = columnar::column_from_codes_and_categories(
      {0, 1, -1}, columnar::CategoricalMeta{{Scalar::utf8("a"), Scalar::utf8("b")}, true});
  nb::object c = column_dizuro_dtype(cat);
  ASSERT_EQ(class_name_of(c), "CategoricalDtype");
  ASSERT_TRUE(nb::inst_ptr<PyCategoricalDtype>(c)->categories.has_value());
  EXPECT_EQ(nb::inst_ptr<PyCategoricalDtype>(c)->categories->size(), 2u);
  EXPECT_TRUE(nb::inst_ptr<PyCategoricalDtype>(c)->ordered);

  using types::IntervalClosed;
  using types::IntervalSubtype;
  const Scalar whole = Scalar::interval(0, 1, IntervalClosed::Left, IntervalSubtype::Int64);
  nb::object all_int = column_dizuro_dtype(columnar::column_from_scalars({whole, whole}));
  ASSERT_EQ(class_name_of(all_int), "IntervalDtype");
  EXPECT_EQ(nb::inst_ptr<PyIntervalDtype>(all_int)->subtype, "int64");
  EXPECT_EQ(nb::inst_ptr<PyIntervalDtype>(all_int)->closed, "left");
  // One missing value among integer intervals makes the subtype float64.
  nb::object with_missing = column_dizuro_dtype(columnar::column_from_scalars({whole, Scalar::null()}));
  EXPECT_EQ(nb::inst_ptr<PyIntervalDtype>(with_missing)->subtype, "float64");

  const types::PeriodValue m = types::try_parse_period_text("2024-03").value();
  nb::object p = column_dizuro_dtype(columnar::column_from_scalars({Scalar::period(m)}));
  ASSERT_EQ(class_name_of(p), "PeriodDtype");
  EXPECT_EQ(nb::inst_ptr<PyPeriodDtype>(p)->freq, "M");
  // A period column with no value to read a frequency from still reports a dtype.
  nb::object bare = column_dizuro_dtype(columnar::column_new(DTypeKind::Period, {Scalar::null()}));
  EXPECT_TRUE(bare.equal(nb::str("period")));
}

TEST(ColumnDtype, CategoriesDtypeText) {
  using types::IntervalClosed;
  using types::IntervalSubtype;
  struct Case {
    std::vector<Scalar> cats;
    std::string want;
  };
  const Case cases[] = {
      {{}, "object"},
      {{Scalar::int64(1), Scalar::int64(2)}, "int64"},
      {{Scalar::int64(1), Scalar::float64(2.5)}, "float64"},
      {{Scalar::int64(1), Scalar::utf8("a")}, "object"},
      {{Scalar::utf8("a"), Scalar::int64(1)}, "object"},
      {{Scalar::utf8("a"), Scalar::utf8("b")}, "object"},
      {{Scalar::boolean(true), Scalar::boolean(false)}, "bool"},
      {{Scalar::datetime64(0), Scalar::datetime64(1)}, "datetime64[ns]"},
      {{Scalar::timedelta64(0), Scalar::boolean(true)}, "object"},
      {{Scalar::interval(0, 1, IntervalClosed::Right, IntervalSubtype::Int64),
        Scalar::interval(1, 2, IntervalClosed::Right, IntervalSubtype::Int64)},
       "interval[int64, right]"},
      {{Scalar::interval(0, 0.5, IntervalClosed::Both, IntervalSubtype::Float64)}, "interval[float64, both]"},
  };
  for (const Case& c : cases) EXPECT_EQ(categories_dtype_text(c.cats), c.want);
}

}  // namespace qv::py::test
