// List-like, scalar and datetime operands of the Series operators, as the operator kernels
// receive them: lengths, broadcasting, result names and zones.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <nanobind/stl/string.h>

#include "columnar/storage/column.h"
#include "columnar/storage/validity.h"
#include "python/module/objects.h"
#include "python/operators/operand_scalars.h"
#include "python/operators/operand_shapes.h"
#include "python/operators/scalar_column.h"
#include "operator_test_support.h"
#include "python_test_support.h"
#include "types/dtype.h"
#include "types/scalar.h"

namespace qv::py::test {

namespace {
namespace operand_shapes_test_local {

std::string values_text(const columnar::Column& c) {
  std::string out = types::dtype_debug(c.dtype()) + " [";
  const auto values = columnar::column_values(c);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ", ";
    const types::Scalar& v = values[i];
    if (!columnar::validity_is_valid(c.validity(), i)) out += "NA";
    else if (v.is(types::ScalarTag::Int64)) out += std::to_string(v.as_int64());
    else if (v.is(types::ScalarTag::Float64)) out += fmt::format("{}", v.as_f64());
    else if (v.is(types::ScalarTag::Bool)) out += v.as_bool() ? "T" : "F";
    else if (v.is(types::ScalarTag::Utf8)) out += "'" + v.as_utf8() + "'";
    else out += types::scalar_debug(v);
  }
  return out + "]";
}

// "name: dtype [values] @rows", "declined", or the raised error.
std::string listlike(const std::string& operand, bool compare, const std::string& self = "qv.Series([1, 2, 3], name='s')") {
  const frame::Series series = engine_series(self);
  std::string out;
  const std::string err = error_of([&] {
    std::optional<frame::Series> r = listlike_operand_series(eval(operand), series, compare);
    if (!r) {
      out = "declined";
      return;
    }
    out = (r->name.text.empty() ? std::string("-") : r->name.text) + ": " + values_text(r->values) +
          fmt::format(" @{}", index::index_len(r->index));
  });
  return err.empty() ? out : err;
}

}  // namespace operand_shapes_test_local
}  // namespace

TEST(OperandShapes, ListLikeOperands) {
  using operand_shapes_test_local::listlike;
  struct Case {
    const char* operand;
    bool compare;
    const char* want;
  };
  const Case cases[] = {
      {"[10, 20, 30]", false, "s: Int64 [10, 20, 30] @3"},
      {"(1.5, 2.5, 3.5)", true, "s: Float64 [1.5, 2.5, 3.5] @3"},
      {"[1, None, 3]", false, "s: Float64 [1, NA, 3] @3"},
      {"['a', 'b', 'c']", true, "s: Utf8 ['a', 'b', 'c'] @3"},
      {"np.array([1, 2, 3], dtype=np.int64)", false, "s: Int64 [1, 2, 3] @3"},
      {"(lambda i: (setattr(i, 'name', 'k'), i)[1])(qv.Series([1, 2, 3], index=[4, 5, 6]).index)", false,
       "k: Int64 [4, 5, 6] @3"},
      {"qv.Series([1, 2, 3], index=[4, 5, 6]).index", false, "-: Int64 [4, 5, 6] @3"},
      {"range(3)", false, "s: Int64 [0, 1, 2] @3"},
      // List subclasses count; their length is only a hint.
      {"type('L', (list,), {'__len__': lambda self: 1 / 0})([1, 2, 3])", false, "s: Int64 [1, 2, 3] @3"},
      // One value is repeated for arithmetic only.
      {"[7]", false, "s: Int64 [7, 7, 7] @3"},
      {"np.array([2.5])", false, "s: Float64 [2.5, 2.5, 2.5] @3"},
      {"[7]", true, "ValueError: ('Lengths must match to compare', 3, 1)"},
      {"[1, 2]", false, "ValueError: operands could not be broadcast together with shapes (3,) (2,) "},
      {"[1, 2]", true, "ValueError: ('Lengths must match to compare', 3, 2)"},
      {"np.array([1, 2, 3, 4])", false, "ValueError: operands could not be broadcast together with shapes (3,) (4,) "},
      // Scalars and 0-dimensional arrays are not list-like.
      {"np.array(5)", false, "declined"},
      {"5", false, "declined"},
      {"'abc'", true, "declined"},
      {"None", false, "declined"},
      // Conversion errors are raised as they are.
      {"[1, object()]", false, "TypeError"},
      {"np.zeros((3, 2))", false, "ValueError"},
  };
  for (const Case& c : cases) {
    const std::string got = listlike(c.operand, c.compare);
    EXPECT_TRUE(got.starts_with(c.want)) << c.operand << " compare=" << c.compare << " -> " << got;
  }
}

