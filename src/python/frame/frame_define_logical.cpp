// The `&`, `|`, `^` and `@` operators and `dot` of DataFrame.
#include "python/args/signature.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_class.h"
#include "python/module/class_objects.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/operators/frame_logical_matmul.h"

namespace qv::py {

namespace {
namespace frame_define_logical_local {

// The frame of `self` borrowed for reading, or nothing when it is mutably borrowed (the
// slot then answers NotImplemented).
template <class Body>
nb::object with_frame_or_not_implemented(nb::handle self, Body&& body) {
  auto ref = try_borrow_shared<PyDataFrame>(self);
  if (!ref) return nb::borrow(Py_NotImplemented);
  return body((*ref)->value);
}

nb::object wrap(frame::DataFrame value) { return new_dataframe_object(std::move(value)); }

void def_logical(FrameClass& cls, const char* name, const char* rname, frame::LogicalOp op) {
  auto body = [op](nb::handle self, nb::handle other) {
    return with_frame_or_not_implemented(self, [&](const frame::DataFrame& f) {
      return wrap(frame_logical_operator(f, other, op));
    });
  };
  cls.def(name, body, nb::arg("other").none());
  cls.def(rname, body, nb::arg("other").none());
}

nb::object dot_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("dot", {pos_required("other")});
  const BoundArgs bound = sig.bind(args, kwargs);
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  return frame_dot_py(ref->value, bound[0]);
}

}  // namespace frame_define_logical_local
}  // namespace

void define_frame_logical(FrameClass& cls) {
  using namespace frame_define_logical_local;
  def_logical(cls, "__and__", "__rand__", frame::LogicalOp::And);
  def_logical(cls, "__or__", "__ror__", frame::LogicalOp::Or);
  def_logical(cls, "__xor__", "__rxor__", frame::LogicalOp::Xor);
  // Only the forward product: x @ df is for x to decide.
  cls.def("__matmul__", [](nb::handle self, nb::handle other) {
    return with_frame_or_not_implemented(self, [&](const frame::DataFrame& f) { return frame_dot_py(f, other); });
  }, nb::arg("other").none());
  cls.def("dot", &dot_method, nb::sig("def dot(self, other)"));
}

}  // namespace qv::py
