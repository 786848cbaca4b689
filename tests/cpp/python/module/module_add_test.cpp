// Registration helpers, function objects and the error trap of entry points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/data_frame.h"
#include "frame/model/series.h"
#include "index/index.h"
#include "python/module/class_objects.h"
#include "python/module/class_values.h"
#include "python/module/objects.h"
#include "python/module/module_add.h"
#include "python/module/module_body.h"
#include "python/errors/py_errors.h"
#include "python_test_support.h"
#include "types/error.h"

extern "C" PyObject* PyInit_quorvin();

namespace qv::py::test {

namespace {

nb::object new_module(const char* name) { return nb::steal(PyModule_New(name)); }

std::string text_of(nb::handle obj) { return nb::str(obj).c_str(); }

PyObject* echo_self(PyObject* self, PyObject*) {
  return Py_NewRef(self);
}
PyMethodDef kEchoRecord = {"echo_self", echo_self, METH_NOARGS,
                           "echo_self()\n--\n\nReturns the module."};

// The class name and message of the Python error currently set (cleared).
std::string take_error() {
  nb::python_error e;
  return std::string(nb::borrow<nb::str>(nb::handle(e.type()).attr("__name__")).c_str()) +
         ": " + nb::str(e.value()).c_str();
}

}  // namespace

TEST(ModuleAdd, CreatesAllThenAppendsInOrder) {
  nb::object m = new_module("probe");
  module_add(m, "b", nb::int_(1));
  module_add(m, "a", nb::int_(2));
  module_add(m, "b", nb::int_(3));  // a repeated name is listed again
  EXPECT_EQ(text_of(m.attr("__all__")), "['b', 'a', 'b']");
  EXPECT_EQ(nb::cast<int>(m.attr("b")), 3);
}

TEST(ModuleAdd, AcceptsListSubclassAndRefusesOtherAll) {
  nb::object m = new_module("probe");
  nb::dict ns;
  ns["m"] = m;
  nb::exec("class L(list): pass\nm.__all__ = L(['x'])", ns);
  module_add(m, "y", nb::none());
  EXPECT_EQ(text_of(m.attr("__all__")), "['x', 'y']");

  nb::object t = new_module("probe2");
  t.attr("__all__") = nb::make_tuple("x");
  EXPECT_EQ(error_of([&] { module_add(t, "y", nb::none()); }),
            "TypeError: 'tuple' object is not an instance of 'list'");
  EXPECT_EQ(text_of(t.attr("__all__")), "('x',)");
  EXPECT_FALSE(nb::hasattr(t, "y"));
}

TEST(ModuleAdd, AddClassUsesThePythonName) {
  nb::object m = new_module("probe");
  add_class(m, ClassId::SeriesILoc);
  add_class(m, ClassId::DataFrame);
  EXPECT_EQ(text_of(m.attr("__all__")), "['_SeriesILoc', 'DataFrame']");
  EXPECT_TRUE(m.attr("DataFrame").is(eval("qv.DataFrame")));
  add_index_slice(m, "IS");
  EXPECT_TRUE(nb::isinstance(m.attr("IS"), eval("qv._IndexSlice")));
  EXPECT_FALSE(m.attr("IS").is(eval("qv.IndexSlice")));
}

TEST(ModuleFunctions, BoundToTheModuleTheyAreAddedTo) {
  nb::object top = new_module("quorvin");
  nb::object json = new_module("json");
  nb::object a = add_function(top, kEchoRecord);
  nb::object b = add_function(json, kEchoRecord);
  EXPECT_FALSE(a.is(b));
  EXPECT_TRUE(a.attr("__self__").is(top));
  EXPECT_TRUE(b.attr("__self__").is(json));
  EXPECT_EQ(text_of(a.attr("__module__")), "quorvin");
  EXPECT_EQ(text_of(b.attr("__module__")), "json");
  EXPECT_TRUE(b().is(json));
  EXPECT_EQ(text_of(json.attr("__all__")), "['echo_self']");
  EXPECT_EQ(text_of(a.attr("__text_signature__")), "()");
}

TEST(EntryTrap, EveryNativeFailureBecomesAPythonError) {
  auto trap = [](auto thrower) {
    PyObject* r = function_entry([&]() -> nb::object {
      thrower();
      return nb::none();
    });
    EXPECT_EQ(r, nullptr);
    return take_error();
  };
  EXPECT_EQ(trap([] { raise_value_error("bad value"); }), "ValueError: bad value");
  EXPECT_EQ(trap([] { throw nb::key_error("k"); }), "KeyError: 'k'");
  EXPECT_EQ(trap([] { throw qv::Error(qv::ErrorCategory::KeyError, "missing"); }),
            "KeyError: 'missing'");
  const std::string panic = trap([] { QV_PANIC("pos in bounds"); });
  EXPECT_NE(panic.find("pos in bounds"), std::string::npos) << panic;
  PyObject* ok = function_entry([] { return nb::object(nb::int_(7)); });
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(nb::cast<int>(nb::handle(ok)), 7);
  Py_DECREF(ok);
}

TEST(EntryTrap, PanicBecomesTheBaseExceptionSubclass) {
  PyObject* r = function_entry([]() -> nb::object { QV_PANIC("broken invariant"); });
  EXPECT_EQ(r, nullptr);
  nb::python_error e;
  EXPECT_TRUE(nb::handle(e.type()).is(panic_exception_class()));
  EXPECT_TRUE(PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(panic_exception_class().ptr()),
                               reinterpret_cast<PyTypeObject*>(PyExc_BaseException)));
  EXPECT_FALSE(PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(panic_exception_class().ptr()),
                                reinterpret_cast<PyTypeObject*>(PyExc_Exception)));
}

