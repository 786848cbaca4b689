// Columns to numpy arrays and the finishing casts of to_numpy.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/validity.h"
#include "columnar/cast/narrow_cast.h"
#include "python/module/class_traits.h"
#include "python/convert/host_object_py.h"
#include "python/module/objects.h"
#include "python/convert/to_column.h"
#include "python/convert/to_numpy.h"
#include "python_test_support.h"
#include "types/scalar.h"

namespace qv::py::test {

namespace {

using columnar::Column;
using types::DType;
using types::DTypeKind;
using types::Scalar;

std::string text(nb::handle obj) { return nb::str(obj).c_str(); }
std::string dtype_of(nb::handle arr) { return text(arr.attr("dtype")); }
std::string list_of(nb::handle arr) { return text(arr.attr("tolist")()); }

}  // namespace

TEST(PythonToNumpy, DtypeByColumnKind) {
  struct Case {
    const char* name;
    Column column;
    const char* dtype;
    const char* values;
  };
  std::vector<Case> cases;
  cases.push_back({"int64", columnar::column_from_i64_values({1, -2}), "int64", "[1, -2]"});
  cases.push_back({"int64 with a missing row",
                   columnar::column_new(DTypeKind::Int64, {Scalar::int64(1), Scalar::null()}), "float64", "[1.0, nan]"});
  cases.push_back({"float64 with NaN", columnar::column_from_f64_vec({1.5, NAN}), "float64", "[1.5, nan]"});
  cases.push_back({"float64 nullable rows",
                   columnar::column_new(DTypeKind::Float64, {Scalar::null(), Scalar::float64(2.0)}), "float64",
                   "[nan, 2.0]"});
  cases.push_back({"bool", columnar::column_from_bool_vec({1, 0}), "bool", "[True, False]"});
  cases.push_back({"bool with a missing row",
                   columnar::column_new(DTypeKind::Bool, {Scalar::boolean(true), Scalar::null()}), "object",
                   "[True, None]"});
  cases.push_back({"int8 width", columnar::column_cast_narrow(columnar::column_from_i64_values({-3, 4}), types::NarrowWidth::Int8, false),
                   "int8", "[-3, 4]"});
  cases.push_back({"float32 width",
                   columnar::column_cast_narrow(columnar::column_from_f64_vec({0.5}), types::NarrowWidth::Float32, false),
                   "float32", "[0.5]"});
  cases.push_back({"datetime with a zone",
                   columnar::column_with_dtype(columnar::column_from_datetime_vec({1000000000}), DType::datetime64("UTC")),
                   "datetime64[ns]", "[1000000000]"});
  cases.push_back({"datetime with NaT",
                   columnar::column_new(DType::datetime64(), {Scalar::datetime64(5), Scalar::null(types::NullKind::NaT)}),
                   "datetime64[ns]", "[5, -9223372036854775808]"});
  // Missing rows whose buffer holds a stale value read as NaT.
  const std::vector<Scalar> present_missing = {Scalar::int64(1), Scalar::null()};
  cases.push_back({"datetime buffer with a missing row",
                   columnar::column_from_datetime_vec_with_validity({5, 123}, columnar::validity_from_scalars(present_missing)),
                   "datetime64[ns]", "[5, -9223372036854775808]"});
  cases.push_back({"timedelta buffer with a missing row",
                   columnar::column_from_timedelta_vec_with_validity({-4, 123}, columnar::validity_from_scalars(present_missing)),
                   "timedelta64[ns]", "[-4, -9223372036854775808]"});
  cases.push_back({"timedelta", columnar::column_new(DTypeKind::Timedelta64, {Scalar::timedelta64(7)}),
                   "timedelta64[ns]", "[7]"});
  cases.push_back({"text", columnar::column_new(DTypeKind::Utf8, {Scalar::utf8("a"), Scalar::null()}), "object",
                   "['a', None]"});
  for (const Case& c : cases) {
    nb::object arr;
    ASSERT_EQ(error_of([&] { arr = column_to_numpy(c.column); }), "") << c.name;
    EXPECT_EQ(dtype_of(arr), c.dtype) << c.name;
    // time arrays compare through their int64 view (NaT is the smallest int64)
    const bool timelike = std::string(c.dtype).find("64[ns]") != std::string::npos;
    EXPECT_EQ(list_of(timelike ? arr.attr("view")("int64") : arr), c.values) << c.name;
    EXPECT_TRUE(nb::cast<bool>(arr.attr("flags").attr("writeable"))) << c.name;
  }
}

TEST(PythonToNumpy, ArraysOwnTheirMemory) {
  Column col = *py_to_engine_column(eval("np.array([1.0, 2.0, 3.0])"));
  nb::object a = column_to_numpy(col);
  a.attr("__setitem__")(0, 9.0);
  nb::object b = column_to_numpy(col);
  EXPECT_EQ(list_of(b), "[1.0, 2.0, 3.0]");
  EXPECT_EQ(list_of(a), "[9.0, 2.0, 3.0]");
}

TEST(PythonToNumpy, RoundTripsNumpyArrays) {
  const char* exprs[] = {
      "np.array([1, -5, 2**62], dtype=np.int64)", "np.array([0.25, -1e300, np.inf])",
      "np.array([True, False, True])",           "np.array([-128, 127], dtype=np.int8)",
      "np.array([65535], dtype=np.uint16)",      "np.array(['2020-01-01', 'NaT'], dtype='datetime64[ns]')",
      "np.array([1, 'NaT'], dtype='timedelta64[ns]')",
      // Nanosecond arrays enter through an int64 view: strided, byte-swapped and coarser units.
      "np.array(['2020-01-01', 'NaT', '2021-01-01', '1999-12-31'], dtype='datetime64[ns]')[::2]",
  };
  for (const char* e : exprs) {
    nb::object src = eval(e);
    nb::object back = column_to_numpy(*py_to_engine_column(src));
    EXPECT_EQ(dtype_of(back), dtype_of(src)) << e;
    EXPECT_EQ(text(src.attr("__repr__")()), text(back.attr("__repr__")())) << e;
  }
  // Byte-swapped and coarser units come back as native nanoseconds.
  const std::pair<const char*, const char*> converted[] = {
      {"np.array([5, 'NaT', -7], dtype='>m8[ns]')", "array([    5, 'NaT',    -7], dtype='timedelta64[ns]')"},
      {"np.array(['2020-01-02', 'NaT'], dtype='M8[D]')",
       "array(['2020-01-02T00:00:00.000000000',                           'NaT'],\n      dtype='datetime64[ns]')"},
  };
  for (const auto& [e, want] : converted) {
    EXPECT_EQ(text(column_to_numpy(*py_to_engine_column(eval(e))).attr("__repr__")()), want) << e;
  }
}

TEST(PythonToNumpy, ObjectCellsHoldingListsStayCells) {
  // Each cell is a list; a whole-list slice assignment would make numpy broadcast them.
  Column col = columnar::column_object_from_scalars(
      {Scalar::object(types::ObjectValue::list({Scalar::int64(1), Scalar::int64(2)})),
       Scalar::object(types::ObjectValue::list({Scalar::int64(3), Scalar::int64(4)}))});
  nb::object arr = column_to_numpy(col);
  EXPECT_EQ(text(arr.attr("shape")), "(2,)");
  EXPECT_EQ(dtype_of(arr), "object");
  EXPECT_EQ(text(arr.attr("__getitem__")(0)), "[1, 2]");
  EXPECT_EQ(text(arr.attr("__getitem__")(1)), "[3, 4]");
}

TEST(PythonToNumpy, IntervalsWidenOnlyBesideMissingValues) {
  const Scalar iv = Scalar::interval(0, 1, types::IntervalClosed::Right, types::IntervalSubtype::Int64);
  nb::object with_none = column_to_numpy(columnar::column_object_from_scalars({iv, Scalar::null()}));
  nb::object alone = column_to_numpy(columnar::column_object_from_scalars({iv}));
  auto integer_ends = [](nb::handle arr) {
    const PyInterval* iv = downcast<PyInterval>(arr.attr("__getitem__")(0));
    EXPECT_NE(iv, nullptr);
    return iv && iv->integer_ends;
  };
  EXPECT_FALSE(integer_ends(with_none));
  EXPECT_TRUE(integer_ends(alone));
}

TEST(PythonToNumpy, StringDtypeMissingIsNA) {
  Column s = columnar::column_with_utf8_flag(columnar::column_new(DTypeKind::Utf8, {Scalar::utf8("a"), Scalar::null()}));
  nb::object arr = column_to_numpy(s);
  EXPECT_TRUE(arr.attr("__getitem__")(1).is(eval("qv.NA")));
  EXPECT_EQ(text(arr.attr("__getitem__")(0)), "a");
}

TEST(PythonToNumpy, I64VectorsAndBools) {
  const std::vector<std::int64_t> v{1, -2, 3};
  nb::object a = i64_vec_to_numpy(v, "int8");
  EXPECT_EQ(dtype_of(a), "int8");
  EXPECT_EQ(list_of(a), "[1, -2, 3]");
  EXPECT_EQ(dtype_of(i64_vec_to_numpy(v, "int64")), "int64");
  nb::object empty = bools_to_numpy({});
  EXPECT_EQ(dtype_of(empty), "bool");
  EXPECT_EQ(text(empty.attr("shape")), "(0,)");
  EXPECT_EQ(list_of(bools_to_numpy({1, 0})), "[True, False]");
}

TEST(PythonToNumpy, NaValueAndDtype) {
  auto run = [](const char* arr, std::vector<std::uint8_t> mask, const char* dtype, const char* na) {
    nb::object d = dtype ? eval(dtype) : nb::object();
    nb::object n = na ? eval(na) : nb::object();
    nb::object out = numpy_result_astype(eval(arr), std::move(mask), d, n);
    return dtype_of(out) + " " + list_of(out);
  };
  EXPECT_EQ(run("np.array([1.0, np.nan])", {0, 1}, nullptr, "0"), "float64 [1.0, 0.0]");
  EXPECT_EQ(run("np.array([1.0, np.nan])", {0, 1}, "object", "'x'"), "object [1.0, 'x']");
  EXPECT_NE(error_of([&] { run("np.array([1.0, np.nan])", {0, 1}, nullptr, "'x'"); }), "");
  EXPECT_EQ(run("np.array([1.0, 2.0])", {0, 0}, "'int64'", nullptr), "int64 [1, 2]");
  EXPECT_EQ(run("np.array([1.0, np.nan])", {0, 1}, "'int64'", "-1"), "int64 [1, -1]");
}

}  // namespace qv::py::test
