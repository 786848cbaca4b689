// Operands of the Series operators as engine Series and scalars: conversion, the plain
// number shortcut, one-sided fills and spreading over index levels.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "columnar/storage/column.h"
#include "columnar/storage/validity.h"
#include "python/module/objects.h"
#include "python/operators/operand_helpers.h"
#include "operator_test_support.h"
#include "python_test_support.h"
#include "types/dtype.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::py::test {

namespace {
namespace operand_helpers_test_local {

std::string scalar_text(const types::Scalar& v) {
  if (v.is(types::ScalarTag::Int64)) return "i" + std::to_string(v.as_int64());
  if (v.is(types::ScalarTag::Float64)) return fmt::format("f{}", v.as_f64());
  if (v.is(types::ScalarTag::Bool)) return v.as_bool() ? "T" : "F";
  if (v.is(types::ScalarTag::Utf8)) return "'" + v.as_utf8() + "'";
  return types::scalar_debug(v);
}

// "name: dtype [values] @labels"
std::string series_text(const frame::Series& s) {
  const columnar::Column& c = s.values;
  std::string out = (s.name.text.empty() ? std::string("-") : s.name.text) + ": " +
                    types::dtype_debug(c.dtype()) + " [";
  const auto values = columnar::column_values(c);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ", ";
    if (!columnar::validity_is_valid(c.validity(), i) || values[i].is_missing()) out += "NA";
    else out += scalar_text(values[i]);
  }
  out += "] @";
  const auto labels = index::index_values_slice(s.index);
  for (std::size_t i = 0; i < labels.size(); ++i) out += (i ? "," : "") + types::label_to_string(labels[i]);
  return out;
}

std::string probe(const std::string& self, const std::string& operand) {
  std::optional<types::Scalar> r = numeric_scalar_probe(engine_series(self), eval(operand));
  EXPECT_FALSE(PyErr_Occurred()) << operand;
  return r ? scalar_text(*r) : "none";
}

}  // namespace operand_helpers_test_local
}  // namespace

TEST(OperandHelpers, SeriesFromOperand) {
  using namespace operand_helpers_test_local;
  struct Case {
    const char* self;
    const char* operand;
    std::string want;
  };
  const char* ints = "qv.Series([1, 2, 3], index=['a', 'b', 'c'], name='s')";
  const char* floats = "qv.Series([1.5, 2.5], index=['a', 'b'], name='s')";
  const char* f32 = "qv.Series(np.array([1.5, 2.5], dtype=np.float32), name='s')";
  const char* tds = "qv.Series([datetime.timedelta(seconds=1)], name='s')";
  const Case cases[] = {
      // A Series keeps its own index, name and values.
      {ints, "qv.Series([7, 8], index=['x', 'y'], name='o')", "o: Int64 [i7, i8] @x,y"},
      // Scalars take the index and name of self.
      {ints, "5", "s: Int64 [i5, i5, i5] @a,b,c"},
      {floats, "2", "s: Float64 [f2, f2] @a,b"},
      {floats, "True", "s: Bool [T, T] @a,b"},
      {f32, "0.1", fmt::format("s: Float64 [f{0}, f{0}] @0,1", static_cast<double>(0.1f))},
      {f32, "16777217", "s: Float64 [f16777216, f16777216] @0,1"},
      // A NaN float against durations is a float NaN, not a missing duration.
      {tds, "float('nan')", "s: Float64 [NA] @0"},
      // A 0-d array behaves as its value.
      {ints, "np.array(4)", "s: Int64 [i4, i4, i4] @a,b,c"},
      {floats, "np.array(2.0)", "s: Float64 [f2, f2] @a,b"},
      // List-likes are laid on the rows of self.
      {ints, "[10, 20, 30]", "s: Int64 [i10, i20, i30] @a,b,c"},
      {ints, "[1, 2]", "ValueError: operands could not be broadcast together with shapes (3,) (2,) "},
      {ints, "object()", ""},
  };
  for (const Case& c : cases) {
    const std::string got = result_or_error([&] { return series_text(series_from_operand(eval(c.operand), engine_series(c.self))); });
    if (c.want.empty()) {
      EXPECT_EQ(got.rfind("TypeError", 0), 0u) << c.operand << " -> " << got;
    } else {
      EXPECT_EQ(got, c.want) << c.operand;
    }
  }
}

TEST(OperandHelpers, SeriesFromOperandWithZone) {
  using namespace operand_helpers_test_local;
  const frame::Series self = engine_series("qv.Series([1, 2], name='s')");
  const frame::Series r = series_from_operand(
      eval("datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc)"), self);
  EXPECT_TRUE(r.values.dtype().is(types::DTypeKind::Datetime64));
  ASSERT_TRUE(r.values.dtype().tz().has_value());
  EXPECT_EQ(columnar::column_len(r.values), 2u);
}

