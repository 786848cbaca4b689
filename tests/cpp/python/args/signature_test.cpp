#include <gtest/gtest.h>

#include <string>

#include <nanobind/eval.h>
#include <nanobind/stl/string.h>

#include "python/args/signature.h"
#include "python_test_support.h"

namespace qv::py::test {

namespace {

// A Python callable that binds its call through `sig` and returns, per parameter, the
// argument's repr or "-" when not given, then the extra args and extra kwargs.
nb::object binder(const Signature& sig) {
  return nb::cpp_function([&sig](nb::args args, nb::kwargs kwargs) {
    BoundArgs b = sig.bind(args, kwargs);
    std::string out;
    for (std::size_t i = 0; i < sig.size(); ++i) {
      if (i > 0) out += ",";
      out += b.given(i) ? std::string(nb::repr(b[i]).c_str()) : "-";
    }
    if (b.extra_args.is_valid()) out += std::string(" *") + nb::repr(b.extra_args).c_str();
    if (b.extra_kwargs.is_valid()) out += std::string(" **") + nb::repr(b.extra_kwargs).c_str();
    return nb::str(out.c_str());
  });
}

// Calls `f(<call>)` in Python; the result text, or the error "Class: message".
std::string call(nb::handle f, const std::string& call_args) {
  std::string out;
  const std::string err = error_of([&] {
    nb::dict ns;
    ns["__builtins__"] = nb::module_::import_("builtins");
    ns["f"] = f;
    out = nb::cast<std::string>(nb::eval(nb::str(("f(" + call_args + ")").c_str()), ns));
  });
  return err.empty() ? out : err;
}

}  // namespace

TEST(SignatureParser, BindsAndRefusesWithTheBindingTexts) {
  // rename_axis(mapper=None, /?, index, *, axis=0, copy=None, inplace=False)
  static const Signature sig("NDFrame.rename_axis",
                             {pos_only("self_like"), pos("mapper"), kw_only("index"), kw_only("axis"),
                              kw_only("inplace")});
  nb::object f = binder(sig);
  struct Case {
    const char* args;
    const char* expected;
  };
  const Case cases[] = {
      {"", "-,-,-,-,-"},
      {"1", "1,-,-,-,-"},
      {"1, None", "1,None,-,-,-"},  // None is given, apart from not given
      {"1, mapper='m', axis=0", "1,'m',-,0,-"},
      {"inplace=True", "-,-,-,-,True"},
      {"1, 2, 3", "TypeError: NDFrame.rename_axis() takes from 0 to 2 positional arguments but 3 were given"},
      {"1, 2, mapper=3", "TypeError: NDFrame.rename_axis() got multiple values for argument 'mapper'"},
      {"1, colour=3", "TypeError: NDFrame.rename_axis() got an unexpected keyword argument 'colour'"},
      {"self_like=1", "TypeError: NDFrame.rename_axis() got some positional-only arguments passed as keyword "
                      "arguments: 'self_like'"},
      {"1, 2, 'x'", "TypeError: NDFrame.rename_axis() takes from 0 to 2 positional arguments but 3 were given"},
  };
  for (const Case& c : cases) EXPECT_EQ(call(f, c.args), c.expected) << c.args;
}

TEST(SignatureParser, RequiredArgumentsAndVariadics) {
  static const Signature required("pivot", {pos_required("data"), pos_required("columns"), pos("index"),
                                            kw_only("values", true)});
  nb::object f = binder(required);
  static const Signature variadic("apply", {pos_required("func"), pos("raw")}, true, true);
  nb::object g = binder(variadic);
  static const Signature exact("take", {pos_required("indices")});
  nb::object h = binder(exact);
  struct Case {
    nb::handle fn;
    const char* args;
    const char* expected;
  };
  const Case cases[] = {
      {f, "1, 2, values=3", "1,2,-,3"},
      {f, "1", "TypeError: pivot() missing 1 required positional argument: 'columns'"},
      {f, "", "TypeError: pivot() missing 2 required positional arguments: 'data' and 'columns'"},
      {f, "1, 2", "TypeError: pivot() missing 1 required keyword argument: 'values'"},
      {f, "1, 2, 3, 4", "TypeError: pivot() takes from 2 to 3 positional arguments but 4 were given"},
      {g, "len", "<built-in function len>,- *()"},
      {g, "len, True, 5, x=1", "<built-in function len>,True *(5,) **{'x': 1}"},
      {g, "len, 1, raw=0", "TypeError: apply() got multiple values for argument 'raw'"},
      {h, "1, 2", "TypeError: take() takes 1 positional argument but 2 were given"},
      {h, "indices=[1]", "[1]"},
      {h, "**{'indices': 1, 'axis': 0}", "TypeError: take() got an unexpected keyword argument 'axis'"},
  };
  for (const Case& c : cases) EXPECT_EQ(call(c.fn, c.args), c.expected) << c.args;
}

TEST(SignatureParser, StrictArgumentConversions) {
  EXPECT_TRUE(arg_bool(eval("True"), "inplace"));
  EXPECT_FALSE(arg_bool(eval("np.bool_(False)"), "inplace"));
  EXPECT_EQ(error_of([] { arg_bool(eval("1"), "inplace"); }),
            "TypeError: argument 'inplace': 'int' object cannot be converted to 'PyBool'");
  EXPECT_EQ(error_of([] { arg_bool(eval("None"), "copy"); }),
            "TypeError: argument 'copy': 'NoneType' object cannot be converted to 'PyBool'");
  EXPECT_FALSE(arg_opt_bool(eval("None"), "copy"));
  EXPECT_FALSE(arg_opt_bool(nb::handle(), "copy"));
  EXPECT_EQ(arg_str(eval("'raise'"), "errors"), "raise");
  EXPECT_EQ(error_of([] { arg_str(eval("1"), "errors"); }),
            "TypeError: argument 'errors': 'int' object cannot be converted to 'PyString'");
  EXPECT_EQ(arg_i64(eval("np.int32(-4)"), "n"), -4);
  EXPECT_EQ(arg_i64(eval("True"), "n"), 1);
  EXPECT_EQ(error_of([] { arg_i64(eval("1.5"), "n"); }),
            "TypeError: argument 'n': 'float' object cannot be interpreted as an integer");
  EXPECT_TRUE(error_of([] { arg_i64(eval("2**64"), "n"); }).starts_with("TypeError: argument 'n': "));
  EXPECT_EQ(arg_f64(eval("3"), "q"), 3.0);
  EXPECT_TRUE(error_of([] { arg_f64(eval("'x'"), "q"); }).starts_with("TypeError: argument 'q': "));
  EXPECT_FALSE(PyErr_Occurred());
}

}  // namespace qv::py::test
