// DataFrame number-protocol slots, rfloordiv and the numpy ufunc hook.
#include <string>

#include "frame/model/frame_unary.h"
#include "python/args/signature.h"
#include "python/errors/py_errors.h"
#include "python/frame/frame_class.h"
#include "python/module/class_objects.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/operators/frame_operators.h"

namespace qv::py {

namespace {
namespace frame_define_operators_local {

nb::object not_implemented() { return nb::borrow(Py_NotImplemented); }

// The frame of `self` borrowed for reading, or nothing when it is mutably borrowed (the
// slot then answers NotImplemented and Python goes on with its own rules).
template <class Body>
nb::object with_frame_or_not_implemented(nb::handle self, Body&& body) {
  PyDataFrame* v = downcast<PyDataFrame>(self);
  if (v == nullptr || !v->borrow_flag.try_shared()) return not_implemented();
  SharedRef<PyDataFrame> ref(*v, nb::borrow(self));
  return body(ref->value);
}

nb::object wrap(frame::DataFrame value) { return new_dataframe_object(std::move(value)); }

void def_arith(FrameClass& cls, const char* name, const char* rname, ArithOp op, const char* symbol) {
  cls.def(name, [op, symbol](nb::handle self, nb::handle other) {
    return with_frame_or_not_implemented(self, [&](const frame::DataFrame& f) {
      return wrap(frame_arith_operator(f, other, op, false, symbol));
    });
  }, nb::arg("other").none());
  cls.def(rname, [op, symbol](nb::handle self, nb::handle other) {
    return with_frame_or_not_implemented(self, [&](const frame::DataFrame& f) {
      return wrap(frame_arith_operator(f, other, op, true, symbol));
    });
  }, nb::arg("other").none());
}

nb::object divmod_of(nb::handle self, nb::handle other, bool reflected) {
  return with_frame_or_not_implemented(self, [&](const frame::DataFrame& f) {
    frame::DataFrame quotient = frame_arith_operator(f, other, ArithOp::floordiv, reflected, "//");
    frame::DataFrame remainder = frame_arith_operator(f, other, ArithOp::mod, reflected, "%");
    return dataframe_pair_to_tuple(std::move(quotient), std::move(remainder));
  });
}

}  // namespace frame_define_operators_local
}  // namespace

void define_frame_operators(FrameClass& cls) {
  using namespace frame_define_operators_local;
  def_arith(cls, "__add__", "__radd__", ArithOp::add, "+");
  def_arith(cls, "__sub__", "__rsub__", ArithOp::sub, "-");
  def_arith(cls, "__mul__", "__rmul__", ArithOp::mul, "*");
  def_arith(cls, "__truediv__", "__rtruediv__", ArithOp::div, "/");
  def_arith(cls, "__mod__", "__rmod__", ArithOp::mod, "%");
  def_arith(cls, "__floordiv__", "__rfloordiv__", ArithOp::floordiv, "//");
  // The modulus of the three-argument pow() is not used.
  cls.def(
      "__pow__",
      [](nb::handle self, nb::handle other, nb::handle) {
        return with_frame_or_not_implemented(self, [&](const frame::DataFrame& f) {
          return wrap(frame_arith_operator(f, other, ArithOp::pow, false, "**"));
        });
      },
      nb::arg("other").none(), nb::arg("mod").none() = nb::none());
  cls.def(
      "__rpow__",
      [](nb::handle self, nb::handle other, nb::handle) {
        return with_frame_or_not_implemented(self, [&](const frame::DataFrame& f) {
          return wrap(frame_arith_operator(f, other, ArithOp::pow, true, "**"));
        });
      },
      nb::arg("other").none(), nb::arg("mod").none() = nb::none());
  cls.def("__divmod__", [](nb::handle self, nb::handle other) { return divmod_of(self, other, false); },
          nb::arg("other").none());
  cls.def("__rdivmod__", [](nb::handle self, nb::handle other) { return divmod_of(self, other, true); },
          nb::arg("other").none());
  cls.def("__invert__", [](nb::handle self) {
    SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
    return wrap(frame_unary_operator(ref->value, "invert", &frame::frame_invert));
  });
  cls.def("rfloordiv", [](nb::handle self, nb::args args, nb::kwargs kwargs) {
    static const Signature sig("DataFrame.rfloordiv",
                               {pos_required("other"), pos("axis"), pos("level"), pos("fill_value")});
    BoundArgs a = sig.bind(args, kwargs);
    SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
    return wrap(frame_flex_arith(ref->value, "rfloordiv", a[0], a[1], a[2], a[3], ArithOp::floordiv, true));
  }, nb::sig("def rfloordiv(self, other, axis=None, level=None, fill_value=None)"));
}

}  // namespace qv::py
