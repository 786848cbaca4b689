// The arithmetic and unary operators of Series, the flexible operator methods (add, radd,
// ..., eq, ..., ge, divmod, rdivmod), abs and round. One table drives the flexible methods;
// the slots call the same kernels. Operands are only read.
#include <Python.h>

#include <array>
#include <string>

#include <fmt/format.h>

#include "python/args/signature.h"
#include "python/args/arg_checks.h"
#include "python/frame/frame_class.h"
#include "python/module/class_objects.h"
#include "python/module/module_add.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python/operators/series_arith_kernels.h"
#include "python/operators/series_flex.h"
#include "python/operators/series_round.h"
#include "python/operators/series_unary.h"

namespace qv::py {

namespace {
namespace series_define_operators_local {

using columnar::ArithOp;
using columnar::CompareOp;

nb::object not_implemented() { return nb::borrow(Py_NotImplemented); }

// A frame operand is left to the frame's own reflected operator, which broadcasts the
// Series along its columns and gives a DataFrame.
bool frame_operand(nb::handle other) { return downcast<PyDataFrame>(other) != nullptr; }

template <ArithOp Op, bool Reflected>
nb::object arith_entry(nb::handle series, nb::handle other) {
  auto ref = try_borrow_shared<PySeries>(series);
  if (!ref || frame_operand(other)) return not_implemented();
  frame::Series result = series_op_kernel_dispatch((*ref)->value, other, Op, Reflected);
  ref.reset();
  return new_series_object(std::move(result));
}

template <bool Reflected>
nb::object divmod_entry(nb::handle series, nb::handle other) {
  auto ref = try_borrow_shared<PySeries>(series);
  if (!ref || frame_operand(other)) return not_implemented();
  frame::Series q = series_op_kernel_dispatch((*ref)->value, other, ArithOp::floordiv, Reflected);
  frame::Series r = series_op_kernel_dispatch((*ref)->value, other, ArithOp::mod, Reflected);
  ref.reset();
  return series_pair_to_tuple(std::move(q), std::move(r));
}

// ---- flexible methods ----

enum class FlexForm : std::uint8_t { Single, Pair };

struct FlexEntry {
  const char* name;
  FlexForm form;
  SeriesFlexKernel kernel;  // Pair: the quotient's; the remainder uses mod in the same direction
};

constexpr SeriesFlexKernel arith(ArithOp op, bool reflected) { return {false, op, reflected, CompareOp::Eq}; }
constexpr SeriesFlexKernel cmp(CompareOp op) { return {true, ArithOp::add, false, op}; }

constexpr std::array<FlexEntry, 27> kFlexMethods{{
    {"add", FlexForm::Single, arith(ArithOp::add, false)},
    {"radd", FlexForm::Single, arith(ArithOp::add, true)},
    {"sub", FlexForm::Single, arith(ArithOp::sub, false)},
    {"subtract", FlexForm::Single, arith(ArithOp::sub, false)},
    {"rsub", FlexForm::Single, arith(ArithOp::sub, true)},
    {"mul", FlexForm::Single, arith(ArithOp::mul, false)},
    {"multiply", FlexForm::Single, arith(ArithOp::mul, false)},
    {"rmul", FlexForm::Single, arith(ArithOp::mul, true)},
    {"div", FlexForm::Single, arith(ArithOp::div, false)},
    {"divide", FlexForm::Single, arith(ArithOp::div, false)},
    {"truediv", FlexForm::Single, arith(ArithOp::div, false)},
    {"rdiv", FlexForm::Single, arith(ArithOp::div, true)},
    {"rtruediv", FlexForm::Single, arith(ArithOp::div, true)},
    {"floordiv", FlexForm::Single, arith(ArithOp::floordiv, false)},
    {"rfloordiv", FlexForm::Single, arith(ArithOp::floordiv, true)},
    {"mod", FlexForm::Single, arith(ArithOp::mod, false)},
    {"rmod", FlexForm::Single, arith(ArithOp::mod, true)},
    {"pow", FlexForm::Single, arith(ArithOp::pow, false)},
    {"rpow", FlexForm::Single, arith(ArithOp::pow, true)},
    {"eq", FlexForm::Single, cmp(CompareOp::Eq)},
    {"ne", FlexForm::Single, cmp(CompareOp::Ne)},
    {"lt", FlexForm::Single, cmp(CompareOp::Lt)},
    {"le", FlexForm::Single, cmp(CompareOp::Le)},
    {"gt", FlexForm::Single, cmp(CompareOp::Gt)},
    {"ge", FlexForm::Single, cmp(CompareOp::Ge)},
    {"divmod", FlexForm::Pair, arith(ArithOp::floordiv, false)},
    {"rdivmod", FlexForm::Pair, arith(ArithOp::floordiv, true)},
}};

template <std::size_t I>
PyObject* flex_method(PyObject* self, PyObject* args, PyObject* kwargs) {
  return function_entry([&]() -> nb::object {
    constexpr FlexEntry entry = kFlexMethods[I];
    static const std::string display = fmt::format("Series.{}", entry.name);
    static const Signature sig(display, {pos_required("other"), pos("level"), pos("fill_value"), pos("axis")});
    BoundArgs a = sig.bind(args, kwargs);
    SharedRef<PySeries> ref = extract_shared<PySeries>(self);
    const frame::Series& value = ref->value;
    if constexpr (entry.form == FlexForm::Single) {
      return new_series_object(series_flex_op(value, a[0], a[1], a[2], a[3], entry.kernel));
    } else {
      SeriesFlexKernel remainder = entry.kernel;
      remainder.arith = ArithOp::mod;
      frame::Series q = series_flex_op(value, a[0], a[1], a[2], a[3], entry.kernel);
      frame::Series r = series_flex_op(value, a[0], a[1], a[2], a[3], remainder);
      return series_pair_to_tuple(std::move(q), std::move(r));
    }
  });
}

// Native method records, so that each method shows its text signature
// ("add($self, other, level=None, fill_value=None, axis=None)").
template <std::size_t... I>
void define_flex_methods(SeriesClass& cls, std::index_sequence<I...>) {
  static std::array<std::string, sizeof...(I)> docs;
  static std::array<PyMethodDef, sizeof...(I)> defs;
  auto one = [&](auto index) {
    constexpr std::size_t k = decltype(index)::value;
    docs[k] = fmt::format("{}($self, other, level=None, fill_value=None, axis=None)\n--\n\n", kFlexMethods[k].name);
    defs[k] = PyMethodDef{kFlexMethods[k].name,
                          reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&flex_method<k>)),
                          METH_VARARGS | METH_KEYWORDS, docs[k].c_str()};
  };
  // Filled once: the records must outlive every descriptor made from them.
  static const bool filled = ((one(std::integral_constant<std::size_t, I>{}), ...), true);
  (void)filled;
  add_method_records(cls, defs);
}

// ---- unary operators, abs, round ----

template <SeriesUnaryOp Op>
nb::object unary_entry(nb::handle self) {
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return new_series_object(series_unary_slot(ref->value, Op));
}

nb::object abs_method(nb::handle self) {
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return new_series_object(series_abs_method(ref->value));
}

nb::object round_method(nb::handle self, nb::args args, nb::kwargs kwargs) {
  static const Signature sig("Series.round", {pos("decimals")}, false, true);
  BoundArgs a = sig.bind(args, kwargs);
  const std::int32_t decimals = a.given(0) ? decimals_arg(a[0], "decimals") : 0;
  check_unexpected_kwargs("round", a.extra_kwargs);
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return new_series_object(series_round_py(ref->value, decimals));
}

// round(s) and round(s, n): None stands for 0 places.
nb::object dunder_round(nb::handle self, nb::handle ndigits) {
  const std::int32_t decimals = ndigits.is_none() ? 0 : decimals_arg(ndigits, "ndigits");
  SharedRef<PySeries> ref = extract_shared<PySeries>(self);
  return new_series_object(series_round_py(ref->value, decimals));
}

}  // namespace series_define_operators_local
}  // namespace

