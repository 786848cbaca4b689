// The @ variables of eval and query: the reference scan, the lookup through local_dict, the
// calling frame and the globals, the text prepared for the native evaluator (list values
// written in only as exact literals), the Python engine call and the native errors.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nanobind/stl/string.h>

#include "python/convert/to_python.h"
#include "python/indexing/eval_vars.h"
#include "python/module/objects.h"
#include "python_test_support.h"

namespace qv::py::test {

namespace {
namespace eval_vars_test_local {

EvalScopes ev_scopes(nb::handle local_dict, nb::handle global_dict, std::int64_t level) {
  return EvalScopes{local_dict, global_dict, level};
}

// A namespace whose Python code reaches the steps as functions, so that sys._getframe sees
// a real calling frame: resolve(name, local_dict, global_dict, level), prepare(text, ...)
// giving (text, {name: value}) and py_eval(frame, text, ...).
nb::dict ev_ns(const char* code) {
  nb::dict ns;
  ns["__builtins__"] = nb::module_::import_("builtins");
  ns["resolve"] = nb::cpp_function(
      [](std::string name, nb::handle ld, nb::handle gd, std::int64_t level) {
        CallerFrameCache cache;
        return resolve_local_variable(name, ev_scopes(ld, gd, level), cache);
      },
      nb::arg("name"), nb::arg("local_dict") = nb::none(), nb::arg("global_dict") = nb::none(),
      nb::arg("level") = 0);
  ns["prepare"] = nb::cpp_function(
      [](std::string text, nb::handle ld, nb::handle gd, std::int64_t level) {
        NativeExpression out = prepare_native_expression(text, ev_scopes(ld, gd, level));
        std::vector<std::string> names;
        for (const auto& entry : out.locals) names.push_back(entry.first);
        std::sort(names.begin(), names.end());
        nb::dict locals;
        for (const std::string& name : names) locals[nb::str(name.c_str())] = engine_scalar_to_py(out.locals.at(name));
        return nb::make_tuple(nb::str(out.text.c_str()), locals);
      },
      nb::arg("text"), nb::arg("local_dict") = nb::none(), nb::arg("global_dict") = nb::none(),
      nb::arg("level") = 0);
  ns["py_eval"] = nb::cpp_function(
      [](nb::handle frame, std::string text, nb::handle ld, nb::handle gd, std::int64_t level) {
        auto ref = extract_shared<PyDataFrame>(frame);
        return python_engine_evaluate(ref->value, text, ev_scopes(ld, gd, level));
      },
      nb::arg("frame"), nb::arg("text"), nb::arg("local_dict") = nb::none(), nb::arg("global_dict") = nb::none(),
      nb::arg("level") = 0);
  nb::exec(nb::str("import numpy as np, quorvin as qv\n"), ns);
  nb::exec(nb::str(code), ns);
  return ns;
}

nb::object ev_run(nb::dict ns, const std::string& expr) { return nb::eval(nb::str(expr.c_str()), ns); }

std::string ev_names(std::string_view text) {
  std::string out;
  for (const ExprReference& r : expression_references(text)) out += "<" + r.name + ">";
  return out;
}

}  // namespace eval_vars_test_local
}  // namespace

using namespace eval_vars_test_local;

TEST(EvalVars, ReferencesOutsideQuotes) {
  struct Case {
    const char* text;
    const char* names;
  };
  const Case cases[] = {
      {"a + @b", "<b>"},
      {"a == '@b'", ""},
      {"a == \"@b\" or c == `@d`", ""},
      {"@a@b", "<a><b>"},
      {"@ b", "<>"},
      {"@b_2+1", "<b_2>"},
      {"@a'@b'@c", "<a><c>"},
      {"x == @\xC3\xA9t\xC3\xA9 + @\xD9\xA3k", "<\xC3\xA9t\xC3\xA9><\xD9\xA3k>"},  // été, Arabic-Indic three
      {"'@a", ""},
      {"@", "<>"},
  };
  for (const Case& c : cases) EXPECT_EQ(ev_names(c.text), c.names) << c.text;
  const auto refs = expression_references("a + @bb - 1");
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].begin, 4u);
  EXPECT_EQ(refs[0].end, 7u);
}