TEST(OperandHelpers, MutablyBorrowedSeriesOperandRaises) {
  using namespace operand_helpers_test_local;
  const frame::Series self = engine_series("qv.Series([1, 2], name='s')");
  nb::object operand = eval("qv.Series([1, 2], name='o')");
  PySeries* s = downcast<PySeries>(operand);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->borrow_flag.try_exclusive());
  const std::string err = error_of([&] { series_from_operand(operand, self); });
  s->borrow_flag.release_exclusive();
  EXPECT_EQ(err, "RuntimeError: Already mutably borrowed");
  // Released, the same operand converts again.
  EXPECT_EQ(series_text(series_from_operand(operand, self)), "o: Int64 [i1, i2] @0,1");
}

TEST(OperandHelpers, NumericScalarProbe) {
  using operand_helpers_test_local::probe;
  struct Case {
    const char* self;
    const char* operand;
    std::string want;
  };
  const char* f64 = "qv.Series([1.0, 2.0])";
  const char* f32 = "qv.Series(np.array([1.0], dtype=np.float32))";
  const char* i64 = "qv.Series([1, 2])";
  const char* i8 = "qv.Series(np.array([1], dtype=np.int8))";
  const Case cases[] = {
      {f64, "1.5", "f1.5"},
      {f64, "3", "f3"},
      {f64, "True", "none"},
      {f64, "2**70", "none"},
      {f64, "np.float64(1.5)", "none"},
      {f64, "'x'", "none"},
      {f32, "0.1", fmt::format("f{}", static_cast<double>(0.1f))},
      {f32, "16777217", "f16777216"},
      {i64, "2", "i2"},
      {i64, "-9223372036854775808", "i-9223372036854775808"},
      {i64, "9223372036854775808", "none"},
      {i64, "2.5", "f2.5"},
      {i64, "False", "none"},
      {i8, "2.5", "none"},
      {i8, "2", "i2"},
      {"qv.Series(['a'])", "1", "none"},
      {"qv.Series([True])", "1", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(probe(c.self, c.operand), c.want) << c.self << " / " << c.operand;
}

TEST(OperandHelpers, FillMissingAgainst) {
  using namespace operand_helpers_test_local;
  struct Case {
    const char* a;
    const char* b;
    types::Scalar fill;
    std::string want;
  };
  const Case cases[] = {
      {"qv.Series([None, 1, None], index=['x', 'y', 'z'], name='a')", "qv.Series([2, None, None], name='b')",
       types::Scalar::int64(0), "a: Float64 [f0, f1, NA] @x,y,z"},
      {"qv.Series([1.5, 2.5], name='a')", "qv.Series([None, 3.0])", types::Scalar::float64(9), "a: Float64 [f1.5, f2.5] @0,1"},
      {"qv.Series(['p', None])", "qv.Series(['q', 'r'])", types::Scalar::utf8("z"), "-: Utf8 ['p', 'z'] @0,1"},
      // The narrow width of a comes back.
      {"qv.Series(np.array([1.5, np.nan], dtype=np.float32))", "qv.Series([1.0, 1.0])", types::Scalar::float64(0.1),
       fmt::format("-: Float64 [f1.5, f{}] @0,1", static_cast<double>(0.1f))},
      // b shorter than a leaves a column shorter than the index: refused, not truncated.
      {"qv.Series([1.0, None, 3.0])", "qv.Series([None])", types::Scalar::float64(0), "ValueError"},
  };
  for (const Case& c : cases) {
    const std::string got = result_or_error([&] {
      return series_text(fill_missing_against(engine_series(c.a), engine_series(c.b), c.fill));
    });
    if (c.want == "ValueError") EXPECT_EQ(got.rfind("ValueError", 0), 0u) << got;
    else EXPECT_EQ(got, c.want) << c.a;
  }
}

TEST(OperandHelpers, BroadcastSeriesToLevel) {
  using namespace operand_helpers_test_local;
  using types::IndexLabel;
  const frame::Series self = engine_series("qv.Series([1, 2, 3, 4], index=['r0', 'r1', 'r2', 'r3'], name='s')");
  const frame::Series other = engine_series("qv.Series([10, 20], index=['a', 'b'], name='o')");
  EXPECT_EQ(series_text(broadcast_series_to_level(
                other, {IndexLabel::utf8("a"), IndexLabel::utf8("a"), IndexLabel::utf8("b"), IndexLabel::utf8("b")}, self)),
            "o: Int64 [i10, i10, i20, i20] @r0,r1,r2,r3");
  // A level value missing from other gives a missing row.
  const std::string got = series_text(broadcast_series_to_level(
      other, {IndexLabel::utf8("b"), IndexLabel::utf8("c"), IndexLabel::utf8("a"), IndexLabel::utf8("a")}, self));
  EXPECT_EQ(got.substr(got.find('[')), "[f20, NA, f10, f10] @r0,r1,r2,r3");
  // Labels that do not match the rows of self are refused.
  EXPECT_EQ(error_of([&] { broadcast_series_to_level(other, {IndexLabel::utf8("a")}, self); }).rfind("ValueError", 0), 0u);
}

}  // namespace qv::py::test