void define_series_operators(SeriesClass& cls) {
  using namespace series_define_operators_local;
  cls.def("__add__", &arith_entry<ArithOp::add, false>, nb::arg("other").none());
  cls.def("__radd__", &arith_entry<ArithOp::add, true>, nb::arg("other").none());
  cls.def("__sub__", &arith_entry<ArithOp::sub, false>, nb::arg("other").none());
  cls.def("__rsub__", &arith_entry<ArithOp::sub, true>, nb::arg("other").none());
  cls.def("__mul__", &arith_entry<ArithOp::mul, false>, nb::arg("other").none());
  cls.def("__rmul__", &arith_entry<ArithOp::mul, true>, nb::arg("other").none());
  cls.def("__mod__", &arith_entry<ArithOp::mod, false>, nb::arg("other").none());
  cls.def("__rmod__", &arith_entry<ArithOp::mod, true>, nb::arg("other").none());
  cls.def("__truediv__", &arith_entry<ArithOp::div, false>, nb::arg("other").none());
  cls.def("__rtruediv__", &arith_entry<ArithOp::div, true>, nb::arg("other").none());
  cls.def("__floordiv__", &arith_entry<ArithOp::floordiv, false>, nb::arg("other").none());
  cls.def("__rfloordiv__", &arith_entry<ArithOp::floordiv, true>, nb::arg("other").none());
  // The third operand of pow(a, b, m) is ignored.
  cls.def("__pow__", [](nb::handle s, nb::handle o, nb::handle) { return arith_entry<ArithOp::pow, false>(s, o); },
          nb::arg("other").none(), nb::arg("mod").none() = nb::none());
  cls.def("__rpow__", [](nb::handle s, nb::handle o, nb::handle) { return arith_entry<ArithOp::pow, true>(s, o); },
          nb::arg("other").none(), nb::arg("mod").none() = nb::none());
  cls.def("__divmod__", &divmod_entry<false>, nb::arg("other").none());
  cls.def("__rdivmod__", &divmod_entry<true>, nb::arg("other").none());

  define_flex_methods(cls, std::make_index_sequence<kFlexMethods.size()>{});

  cls.def("__neg__", &unary_entry<SeriesUnaryOp::Neg>);
  cls.def("__pos__", &unary_entry<SeriesUnaryOp::Pos>);
  cls.def("__abs__", &unary_entry<SeriesUnaryOp::Abs>);
  cls.def("__invert__", &unary_entry<SeriesUnaryOp::Invert>);
  cls.def("abs", &abs_method, nb::sig("def abs(self)"));
  cls.def("round", &round_method, nb::sig("def round(self, decimals=0, **kwargs)"));
  cls.def("__round__", &dunder_round, nb::arg("ndigits").none() = nb::none());
}

}  // namespace qv::py