TEST(OperandShapes, ListLikeLengthErrorArgumentsAndEmptySeries) {
  using operand_shapes_test_local::listlike;
  const frame::Series series = engine_series("qv.Series([1, 2, 3])");
  try {
    listlike_operand_series(eval("[1, 2]"), series, true);
    FAIL() << "no error";
  } catch (nb::python_error& e) {
    EXPECT_TRUE(e.matches(PyExc_ValueError));
    nb::tuple args = nb::borrow<nb::tuple>(nb::handle(e.value()).attr("args"));
    ASSERT_EQ(nb::len(args), 3u);
    EXPECT_EQ(nb::cast<std::string>(args[0]), "Lengths must match to compare");
    EXPECT_EQ(nb::cast<int>(args[1]), 3);
    EXPECT_EQ(nb::cast<int>(args[2]), 2);
  }
  EXPECT_EQ(listlike("[]", false, "qv.Series([], dtype='float64', name='e')").substr(0, 3), "e: ");
  EXPECT_EQ(listlike("[1]", true, "qv.Series([], dtype='float64')"), "ValueError: ('Lengths must match to compare', 0, 1)");
}

TEST(OperandShapes, ZeroDimensionalArraysUnwrap) {
  struct Case {
    const char* expr;
    const char* want;  // repr of the result
  };
  const Case cases[] = {
      {"np.array(5)", "5"},
      {"np.array(2.5)", "2.5"},
      {"np.array('x')", "'x'"},
      {"np.array([5])", "array([5])"},
      {"7", "7"},
      {"'ab'", "'ab'"},
  };
  for (const Case& c : cases) {
    nb::object out = unwrap_zero_dim_array(eval(c.expr));
    EXPECT_EQ(nb::cast<std::string>(nb::repr(out)), c.want) << c.expr;
  }
}

TEST(OperandShapes, BroadcastScalars) {
  using operand_shapes_test_local::values_text;
  using types::Scalar;
  const Scalar nan = Scalar::null(types::NullKind::NaN);
  struct Case {
    Scalar value;
    std::uint64_t n;
    const char* column;      // broadcast_scalar_column
    const char* for_column;  // broadcast_scalar_for_column
  };
  const Case cases[] = {
      {Scalar::float64(1.5), 3, "Float64 [1.5, 1.5, 1.5]", "Float64 [1.5, 1.5, 1.5]"},
      {Scalar::int64(-4), 2, "Int64 [-4, -4]", "Int64 [-4, -4]"},
      {Scalar::boolean(true), 2, "Bool [T, T]", "Bool [T, T]"},
      {Scalar::utf8("x"), 2, "Utf8 ['x', 'x']", "Utf8 ['x', 'x']"},
      // An empty column keeps the scalar's dtype only for a column set to it.
      {Scalar::float64(1.5), 0, nullptr, "Float64 []"},
      {Scalar::int64(1), 0, nullptr, "Int64 []"},
      {Scalar::boolean(false), 0, nullptr, "Bool []"},
      {nan, 3, nullptr, "Float64 [NA, NA, NA]"},
      {nan, 0, nullptr, "Float64 []"},
  };
  for (const Case& c : cases) {
    const std::string label = types::scalar_debug(c.value) + fmt::format(" x{}", c.n);
    if (c.column) {
      EXPECT_EQ(values_text(broadcast_scalar_column(c.value, c.n)), c.column) << label;
    }
    EXPECT_EQ(values_text(broadcast_scalar_for_column(c.value, c.n)), c.for_column) << label;
  }
  // Lengths always match the request, whatever the dtype.
  EXPECT_EQ(columnar::column_len(broadcast_scalar_column(Scalar::float64(1.5), 0)), 0u);
  EXPECT_EQ(columnar::column_len(broadcast_scalar_column(nan, 4)), 4u);
}

TEST(OperandShapes, OperandZones) {
  struct Case {
    const char* expr;
    const char* want;  // "" for none, else the zone or the error's start
  };
  const Case cases[] = {
      {"datetime.datetime(2024, 1, 2)", ""},
      {"datetime.datetime(2024, 1, 2, tzinfo=datetime.timezone.utc)", "UTC"},
      {"datetime.datetime(2024, 1, 2, tzinfo=__import__('zoneinfo').ZoneInfo('Europe/Paris'))", "Europe/Paris"},
      {"qv.Series([datetime.datetime(2024, 1, 2)]).tolist()[0]", ""},
      {"qv.Series([datetime.datetime(2024, 1, 2, tzinfo=__import__('zoneinfo').ZoneInfo('Asia/Tokyo'))]).tolist()[0]",
       "Asia/Tokyo"},
      {"datetime.datetime(2024, 1, 2, tzinfo=datetime.timezone(datetime.timedelta(hours=-8)))", "UTC-08:00"},
      // A tzinfo that names no known zone is refused, not guessed.
      {"datetime.datetime(2024, 1, 2, tzinfo=type('Tz', (datetime.tzinfo,), {'__str__': lambda self: 'Mars/Base'})())",
       "Mars/Base"},
      {"datetime.date(2024, 1, 2)", ""},
      {"'2024-01-02'", ""},
      {"5", ""},
  };
  ASSERT_NE(downcast<PyTimestamp>(eval(cases[3].expr)), nullptr);
  for (const Case& c : cases) {
    std::string got;
    const std::string err = error_of([&] { got = operand_tz_name(eval(c.expr)).value_or(""); });
    if (err.empty()) {
      EXPECT_EQ(got, c.want) << c.expr;
    } else {
      EXPECT_NE(err.find(c.want), std::string::npos) << c.expr << " -> " << err;
      EXPECT_TRUE(std::string(c.want).starts_with("Mars")) << c.expr << " -> " << err;
    }
  }
}

}  // namespace qv::py::test