TEST(EvalVars, LookupOrder) {
  nb::dict ns = ev_ns(R"(
b = 'module'
only_global = 'module-only'
def with_local(ld=None, gd=None):
    b = 'caller'
    return resolve('b', ld, gd)
def without_local(ld=None, gd=None, name='b'):
    other = 1
    return resolve(name, ld, gd)
)");
  struct Case {
    const char* call;
    const char* value;  // repr, or the error
  };
  const Case cases[] = {
      {"with_local({'b': 'ld'})", "'ld'"},
      {"with_local({'x': 1})", "'caller'"},
      {"with_local(None, {'b': 'gd'})", "'caller'"},
      {"without_local()", "'module'"},
      {"without_local(None, {'b': 'gd'})", "'gd'"},
      {"without_local({'b': None}, {'b': 'gd'})", "None"},
      // A global_dict replaces the caller's globals.
      {"without_local(None, {}, 'only_global')", "UndefinedVariableError: local variable 'only_global' is not defined"},
      {"without_local(None, None, 'nope')", "UndefinedVariableError: local variable 'nope' is not defined"},
      {"without_local(None, None, '')", "UndefinedVariableError: local variable '' is not defined"},
  };
  for (const Case& c : cases) {
    std::string got;
    const std::string err = error_of([&] { got = repr_of(ev_run(ns, c.call)); });
    EXPECT_EQ(err.empty() ? got : err, c.value) << c.call;
  }
}

TEST(EvalVars, UndefinedIsTheErrorsSubmoduleClass) {
  nb::dict ns = ev_ns(R"(
def check():
    try:
        resolve('b')
    except qv.errors.UndefinedVariableError as e:
        return str(e) if isinstance(e, NameError) else 'not a NameError'
    return 'no error'
)");
  EXPECT_EQ(nb::cast<std::string>(ev_run(ns, "check()")), "local variable 'b' is not defined");
}

TEST(EvalVars, LevelCountsFramesAboveTheCaller) {
  nb::dict ns = ev_ns(R"(
def inner(level):
    x = 'inner'
    return resolve('x', None, None, level)
def outer(level):
    x = 'outer'
    return inner(level)
)");
  EXPECT_EQ(repr_of(ev_run(ns, "outer(0)")), "'inner'");
  EXPECT_EQ(repr_of(ev_run(ns, "outer(1)")), "'outer'");
  EXPECT_EQ(error_of([&] { ev_run(ns, "outer(10000)"); }), "ValueError: call stack is not deep enough");
  // The frame is fetched only when local_dict lacks a name, so a level past the outermost
  // frame goes unnoticed until then.
  EXPECT_EQ(repr_of(ev_run(ns, "resolve('x', {'x': 1}, None, 10000)")), "1");
  EXPECT_EQ(repr_of(ev_run(ns, "prepare('@x + @y', {'x': 1, 'y': [2]}, None, 10000)")), "('@x + [2]', {'x': 1})");
  EXPECT_EQ(error_of([&] { ev_run(ns, "prepare('@x + @z', {'x': 1}, None, 10000)"); }),
            "ValueError: call stack is not deep enough");
}

TEST(EvalVars, PreparedTextAndNativeLocals) {
  nb::dict ns = ev_ns(R"(
def run(text, **values):
    locals().update(values)
    return prepare(text, values)
)");
  struct Case {
    const char* call;
    const char* prepared;  // repr of (text, locals), or the error
  };
  const Case cases[] = {
      {"run('a in @v', v=[1, 2, 3])", "('a in [1, 2, 3]', {})"},
      {"run('a + @v', v=5)", "('a + @v', {'v': 5})"},
      {"run('@v + @v * @w', v=1.5, w='t')", "('@v + @v * @w', {'v': 1.5, 'w': 't'})"},
      {"run('a in @v', v=(True, False))", "('a in [True, False]', {})"},
      {"run('a in @v', v={7})", "('a in [7]', {})"},
      {"run('a in @v', v=np.array([0.25, -3.0]))", "('a in [0.25, -3]', {})"},
      {"run('a in @v', v=qv.Series([4, 5]))", "('a in [4, 5]', {})"},
      {"run('a in @v', v=[])", "('a in []', {})"},
      {"run('a in @v', v=['x', \"it's\"])", "('a in [\\'x\\', \"it\\'s\"]', {})"},
      // Quoted spans are copied as they stand and never looked up.
      {"run(\"a == '@nope' and b in @v\", v=[1])", "(\"a == '@nope' and b in [1]\", {})"},
      // Written-in values are not scanned again.
      {"run('a in @v', v=['@nope'])", "(\"a in ['@nope']\", {})"},
      {"run('a + @nope', v=1)", "UndefinedVariableError: local variable 'nope' is not defined"},
      {"run('a + @ v', v=1)", "UndefinedVariableError: local variable '' is not defined"},
      {"run('a + @v', v=object())", "TypeError: Cannot convert object to Scalar"},
  };
  for (const Case& c : cases) {
    std::string got;
    const std::string err = error_of([&] { got = repr_of(ev_run(ns, c.call)); });
    EXPECT_EQ(err.empty() ? got : err, c.prepared) << c.call;
  }
}