namespace {
// The execution slot of the module definition, as the interpreter would call it.
using ExecSlot = int (*)(PyObject*);
ExecSlot exec_slot(PyModuleDef* def) {
  for (PyModuleDef_Slot* s = def->m_slots; s && s->slot != 0; ++s) {
    if (s->slot == Py_mod_exec) return reinterpret_cast<ExecSlot>(s->value);
  }
  return nullptr;
}
}  // namespace

TEST(ModuleEntry, DefinitionAndExecutionSlot) {
  auto* def = reinterpret_cast<PyModuleDef*>(PyInit_quorvin());
  EXPECT_STREQ(def->m_name, "quorvin");
  EXPECT_STREQ(def->m_doc, "Quorvin Python module.");
  EXPECT_EQ(def->m_size, 0);
  EXPECT_EQ(def->m_methods, nullptr);
  ASSERT_NE(def->m_slots, nullptr);
  EXPECT_EQ(def->m_slots[0].slot, Py_mod_exec);
  EXPECT_EQ(def->m_slots[1].slot, 0);
  ExecSlot exec = exec_slot(def);
  ASSERT_NE(exec, nullptr);

  nb::object not_module = nb::int_(3);
  EXPECT_EQ(exec(not_module.ptr()), -1);
  EXPECT_EQ(take_error(), "TypeError: 'int' object is not an instance of 'module'");

  EXPECT_EQ(exec(nullptr), -1);
  EXPECT_EQ(take_error(), "SystemError: attempted to fetch exception but none was set");

  // A body error reaches the importer unchanged.
  nb::object m = new_module("quorvin");
  m.attr("__all__") = nb::make_tuple();
  EXPECT_EQ(exec(m.ptr()), -1);
  EXPECT_EQ(take_error(), "TypeError: 'tuple' object is not an instance of 'list'");
}

TEST(ModuleBody, RunsAgainOnANewModuleObject) {
  // The new module object registers its own submodules; the real module's come back after.
  nb::object saved = eval(
      "{k: v for k, v in __import__('sys').modules.items() if k.startswith('quorvin.')}");
  nb::object m = new_module("quorvin");
  module_exec(m);
  EXPECT_TRUE(m.attr("dizuro").is(m));
  EXPECT_TRUE(m.attr("DataFrame").is(eval("qv.DataFrame")));
  EXPECT_TRUE(m.attr("NA").is(eval("qv.NA")));
  EXPECT_TRUE(m.attr("errors").attr("ParserError").is(eval("qv.errors.ParserError")));
  EXPECT_FALSE(m.attr("options").is(eval("qv.options")));
  EXPECT_FALSE(m.attr("errors").is(eval("qv.errors")));
  EXPECT_TRUE(eval("__import__('sys').modules['quorvin.errors']").is(m.attr("errors")));
  eval("__import__('sys').modules").attr("update")(saved);
}

