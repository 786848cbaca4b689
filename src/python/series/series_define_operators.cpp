// The two-operand operators of Series. Each entry serves the plain form (the Series on the
// left) and the reflected form (the Series on the right, the left operand having declined);
// the Series is always the first argument of the operation routine. Operands are only read.
#include <Python.h>

#include "python/frame/frame_class.h"
#include "python/module/class_objects.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/operators/series_operators.h"

namespace qv::py {

namespace {
namespace series_define_operators_local {

using ArithRoutine = frame::Series (*)(const frame::Series&, nb::handle);

// The Series value under a shared borrow, or none when the object is no Series or is being
// changed: that side then declines with NotImplemented instead of raising.
std::optional<SharedRef<PySeries>> try_borrow(nb::handle obj) {
  PySeries* s = downcast<PySeries>(obj);
  if (s == nullptr || !s->borrow_flag.try_shared()) return std::nullopt;
  return std::optional<SharedRef<PySeries>>(std::in_place, *s, nb::borrow(obj));
}

nb::object not_implemented() { return nb::borrow(Py_NotImplemented); }

// A frame operand is left to the frame's own reflected operator, which broadcasts the
// Series along its columns and gives a DataFrame.
bool frame_operand(nb::handle other) { return downcast<PyDataFrame>(other) != nullptr; }

template <ArithRoutine Routine>
nb::object arith_entry(nb::handle series, nb::handle other) {
  auto ref = try_borrow(series);
  if (!ref || frame_operand(other)) return not_implemented();
  frame::Series result = Routine((*ref)->value, other);
  ref.reset();
  return new_series_object(std::move(result));
}

template <ArithRoutine Quotient, ArithRoutine Remainder>
nb::object divmod_entry(nb::handle series, nb::handle other) {
  auto ref = try_borrow(series);
  if (!ref || frame_operand(other)) return not_implemented();
  frame::Series q = Quotient((*ref)->value, other);
  frame::Series r = Remainder((*ref)->value, other);
  ref.reset();
  return series_pair_to_tuple(std::move(q), std::move(r));
}

}  // namespace series_define_operators_local
}  // namespace

void define_series_operators(SeriesClass& cls) {
  using namespace series_define_operators_local;
  cls.def("__add__", &arith_entry<series_op_add>, nb::arg("other").none());
  cls.def("__radd__", &arith_entry<series_op_radd>, nb::arg("other").none());
  cls.def("__sub__", &arith_entry<series_op_sub>, nb::arg("other").none());
  cls.def("__rsub__", &arith_entry<series_op_rsub>, nb::arg("other").none());
  cls.def("__mul__", &arith_entry<series_op_mul>, nb::arg("other").none());
  cls.def("__rmul__", &arith_entry<series_op_rmul>, nb::arg("other").none());
  cls.def("__mod__", &arith_entry<series_op_mod>, nb::arg("other").none());
  cls.def("__rmod__", &arith_entry<series_op_rmod>, nb::arg("other").none());
  cls.def("__truediv__", &arith_entry<series_op_truediv>, nb::arg("other").none());
  cls.def("__rtruediv__", &arith_entry<series_op_rtruediv>, nb::arg("other").none());
  cls.def("__floordiv__", &arith_entry<series_op_floordiv>, nb::arg("other").none());
  cls.def("__rfloordiv__", &arith_entry<series_op_rfloordiv>, nb::arg("other").none());
  // The third operand of pow(a, b, m) is ignored.
  cls.def("__pow__", [](nb::handle s, nb::handle o, nb::handle) { return arith_entry<series_op_pow>(s, o); },
          nb::arg("other"), nb::arg("mod").none() = nb::none());
  cls.def("__rpow__", [](nb::handle s, nb::handle o, nb::handle) { return arith_entry<series_op_rpow>(s, o); },
          nb::arg("other"), nb::arg("mod").none() = nb::none());
  cls.def("__divmod__", &divmod_entry<series_op_floordiv, series_op_mod>, nb::arg("other").none());
  cls.def("__rdivmod__", &divmod_entry<series_op_rfloordiv, series_op_rmod>, nb::arg("other").none());
}

}  // namespace qv::py
