// Arithmetic through Python objects: when the route is taken, the retry that skips
// missing rows, alignment of Series operands and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "columnar/storage/column_build.h"
#include "frame/model/series.h"
#include "python/operators/object_arith.h"
#include "route_test_support.h"

namespace qv::py::test {

namespace {
namespace object_arith_test_local {

using routes::series_text;

std::string arith(const char* self, const char* operand, const char* op, bool reflected = false) {
  return result_or_error([&] {
    std::optional<frame::Series> r = series_object_arith(engine_series(self), eval(operand), op, reflected);
    return r ? series_text(*r) : std::string("declined");
  });
}

}  // namespace object_arith_test_local
}  // namespace

TEST(OperandRoutesObjectArith, ObjectLikeColumns) {
  using namespace object_arith_test_local;
  struct Case {
    const char* series;
    bool want;
  };
  const Case cases[] = {
      {"qv.Series([1, None], dtype=object)", true},
      {"qv.Series([None, None], dtype=object)", true},
      {"qv.Series([], dtype=object)", true},
      {"qv.Series(['a', 'b'], dtype=object)", false},
      {"qv.Series(['a', None], dtype=object)", false},
      {"qv.Series(['a', 'b'], dtype='string')", false},
      {"qv.Series([[1], [2]])", true},
      {"qv.Series([1.0, 2.0])", false},
      {"qv.Series([1, 2])", false},
  };
  for (const Case& c : cases) EXPECT_EQ(column_is_object_like(engine_series(c.series).values), c.want) << c.series;
}

TEST(OperandRoutesObjectArith, Routes) {
  using namespace object_arith_test_local;
  struct Case {
    const char* self;
    const char* operand;
    const char* op;
    bool reflected;
    std::string want;
  };
  const Case cases[] = {
      // The first pass fails on None + 1; the second skips the missing row.
      {"qv.Series([1, None], dtype=object, name='s')", "1", "add", false, "s: object [2, NA] @0,1"},
      {"qv.Series([1, None], dtype=object)", "10", "sub", true, "-: object [9, NA] @0,1"},
      {"qv.Series([1, 2], dtype=object)", "[10, None]", "mul", false, "-: object [10, NA] @0,1"},
      {"qv.Series([7, 8], dtype=object)", "np.array([2, 3])", "mod", false, "-: object [1, 2] @0,1"},
      {"qv.Series([], dtype=object)", "'x'", "add", false, "-: object [] @"},
      {"qv.Series([None, None], dtype=object)", "5", "add", false, "-: object [NA, NA] @0,1"},
      // 1 ** x is 1 also where x is missing.
      {"qv.Series([2, None], dtype=object)", "1", "pow", true, "-: object [1, 1] @0,1"},
      {"qv.Series([2, None], dtype=object)", "2", "pow", true, "-: object [4, NA] @0,1"},
      {"qv.Series(['a', 'b'], dtype=object)", "1", "add", false,
       "TypeError: can only concatenate str (not \"int\") to str"},
      {"qv.Series([1, 2], dtype=object)", "(1, 2)", "add", false,
       "TypeError: Cannot broadcast np.ndarray with operand of type <class 'tuple'>"},
      {"qv.Series([1, 2], dtype=object)", "[1, 2, 3]", "add", false, "ValueError: Lengths must match"},
      {"qv.Series([1, 2], dtype=object)", "1", "truediv", false, "-: object [1, 2] @0,1"},
      {"qv.Series([1, 2], dtype=object)", "0", "truediv", false, "ZeroDivisionError: division by zero"},
      // Declined: texts with a text, and numbers without objects.
      {"qv.Series(['a', 'b'], dtype=object)", "'x'", "add", false, "declined"},
      {"qv.Series([1.0, 2.0])", "1", "add", false, "declined"},
      // An object array stays object-like after conversion.
      {"qv.Series([1.0, 2.0])", "np.array([1.0, 2.0], dtype=object)", "add", false, "-: object [2, 4] @0,1"},
      {"qv.Series([1.0, 2.0])", "np.array([1.0, 2.0])", "add", false, "declined"},
      // An object array holding a Python object takes a float Series through the route.
      {"qv.Series([1.0, 2.0])", "np.array([decimal.Decimal(1), None], dtype=object)", "mul", false,
       "TypeError: unsupported operand type(s) for *: 'float' and 'decimal.Decimal'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(arith(c.self, c.operand, c.op, c.reflected), c.want) << c.self << " " << c.op << " " << c.operand;
  }
}

TEST(OperandRoutesObjectArith, SeriesOperands) {
  using namespace object_arith_test_local;
  // Aligned on the union of labels; the name survives only when both carry it.
  EXPECT_EQ(arith("qv.Series([1, 2], dtype=object, name='a')",
                  "qv.Series([10, 20], index=[1, 2], dtype=object, name='a')", "add"),
            "a: object [NA, 12, NA] @0,1,2");
  EXPECT_EQ(arith("qv.Series([1, 2], dtype=object, name='a')", "qv.Series([10, 20], dtype=object, name='b')", "add"),
            "-: object [11, 22] @0,1");
  EXPECT_EQ(arith("qv.Series([1, 2], name='a')", "qv.Series([10, None], dtype=object, name='a')", "sub", true),
            "a: object [9, NA] @0,1");
}

TEST(OperandRoutesObjectArith, BusySeriesOperandRaises) {
  using namespace object_arith_test_local;
  const frame::Series self = engine_series("qv.Series([1, 2], dtype=object)");
  nb::object operand = eval("qv.Series([1, 2])");
  PySeries* s = downcast<PySeries>(operand);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->borrow_flag.try_exclusive());
  const std::string err = error_of([&] { series_object_arith(self, operand, "add", false); });
  s->borrow_flag.release_exclusive();
  // Not read as a plain object row by row.
  EXPECT_EQ(err, "RuntimeError: Already mutably borrowed");
  EXPECT_EQ(arith("qv.Series([1, 2], dtype=object)", "qv.Series([1, 2])", "add"), "-: object [2, 4] @0,1");
}

}  // namespace qv::py::test
