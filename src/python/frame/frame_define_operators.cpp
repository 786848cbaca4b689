// DataFrame number-protocol slots, unary operators and the flexible arithmetic methods.
#include <optional>
#include <string>

#include <nanobind/stl/string.h>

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

// The frame of `self` borrowed for reading, or nothing when it is mutably borrowed (the
// slot then answers NotImplemented and Python goes on with its own rules).
template <class Body>
nb::object with_frame_or_not_implemented(nb::handle self, Body&& body) {
  auto ref = try_borrow_shared<PyDataFrame>(self);
  if (!ref) return nb::borrow(Py_NotImplemented);
  return body((*ref)->value);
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


void def_unary(FrameClass& cls, const char* slot, const char* name, FrameUnaryKernel kernel) {
  cls.def(slot, [name, kernel](nb::handle self) {
    SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
    return wrap(frame_unary_operator(ref->value, name, kernel));
  });
}

// One row per flexible method: its Python name, the operation and whether self is the
// right operand.
struct FlexEntry {
  const char* name;
  ArithOp op;
  bool reflected;
};

constexpr FlexEntry kFlexMethods[] = {
    {"add", ArithOp::add, false},           {"radd", ArithOp::add, true},
    {"sub", ArithOp::sub, false},           {"subtract", ArithOp::sub, false},
    {"rsub", ArithOp::sub, true},           {"mul", ArithOp::mul, false},
    {"multiply", ArithOp::mul, false},      {"rmul", ArithOp::mul, true},
    {"truediv", ArithOp::div, false},       {"div", ArithOp::div, false},
    {"divide", ArithOp::div, false},        {"rtruediv", ArithOp::div, true},
    {"rdiv", ArithOp::div, true},           {"mod", ArithOp::mod, false},
    {"rmod", ArithOp::mod, true},           {"pow", ArithOp::pow, false},
    {"rpow", ArithOp::pow, true},           {"floordiv", ArithOp::floordiv, false},
    {"rfloordiv", ArithOp::floordiv, true},
};

void def_flex(FrameClass& cls, const FlexEntry& e) {
  // The parser and the text signature live as long as the process: the class is defined
  // once per process.
  struct Parts {
    std::string name;
    std::string text;
    std::optional<Signature> sig;
  };
  auto* parts = new Parts{std::string("DataFrame.") + e.name,
                          std::string("def ") + e.name + "(self, other, axis=None, level=None, fill_value=None)",
                          std::nullopt};
  parts->sig.emplace(Signature(parts->name, {pos_required("other"), pos("axis"), pos("level"), pos("fill_value")}));
  const FlexEntry entry = e;
  cls.def(e.name, [entry, parts](nb::handle self, nb::args args, nb::kwargs kwargs) {
    BoundArgs a = parts->sig->bind(args, kwargs);
    SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
    return wrap(frame_flex_arith(ref->value, entry.name, a[0], a[1], a[2], a[3], entry.op, entry.reflected));
  }, nb::sig(parts->text.c_str()));
}

nb::object flex_divmod(nb::handle self, nb::args args, nb::kwargs kwargs, bool reflected) {
  static const Signature forward("DataFrame.divmod", {pos_required("other")});
  static const Signature backward("DataFrame.rdivmod", {pos_required("other")});
  BoundArgs a = (reflected ? backward : forward).bind(args, kwargs);
  SharedRef<PyDataFrame> ref = extract_shared<PyDataFrame>(self);
  const nb::handle none;
  frame::DataFrame quotient = frame_flex_arith(ref->value, reflected ? "rfloordiv" : "floordiv", a[0], none, none,
                                               none, ArithOp::floordiv, reflected);
  frame::DataFrame remainder =
      frame_flex_arith(ref->value, reflected ? "rmod" : "mod", a[0], none, none, none, ArithOp::mod, reflected);
  return dataframe_pair_to_tuple(std::move(quotient), std::move(remainder));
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
  def_unary(cls, "__invert__", "invert", &frame::frame_invert);
  def_unary(cls, "__neg__", "neg", &frame::frame_neg);
  def_unary(cls, "__pos__", "pos", &frame::frame_pos);
  def_unary(cls, "__abs__", "abs", &frame::frame_abs);
  def_unary(cls, "abs", "abs", &frame::frame_abs);
  for (const FlexEntry& e : kFlexMethods) def_flex(cls, e);
  cls.def("divmod", [](nb::handle self, nb::args args, nb::kwargs kwargs) {
    return flex_divmod(self, args, kwargs, false);
  }, nb::sig("def divmod(self, other)"));
  cls.def("rdivmod", [](nb::handle self, nb::args args, nb::kwargs kwargs) {
    return flex_divmod(self, args, kwargs, true);
  }, nb::sig("def rdivmod(self, other)"));
}

}  // namespace qv::py
