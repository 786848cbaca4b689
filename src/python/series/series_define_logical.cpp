// The `&`, `|`, `^` and `@` operators and `dot` of Series.
#include <Python.h>

#include "python/args/signature.h"
#include "python/frame/frame_class.h"
#include "python/module/class_objects.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/operators/series_logical_matmul.h"

namespace qv::py {

namespace {
namespace series_define_logical_local {

template <std::uint8_t Code>
nb::object logical_entry(nb::handle series, nb::handle other) {
  auto ref = try_borrow_shared<PySeries>(series);
  if (!ref) return nb::borrow(Py_NotImplemented);
  return series_logical_op((*ref)->value, other, Code);
}

nb::object matmul_entry(nb::handle series, nb::handle other) {
  auto ref = try_borrow_shared<PySeries>(series);
  if (!ref) return nb::borrow(Py_NotImplemented);
  return series_dot((*ref)->value, other);
}

nb::object dot_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("dot", {pos_required("other")});
  const BoundArgs bound = sig.bind(args, kwargs);
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return series_dot(ref->value, bound[0]);
}

}  // namespace series_define_logical_local
}  // namespace

void define_series_logical(SeriesClass& cls) {
  using namespace series_define_logical_local;
  cls.def("__and__", &logical_entry<0>, nb::arg("other").none());
  cls.def("__rand__", &logical_entry<0>, nb::arg("other").none());
  cls.def("__or__", &logical_entry<1>, nb::arg("other").none());
  cls.def("__ror__", &logical_entry<1>, nb::arg("other").none());
  cls.def("__xor__", &logical_entry<2>, nb::arg("other").none());
  cls.def("__rxor__", &logical_entry<2>, nb::arg("other").none());
  cls.def("__matmul__", &matmul_entry, nb::arg("other").none());
  cls.def("dot", &dot_method, nb::sig("def dot(self, other)"));
}

}  // namespace qv::py
