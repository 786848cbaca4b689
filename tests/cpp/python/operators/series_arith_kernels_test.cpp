// A Series operand that is being changed while an operator reads it must fail the
// operation, never be read as some other kind of operand.
#include <gtest/gtest.h>

#include <string>

#include <nanobind/stl/string.h>

#include "python/module/objects.h"
#include "python/operators/series_arith_kernels.h"
#include "python_test_support.h"

namespace qv::py::test {

TEST(SeriesArithOperand, MutablyBorrowedSeriesOperandRaises) {
  nb::object self_obj = eval("qv.Series([1, 2], dtype='int8')");
  const frame::Series self = downcast<PySeries>(self_obj)->value;
  nb::object operand = eval("qv.Series([1, 2], dtype='int16')");
  PySeries* s = downcast<PySeries>(operand);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->borrow_flag.try_exclusive());
  for (columnar::ArithOp op : {columnar::ArithOp::add, columnar::ArithOp::mod, columnar::ArithOp::pow}) {
    for (bool reflected : {false, true}) {
      const std::string err = error_of([&] { series_op_kernel_dispatch(self, operand, op, reflected); });
      EXPECT_EQ(err, "RuntimeError: Already mutably borrowed") << static_cast<int>(op) << reflected;
    }
  }
  // The finishing step reads the operand's width: a busy Series is the same error there.
  const std::string finish_err = error_of([&] { finish_arith_result(self, self, operand, false); });
  s->borrow_flag.release_exclusive();
  EXPECT_EQ(finish_err, "RuntimeError: Already mutably borrowed");
  // Released, the operand's width decides again: int8 with int16 gives int16.
  const frame::Series r = series_op_kernel_dispatch(self, operand, columnar::ArithOp::add, false);
  ASSERT_TRUE(r.values.narrow_width().has_value());
  EXPECT_EQ(*r.values.narrow_width(), types::NarrowWidth::Int16);
}

}  // namespace qv::py::test