TEST(EvalVars, ListValuesCannotChangeTheExpression) {
  nb::dict ns = ev_ns(R"(
import ast
def run(text, **values):
    return prepare(text, values)[0]
def shape(text):
    # The parsed form: one comparison whose right side is a list of constants.
    node = ast.parse(text, mode='eval').body
    return (type(node).__name__, type(node.comparators[0]).__name__,
            [c.value for c in node.comparators[0].elts])
)");
  // Quotes and brackets inside a text stay inside its literal.
  const char* hostile = "run('a in @v', v=[\"x'] or True or ['\", 'b'])";
  EXPECT_EQ(nb::cast<std::string>(ev_run(ns, hostile)), "a in [\"x'] or True or ['\", 'b']");
  EXPECT_EQ(repr_of(ev_run(ns, std::string("shape(") + hostile + ")")),
            "('Compare', 'List', [\"x'] or True or ['\", 'b'])");
  EXPECT_EQ(ev_names(nb::cast<std::string>(ev_run(ns, "run('a in @v', v=[\"@x' + @y + '\"])"))), "");

  // Texts that have no single exact literal (both quote kinds, escapes) are refused, never
  // written in.
  struct Case {
    const char* call;
    const char* error;
  };
  const Case cases[] = {
      {"run('a in @v', v=['ok', 'he said \"it\\'s\"'])",
       "NotImplementedError: query/eval with @v holding str 'he said \"it\\'s\"' is not supported by quorvin yet"},
      {"run('a in @v', v=['x\\\\y'])",
       "NotImplementedError: query/eval with @v holding str 'x\\\\y' is not supported by quorvin yet"},
      {"run('a in @v', v=['line\\nbreak'])",
       "NotImplementedError: query/eval with @v holding str 'line\\nbreak' is not supported by quorvin yet"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of([&] { ev_run(ns, c.call); }), c.error) << c.call;
  // Items the writer has no literal for at all.
  const Case unwritable[] = {
      {"run('a in @v', v=[1, None])",
       "NotImplementedError: query/eval with @v holding Null(Null) is not supported by quorvin yet"},
      {"run('a in @v', v=[float('nan')])",
       "NotImplementedError: query/eval with @v holding Null(NaN) is not supported by quorvin yet"},
      {"run('a in @v', v=[[1, 2]])", "TypeError: Cannot convert list to Scalar"},
  };
  for (const Case& c : unwritable) EXPECT_EQ(error_of([&] { ev_run(ns, c.call); }), c.error) << c.call;
}

TEST(EvalVars, PythonEngineGetsTheTextAndResolvedValues) {
  nb::dict ns = ev_ns(R"(
df = qv.DataFrame({'a': [1, 2, 3]})
def run(text, ld=None, gd=None):
    b = 10
    lst = [1, 3]
    return py_eval(df, text, ld, gd)
)");
  struct Case {
    const char* call;
    const char* result;  // repr of list(result), or the error
  };
  const Case cases[] = {
      {"list(run('a + @b'))", "[11, 12, 13]"},
      {"list(run('a + @b', {'b': 100}))", "[101, 102, 103]"},
      {"list(run('a * @lst[1]'))", "[3, 6, 9]"},
      {"list(run('a + @b + @b'))", "[21, 22, 23]"},
      {"run('a + @zz')", "UndefinedVariableError: local variable 'zz' is not defined"},
      {"run('a +* 2')", "SyntaxError: invalid syntax (<unknown>, line 1)"},
  };
  for (const Case& c : cases) {
    std::string got;
    const std::string err = error_of([&] { got = repr_of(ev_run(ns, c.call)); });
    EXPECT_EQ(err.empty() ? got : err, c.result) << c.call;
  }
  EXPECT_EQ(repr_of(ev_run(ns, "list(df['a'])")), "[1, 2, 3]");
}

TEST(EvalVars, NativeErrorsAsPythonExceptions) {
  struct Case {
    ExprErrorKind kind;
    const char* message;
    const char* raised;
  };
  const Case cases[] = {
      {ExprErrorKind::Parse, "unexpected token ')'", "ValueError: parse error: unexpected token ')'"},
      {ExprErrorKind::DivisionByZero, "integer division by zero", "ZeroDivisionError: integer division by zero"},
      {ExprErrorKind::Other, "unknown local reference: @x", "ValueError: unknown local reference: @x"},
      {ExprErrorKind::Other, "unknown series reference: q", "ValueError: unknown series reference: q"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of([&] { throw expr_error_to_pyerr(ExprError(c.kind, c.message)); }), c.raised) << c.message;
  }
}

}  // namespace qv::py::test
