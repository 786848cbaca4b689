// A Series operand that is being changed must be refused by the flexible methods, never
// read through another route (as a list of its values, or as "no Series").
#include <gtest/gtest.h>

#include <string>

#include "python/module/objects.h"
#include "python/operators/series_flex.h"
#include "operator_test_support.h"
#include "python_test_support.h"

namespace qv::py::test {

namespace {
namespace series_flex_operand_test_local {

// The error of one flexible add while `operand` is held for writing.
std::string busy_error(const frame::Series& self, nb::handle operand, nb::handle level, nb::handle fill) {
  PySeries* s = downcast<PySeries>(operand);
  EXPECT_NE(s, nullptr);
  EXPECT_TRUE(s->borrow_flag.try_exclusive());
  const std::string err = error_of([&] { series_flex_op(self, operand, level, fill, nb::handle(), SeriesFlexKernel{}); });
  s->borrow_flag.release_exclusive();
  return err;
}

}  // namespace series_flex_operand_test_local
}  // namespace

TEST(SeriesFlexOperand, BusySeriesOperandIsRefusedOnEveryRoute) {
  using namespace series_flex_operand_test_local;
  const frame::Series flat = engine_series("qv.Series([1.0, 2.0], index=['a', 'b'])");
  const frame::Series two_level =
      engine_series("qv.DataFrame({'k': ['x', 'y'], 'n': [1, 2], 'v': [1, 2]}).set_index(['k', 'n'])['v']");
  nb::object same = eval("qv.Series([1.0, 2.0], index=['a', 'b'])");
  nb::object other_labels = eval("qv.Series([1.0, 2.0], index=['b', 'c'])");
  nb::object by_level = eval("qv.Series([10, 20], index=['x', 'y'])");
  nb::object zero = eval("0");
  nb::object level0 = eval("0");

  const std::string busy = "RuntimeError: Already mutably borrowed";
  EXPECT_EQ(busy_error(flat, same, nb::handle(), nb::handle()), busy);
  EXPECT_EQ(busy_error(flat, other_labels, nb::handle(), nb::handle()), busy);
  EXPECT_EQ(busy_error(flat, same, nb::handle(), zero), busy);
  EXPECT_EQ(busy_error(flat, other_labels, nb::handle(), zero), busy);
  EXPECT_EQ(busy_error(two_level, by_level, level0, nb::handle()), busy);

  // Released, the same operands are read as Series again.
  const frame::Series r = series_flex_op(flat, other_labels, nb::handle(), zero, nb::handle(), SeriesFlexKernel{});
  EXPECT_EQ(index::index_len(r.index), 3u);
}

}  // namespace qv::py::test
