// Which Python object a Series reduction's engine value becomes, and the object folds and
// extremes, for inputs no Series method can produce from Python.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "columnar/storage/column_build.h"
#include "index/index_build.h"
#include "python/module/objects.h"
#include "python/reductions/object_values.h"
#include "python/reductions/result_to_py.h"
#include "python/reductions/series_checks.h"
#include "python_test_support.h"

namespace qv::py::test {

namespace {

using types::NullKind;
using types::Scalar;

std::string type_name_of(nb::handle o) { return nb::str(nb::handle(Py_TYPE(o.ptr())).attr("__name__")).c_str(); }

const frame::Series& engine_series(const nb::object& obj) {
  PySeries* s = downcast<PySeries>(obj);
  if (s == nullptr) throw std::runtime_error("not a Series");
  return s->value;
}

frame::Series zoned_series() {
  columnar::Column col = columnar::column_new(types::DType::datetime64("UTC"), {Scalar::datetime64(0)});
  return frame::series_new_named_str("", index::default_range_index(1), std::move(col));
}

}  // namespace

TEST(ReductionResultToPy, TypeFollowsDtypeNameAndStorageCode) {
  struct Case {
    const char* series;
    const char* name;
    Scalar value;
    const char* type;
    const char* text;  // null: the singletons, known by their type
  };
  const Case cases[] = {
      {"qv.Series(np.array([1, 2], dtype=np.int8))", "max", Scalar::int64(2), "int8", "2"},
      {"qv.Series(np.array([1, 2], dtype=np.int8))", "sum", Scalar::int64(3), "int64", "3"},
      {"qv.Series(np.array([1, 2], dtype=np.uint16))", "sum", Scalar::int64(3), "uint64", "3"},
      {"qv.Series(np.array([1, 2], dtype=np.uint16))", "mean", Scalar::float64(1.5), "float64", "1.5"},
      {"qv.Series(np.array([1, 2], dtype=np.float32))", "mean", Scalar::float64(1.5), "float32", "1.5"},
      {"qv.Series(np.array([1, 2], dtype=np.float32))", "min", Scalar::float64(1.0), "float32", "1.0"},
      {"qv.Series(np.array([1, 2], dtype=np.float32))", "sum", Scalar::null(NullKind::NaN), "float32", "nan"},
      {"qv.Series([1.0, 2.0])", "mean", Scalar::float64(NAN), "float", "nan"},
      {"qv.Series([1.0, 2.0])", "max", Scalar::float64(NAN), "float64", "nan"},
      {"qv.Series([], dtype='float64')", "max", Scalar::float64(NAN), "float", "nan"},
      {"qv.Series([1.0, 2.0])", "sum", Scalar::null(NullKind::NaN), "float64", "nan"},
      {"qv.Series([1.0, 2.0])", "sum", Scalar::null(NullKind::Null), "NoneType", "None"},
      {"qv.Series([1, None], dtype='Int64')", "sum", Scalar::null(NullKind::Null), "NAType", nullptr},
      {"qv.Series([1, None], dtype='Int64')", "mean", Scalar::float64(NAN), "NAType", nullptr},
      {"qv.Series([1, None], dtype='Int64')", "prod", Scalar::float64(6.0), "int64", "6"},
      {"qv.Series([1, None], dtype='Int64')", "prod", Scalar::float64(2.5), "float64", "2.5"},
      {"qv.Series([1, None], dtype='Int64')", "quantile", Scalar::float64(2.0), "int64", "2"},
      {"qv.Series([1, 3], dtype='Int64')", "quantile", Scalar::float64(2.0), "float64", "2.0"},
      {"qv.Series([True, None], dtype='boolean')", "min", Scalar::float64(1.0), "bool", "True"},
      {"qv.Series([True, None], dtype='boolean')", "sum", Scalar::float64(1.0), "float64", "1.0"},
      {"qv.Series(np.array([1, 2], dtype='timedelta64[ns]'))", "median", Scalar::timedelta64(types::kNaT), "NaTType", nullptr},
      {"qv.Series(['a', 'b'], dtype=object)", "max", Scalar::utf8("b"), "str", "b"},
      {"qv.Series([True, False])", "max", Scalar::boolean(true), "bool", "True"},
  };
  for (const Case& c : cases) {
    nb::object obj = eval(c.series);
    nb::object out = reduction_result_to_py(engine_series(obj), c.name, c.value);
    EXPECT_EQ(type_name_of(out), c.type) << c.series << " " << c.name;
    if (c.text != nullptr) EXPECT_EQ(std::string(nb::str(out).c_str()), c.text) << c.series << " " << c.name;
  }
}

TEST(ReductionResultToPy, ZonedInstantsKeepTheirZone) {
  const frame::Series s = zoned_series();
  nb::object out = reduction_result_to_py(s, "max", Scalar::datetime64(0));
  EXPECT_EQ(type_name_of(out), "Timestamp");
  const PyTimestamp* ts = downcast<PyTimestamp>(out);
  ASSERT_NE(ts, nullptr);
  EXPECT_EQ(ts->zone.value_or(""), "UTC");
  EXPECT_EQ(ts->value, 0);
  EXPECT_EQ(type_name_of(reduction_result_to_py(s, "min", Scalar::datetime64(types::kNaT))), "NaTType");
}

TEST(NumpyScalarOfCode, CodeNarrowsOnlyItsOwnKind) {
  struct Case {
    Scalar value;
    std::uint8_t code;
    const char* type;
  };
  const Case cases[] = {
      {Scalar::int64(5), 7, "int64"},     {Scalar::int64(5), 0, "int8"},          {Scalar::int64(5), 6, "uint64"},
      {Scalar::float64(1.5), 3, "float64"}, {Scalar::float64(1.5), 7, "float32"}, {Scalar::boolean(true), 7, "bool"},
      {Scalar::null(NullKind::NaN), kPlainStorageCode, "float64"}, {Scalar::null(NullKind::Null), 7, "NoneType"},
      {Scalar::utf8("x"), kPlainStorageCode, "str"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(type_name_of(numpy_scalar_of_code(c.value, c.code)), c.type) << int(c.code) << " " << c.type;
  }
  // A value outside the narrow type's range is numpy's own error.
  EXPECT_NE(error_of([] { numpy_scalar_of_code(Scalar::int64(300), 0); }), "");
}

TEST(ObjectExtremeByComparison, MissingRulesAndPositions) {
  struct Case {
    const char* series;
    bool is_max, want_position, skipna;
    const char* expected;  // "pos:value" or "none"
  };
  const Case cases[] = {
      {"qv.Series([1, None, 3], dtype=object)", true, false, true, "2:3"},
      {"qv.Series([1, None, 3], dtype=object)", true, true, false, "none"},
      {"qv.Series([3, 3], dtype=object)", true, true, true, "0:3"},
      {"qv.Series([3, 1, 1], dtype=object)", false, false, true, "1:1"},
      // Without skipna a missing value decides, wherever it stands.
      {"qv.Series([1, float('nan'), 0.5], dtype=object)", true, false, false, "1:nan"},
      {"qv.Series([0.5, 1, None], dtype=object)", false, false, false, "2:None"},
      {"qv.Series([None, None], dtype=object)", true, false, true, "none"},
  };
  for (const Case& c : cases) {
    auto out = object_extreme_by_comparison(engine_series(eval(c.series)), c.is_max, c.want_position, c.skipna);
    const std::string got = out ? std::to_string(out->first) + ":" + nb::str(out->second).c_str() : "none";
    EXPECT_EQ(got, c.expected) << c.series << " max=" << c.is_max << " pos=" << c.want_position;
  }
  EXPECT_EQ(error_of([] { object_extreme_by_comparison(engine_series(eval("qv.Series(['a', None, 'b'], dtype=object)")), true, false, true); }),
            "TypeError: '>=' not supported between instances of 'str' and 'float'");
}

TEST(ObjectFoldByOperator, NativeAndPythonFoldsAgree) {
  struct Case {
    const char* series;
    const char* op;
    bool skipna;
    std::uint64_t min_count;
    const char* type;
    const char* text;
  };
  const Case cases[] = {
      {"qv.Series([1, 2, 3], dtype=object)", "add", true, 0, "int", "6"},
      {"qv.Series([True, True], dtype=object)", "add", true, 0, "int", "2"},
      {"qv.Series([True], dtype=object)", "add", true, 0, "bool", "True"},
      {"qv.Series([2, 2.5], dtype=object)", "mul", true, 0, "float", "5.0"},
      {"qv.Series([], dtype=object)", "add", true, 0, "int", "0"},
      {"qv.Series([], dtype=object)", "mul", true, 0, "int", "1"},
      {"qv.Series([], dtype=object)", "add", true, 1, "float", "nan"},
      {"qv.Series([None, None], dtype=object)", "mul", true, 0, "int", "1"},
      {"qv.Series([2**62, 2**62], dtype=object)", "add", true, 0, "int", "9223372036854775808"},
      {"qv.Series([2**62, 4], dtype=object)", "mul", true, 0, "int", "18446744073709551616"},
      {"qv.Series(['a', 'b'], dtype=object)", "add", true, 0, "str", "ab"},
      {"qv.Series([1, None, 2], dtype=object)", "add", true, 2, "int", "3"},
      {"qv.Series([1, float('nan')], dtype=object)", "add", false, 0, "float", "nan"},
  };
  for (const Case& c : cases) {
    nb::object out = object_fold_by_operator(engine_series(eval(c.series)), c.op, c.skipna, c.min_count);
    EXPECT_EQ(type_name_of(out), c.type) << c.series << " " << c.op;
    EXPECT_EQ(std::string(nb::str(out).c_str()), c.text) << c.series << " " << c.op;
  }
  EXPECT_EQ(error_of([] { object_fold_by_operator(engine_series(eval("qv.Series(['a', None, 'b'], dtype=object)")), "add", true, 0); }),
            "TypeError: can only concatenate str (not \"int\") to str");
}

TEST(SeriesChecks, StringDtypeAndNumericRefusals) {
  const frame::Series text = engine_series(eval("qv.Series(['a', None], dtype='string')"));
  EXPECT_EQ(error_of([&] { check_string_dtype_reduction(text.values, "cumsum"); }),
            "NotImplementedError: cannot perform cumsum with type string");
  EXPECT_EQ(error_of([&] { check_string_dtype_reduction(text.values, "sum"); }),
            "TypeError: Cannot perform reduction 'sum' with string dtype");
  EXPECT_EQ(error_of([&] { check_string_dtype_reduction(text.values, "max"); }), "");
  const frame::Series td = engine_series(eval("qv.Series(np.array([1, 2], dtype='timedelta64[ns]'))"));
  EXPECT_EQ(error_of([&] { check_series_numeric_reduction(td, "std"); }), "");
  EXPECT_EQ(error_of([&] { check_series_numeric_reduction(td, "var"); }),
            "TypeError: 'TimedeltaArray' with dtype timedelta64[ns] does not support reduction 'var'");
  EXPECT_EQ(error_of([&] { check_series_numeric_reduction(zoned_series(), "sum"); }),
            "TypeError: 'DatetimeArray' with dtype datetime64[ns] does not support reduction 'sum'");
  EXPECT_EQ(error_of([&] { check_series_numeric_reduction(text, "mean"); }),
            "TypeError: Cannot perform reduction 'mean' with string dtype");
  const frame::Series objects = engine_series(eval("qv.Series(['a', 1], dtype=object)"));
  EXPECT_EQ(error_of([&] { check_series_numeric_reduction(objects, "skew"); }),
            "TypeError: Could not convert non-numeric series to float for Series.skew");
  EXPECT_EQ(error_of([] { parse_series_axis(eval("'columns'")); }),
            "ValueError: No axis named columns for object type Series");
  EXPECT_EQ(error_of([] { parse_series_axis(eval("None")); }), "");
}

TEST(SeriesChecks, ObjectSeriesAsNumeric) {
  struct Case {
    const char* series;
    const char* dtype;  // null: no numeric copy
  };
  const Case cases[] = {
      {"qv.Series([1, None, 3], dtype=object)", "int64"},
      {"qv.Series([1.5, None, 3], dtype=object)", "float64"},
      {"qv.Series([1, 3], dtype=object)", "int64"},
      {"qv.Series([None, None], dtype=object)", "float64"},
      {"qv.Series([1, 'a'], dtype=object)", nullptr},
      {"qv.Series([True, 1], dtype=object)", nullptr},
      {"qv.Series([1.0, 2.0])", nullptr},
  };
  for (const Case& c : cases) {
    auto out = object_series_as_numeric(engine_series(eval(c.series)));
    ASSERT_EQ(out.has_value(), c.dtype != nullptr) << c.series;
    if (out) {
      EXPECT_EQ(nb::str(eval("str").attr("__call__")(new_object(PySeries{{}, std::move(*out)}).attr("dtype"))).c_str(),
                std::string(c.dtype))
          << c.series;
    }
  }
}

}  // namespace qv::py::test
