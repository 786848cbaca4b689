// case_when operands: callables, Series, scalars (texts and tuples included) and iterables
// laid over the calling Series' rows.
#include <string>

#include <gtest/gtest.h>
#include <nanobind/stl/string.h>

#include "frame/model/series.h"
#include "python/indexing/case_when_args.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python_test_support.h"

namespace qv::py::test {

namespace {
namespace case_when_args_test_local {

frame::Series cw_target() {
  return frame::series_clone(downcast<PySeries>(eval("qv.Series([1, 2, 3], index=['a', 'b', 'c'], name='n')"))->value);
}

// "name|labels|values|dtype" of an engine Series, read back through Python.
std::string cw_text(const frame::Series& s) {
  nb::object obj = new_series_object(frame::series_clone(s));
  nb::object list = nb::module_::import_("builtins").attr("list");
  return repr_of(obj.attr("name")) + "|" + repr_of(list(obj.attr("index"))) + "|" + repr_of(list(obj)) +
         "|" + std::string(nb::steal<nb::str>(PyObject_Str(obj.attr("dtype").ptr())).c_str());
}

}  // namespace case_when_args_test_local
}  // namespace

using namespace case_when_args_test_local;

TEST(CaseWhenArgs, OperandFormsOverTheCallingRows) {
  struct Case {
    const char* operand;
    const char* series;  // cw_text of the result, or the error
  };
  const Case cases[] = {
      // One value for every row: a text is not a sequence of characters, nor is a tuple.
      {"'x'", "'n'|['a', 'b', 'c']|['x', 'x', 'x']|object"},
      {"b'xy'", "TypeError: Cannot convert bytes to Scalar"},
      {"1.5", "'n'|['a', 'b', 'c']|[1.5, 1.5, 1.5]|float64"},
      {"True", "'n'|['a', 'b', 'c']|[True, True, True]|bool"},
      // Iterables: one value per row, dtype inferred from the values.
      {"[True, False, True]", "'n'|['a', 'b', 'c']|[True, False, True]|bool"},
      {"np.array([1.0, 2.0, 3.0])", "'n'|['a', 'b', 'c']|[1.0, 2.0, 3.0]|float64"},
      {"(v for v in [7, 8, 9])", "'n'|['a', 'b', 'c']|[7, 8, 9]|int64"},
      // A Series keeps its own index and name: no alignment here.
      {"qv.Series([5, 6], index=['z', 'y'], name='m')", "'m'|['z', 'y']|[5, 6]|int64"},
      // A callable's result is taken as the operand.
      {"lambda s: s > 1", "'n'|['a', 'b', 'c']|[False, True, True]|bool"},
      {"lambda s: 'k'", "'n'|['a', 'b', 'c']|['k', 'k', 'k']|object"},
  };
  const frame::Series target = cw_target();
  for (const Case& c : cases) {
    std::string got;
    const std::string err = error_of([&] { got = cw_text(case_when_operand(target, eval(c.operand))); });
    EXPECT_EQ(err.empty() ? got : err, c.series) << c.operand;
  }
}

TEST(CaseWhenArgs, TupleIsOneValue) {
  // A tuple is never read item by item, though three items over three rows would fit: it
  // is one value, and no cell takes a tuple.
  const std::string err = error_of([&] { case_when_operand(cw_target(), eval("(1, 2, 3)")); });
  EXPECT_EQ(err, "TypeError: Cannot convert tuple to Scalar");
}

TEST(CaseWhenArgs, ErrorsOfTheOperand) {
  const frame::Series target = cw_target();
  // Lengths other than the row count fail in the Series construction.
  for (const char* op : {"[1, 2, 3, 4]", "[]"}) {
    const std::string err = error_of([&] { case_when_operand(target, eval(op)); });
    EXPECT_EQ(err.rfind("ValueError: ", 0), 0u) << op << " " << err;
  }
  EXPECT_EQ(error_of([&] { case_when_operand(target, eval("lambda s: 1 / 0")); }),
            "ZeroDivisionError: division by zero");
  EXPECT_EQ(error_of([&] { case_when_operand(target, eval("[1, object(), 3]")); }),
            "TypeError: Cannot convert object to Scalar");
}

TEST(CaseWhenArgs, CallableGetsACopy) {
  const frame::Series target = cw_target();
  nb::dict ns;
  ns["__builtins__"] = nb::module_::import_("builtins");
  nb::exec(
      "def change(s):\n"
      "    s['a'] = 100\n"
      "    return s\n",
      ns);
  const frame::Series out = case_when_operand(target, ns["change"]);
  EXPECT_EQ(cw_text(out), "'n'|['a', 'b', 'c']|[100, 2, 3]|int64");
  EXPECT_EQ(cw_text(target), "'n'|['a', 'b', 'c']|[1, 2, 3]|int64");
}

}  // namespace qv::py::test
