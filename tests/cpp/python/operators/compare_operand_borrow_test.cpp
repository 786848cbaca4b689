// A comparison operand that is being changed is refused with the borrow error instead of
// being read as a list of its rows. Python code cannot hold such a borrow while comparing,
// so the state is made here.
#include <gtest/gtest.h>

#include <string>

#include <nanobind/stl/string.h>

#include "columnar/compare/scalar_compare.h"
#include "python/module/objects.h"
#include "python/operators/frame_compare_dispatch.h"
#include "python/operators/series_compare_kernels.h"
#include "python_test_support.h"

namespace qv::py::test {

namespace {
namespace compare_operand_borrow_test_local {

// `body` run while `obj` (a Series) is mutably borrowed; the raised error's text.
template <class F>
std::string while_busy(nb::handle obj, F&& body) {
  PySeries* s = downcast<PySeries>(obj);
  if (s == nullptr || !s->borrow_flag.try_exclusive()) return "could not borrow";
  std::string err = error_of(body);
  s->borrow_flag.release_exclusive();
  return err;
}

}  // namespace compare_operand_borrow_test_local
}  // namespace

TEST(CompareOperandBorrow, BusySeriesOperandRaisesForEveryOperator) {
  using namespace compare_operand_borrow_test_local;
  nb::object self_obj = eval("qv.Series([1, 2], name='s')");
  const frame::Series self = downcast<PySeries>(self_obj)->value;
  nb::object operand = eval("qv.Series([1, 2], name='o')");
  for (const auto op : {columnar::CompareOp::Eq, columnar::CompareOp::Ne, columnar::CompareOp::Lt,
                        columnar::CompareOp::Ge}) {
    EXPECT_EQ(while_busy(operand, [&] { series_compare_kernel(self, operand, op); }),
              "RuntimeError: Already mutably borrowed");
  }
}

TEST(CompareOperandBorrow, BusySeriesOperandOfAFrameRaises) {
  using namespace compare_operand_borrow_test_local;
  nb::object frame_obj = eval("qv.DataFrame({'a': [1, 2]})");
  const frame::DataFrame self = downcast<PyDataFrame>(frame_obj)->value;
  nb::object operand = eval("qv.Series([1], index=['a'])");
  EXPECT_EQ(while_busy(operand, [&] { frame_compare_dispatch(self, operand, columnar::CompareOp::Eq); }),
            "RuntimeError: Already mutably borrowed");
  EXPECT_EQ(while_busy(operand,
                       [&] { frame_flex_compare(self, operand, nb::handle(), nb::handle(), columnar::CompareOp::Lt); }),
            "RuntimeError: Already mutably borrowed");
}

}  // namespace qv::py::test