TEST(ModuleBody, ClassModuleFixUpRules) {
  nb::dict ns;
  ns["__builtins__"] = nb::module_::import_("builtins");
  nb::exec(nb::str(R"(
import sys, types
def holder(name, **classes):
    m = types.ModuleType(name)
    for cls_name, module in classes.items():
        setattr(m, cls_name, type(cls_name, (), {"__module__": module}))
    return m
scanned = holder("scanned", FromErrors="errors", FromBuiltins="builtins",
                 FromQuorvin="quorvin", Elsewhere="elsewhere", Dotted="quorvin.errors")
scanned.static_int = int  # not a heap type: never rewritten
skipped = holder("skipped", NotScanned="errors")
sys.modules["quorvin.fixup_probe"] = scanned
sys.modules["fixup_probe"] = skipped
)"), ns);
  nb::object top = eval("qv");
  assign_submodule_class_modules(top);
  nb::object scanned = ns["scanned"];
  const std::pair<const char*, const char*> cases[] = {
      {"FromErrors", "quorvin.errors"}, {"FromBuiltins", "quorvin"},
      {"FromQuorvin", "quorvin"},       {"Elsewhere", "elsewhere"},
      {"Dotted", "quorvin.errors"},     {"static_int", "builtins"},
  };
  for (const auto& [name, want] : cases) {
    EXPECT_EQ(text_of(scanned.attr(name).attr("__module__")), want) << name;
  }
  EXPECT_EQ(text_of(ns["skipped"].attr("NotScanned").attr("__module__")), "errors");

  // A key that is not a str ends the step with TypeError.
  nb::exec(nb::str("sys.modules[7] = scanned"), ns);
  const std::string err = error_of([&] { assign_submodule_class_modules(top); });
  nb::exec(nb::str("for k in (7, 'quorvin.fixup_probe', 'fixup_probe'): del sys.modules[k]"), ns);
  EXPECT_EQ(err, "TypeError: 'int' object is not an instance of 'str'");
}

TEST(ModuleBody, FailingStepPropagatesItsError) {
  nb::object m = new_module("quorvin");
  m.attr("__all__") = nb::make_tuple();
  EXPECT_EQ(error_of([&] { module_exec(m); }),
            "TypeError: 'tuple' object is not an instance of 'list'");
}

TEST(ClassObjects, Getters) {
  EXPECT_TRUE(series_type_object().is(eval("qv.Series")));
  EXPECT_TRUE(integer_array_type_object().is(eval("qv.arrays.IntegerArray")));
  EXPECT_TRUE(plot_accessor_type_object().is(eval("qv.plotting.PlotAccessor")));
}

TEST(ClassObjects, NumpyResults) {
  nb::object s = numpy_int64_scalar(-5);
  EXPECT_EQ(text_of(nb::handle(reinterpret_cast<PyObject*>(Py_TYPE(s.ptr()))).attr("__name__")),
            "int64");
  EXPECT_EQ(nb::cast<long long>(s.attr("item")()), -5);
  nb::object empty = numpy_bool_array({});
  EXPECT_EQ(text_of(empty.attr("dtype")), "bool");
  EXPECT_EQ(nb::cast<int>(empty.attr("size")), 0);
  nb::object flags = numpy_bool_array({1, 0, 1});
  EXPECT_EQ(text_of(flags.attr("tolist")()), "[True, False, True]");
  EXPECT_TRUE(nb::cast<bool>(flags.attr("flags").attr("owndata")) ||
              !flags.attr("base").is_none());
  EXPECT_TRUE(nb::cast<bool>(flags.attr("flags").attr("writeable")));
}

TEST(ClassObjects, IntPositions) {
  using V = std::vector<std::int64_t>;
  EXPECT_EQ(ndarray_int_positions(eval("np.array([3, -1, 2], dtype='int32')")), (V{3, -1, 2}));
  EXPECT_EQ(ndarray_int_positions(eval("np.arange(10, dtype='int64')[::3]")), (V{0, 3, 6, 9}));
  // Foreign byte order, 2-D and float arrays are read as sequences of integers.
  EXPECT_EQ(ndarray_int_positions(eval("np.array([1, 2], dtype='>i8')")), (V{1, 2}));
  EXPECT_EQ(ndarray_int_positions(eval("[4, 5]")), (V{4, 5}));
  EXPECT_EQ(error_of([] { ndarray_int_positions(eval("np.array([True, False])")); }),
            "TypeError: a boolean mask is not positions");
  EXPECT_EQ(error_of([] { ndarray_int_positions(eval("'ab'")); }).substr(0, 10),
            "TypeError:");
  EXPECT_EQ(error_of([] { ndarray_int_positions(eval("np.array([1.5])")); }).substr(0, 10),
            "TypeError:");
  EXPECT_EQ(error_of([] { ndarray_int_positions(eval("[2**63]")); }).substr(0, 14),
            "OverflowError:");
}

namespace {
frame::Series small_series() {
  return frame::series_from_vectors("s", {types::IndexLabel::int64(0), types::IndexLabel::int64(1)},
                                    {types::Scalar::float64(1.5), types::Scalar::float64(2.5)});
}
}  // namespace

TEST(ClassObjects, WrappedValuesInAndOut) {
  nb::object series = new_object(PySeries{{}, small_series()});
  nb::object frame = new_object(PyDataFrame{{}, frame::empty_frame()});
  nb::list items;
  items.append(series);
  items.append(nb::int_(1));
  items.append(frame);
  EXPECT_TRUE(is_series_or_dataframe_at(items, 0));
  EXPECT_FALSE(is_series_or_dataframe_at(items, 1));
  EXPECT_TRUE(is_series_or_dataframe_at(items, 2));
  EXPECT_THROW(is_series_or_dataframe_at(items, 3), qv::Panic);

  EXPECT_EQ(error_of([] { extract_dataframe_clone(nb::int_(1)); }),
            "TypeError: 'int' object is not an instance of 'DataFrame'");
  {
    auto* v = downcast<PyDataFrame>(frame);
    ASSERT_NE(v, nullptr);
    auto held = borrow_exclusive(*v);
    EXPECT_EQ(error_of([&] { extract_dataframe_clone(frame); }),
              "RuntimeError: Already mutably borrowed");
  }
  extract_dataframe_clone(frame);  // the borrow above is gone

  nb::object pair = dataframe_pair_to_tuple(frame::empty_frame(), frame::empty_frame());
  EXPECT_EQ(nb::len(pair), 2u);
  EXPECT_FALSE(pair[0].is(pair[1]));
  EXPECT_TRUE(pair[0].type().is(eval("qv.DataFrame")));
  nb::object spair = series_pair_to_tuple(small_series(), small_series());
  EXPECT_TRUE(spair[1].type().is(eval("qv.Series")));

  nb::object seen = call_with_new_series(small_series(), eval("lambda s: type(s).__name__"));
  EXPECT_EQ(text_of(seen), "Series");
  nb::object idx_seen = call_with_new_index(index::index_new({types::IndexLabel::int64(4)}),
                                            eval("lambda i: type(i).__name__"));
  EXPECT_EQ(text_of(idx_seen), "Index");
}

TEST(ClassObjects, AnyIndexFromPythonData) {
  EXPECT_EQ(index::index_len(extract_any_index(eval("['a', 1, 2.5]"))), 3u);
  EXPECT_EQ(index::index_len(extract_any_index(eval("('a',)"))), 1u);
  EXPECT_EQ(index::index_len(extract_any_index(eval("np.array([1, 2, 3, 4])"))), 4u);
  nb::object series = new_object(PySeries{{}, small_series()});
  EXPECT_EQ(index::index_len(extract_any_index(series)), 2u);
  nb::object idx = new_object(PyIndex{{}, index::index_new({types::IndexLabel::int64(9)})});
  EXPECT_EQ(index::index_len(extract_any_index(idx)), 1u);
  // A datetime or duration index gives its typed engine index, not the generic labels; a
  // busy one falls through to the last step, whose error is the one reported.
  auto labels = [](std::initializer_list<std::int64_t> values) {
    index::LabelVec out;
    for (std::int64_t v : values) out.push_back(types::IndexLabel::int64(v));
    return index::index_new(std::move(out));
  };
  nb::object dti = new_object(PyDatetimeIndex{PyIndex{{}, labels({1})}, labels({1, 2})});
  nb::object tdi = new_object(PyTimedeltaIndex{PyIndex{{}, labels({1})}, labels({1, 2, 3})});
  EXPECT_EQ(index::index_len(extract_any_index(dti)), 2u);
  EXPECT_EQ(index::index_len(extract_any_index(tdi)), 3u);
  {
    auto held = borrow_exclusive(*downcast<PyDatetimeIndex>(dti));
    EXPECT_EQ(error_of([&] { extract_any_index(dti); }), "RuntimeError: Already mutably borrowed");
  }
  EXPECT_EQ(downcast<PyDatetimeIndex>(dti)->borrow_flag.raw(), 0u);
  EXPECT_EQ(error_of([] { extract_any_index(eval("'abc'")); }).substr(0, 10), "TypeError:");
  EXPECT_EQ(error_of([] { extract_any_index(eval("5")); }),
            "TypeError: Index data must be sequence of labels or Index/Series");
}

}  // namespace qv::py::test
