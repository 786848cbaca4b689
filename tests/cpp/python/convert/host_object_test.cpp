#include <compare>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "python/module/class_traits.h"
#include "python/convert/host_object_py.h"
#include "python/module/objects.h"
#include "python_test_support.h"
#include "types/scalar.h"

namespace qv::py::test {
namespace {

PyHostObject host(const char* expr) { return PyHostObject(eval(expr)); }

// Another implementation of the interface: never equal to a Python value.
class OtherHost final : public types::HostObject {
 public:
  bool host_eq(const HostObject&) const override { return true; }
  std::string host_repr() const override { return "other"; }
  std::string host_str() const override { return "other"; }
  std::string host_display() const override { return "other"; }
  std::uint64_t host_hash() const override { return 0; }
  std::partial_ordering host_cmp(const HostObject&) const override {
    return std::partial_ordering::equivalent;
  }
  bool host_eq_scalar(const types::Scalar&) const override { return true; }
  std::string host_type_name() const override { return "other"; }
};

TEST(PyHostObject, EqualityAndOrderingThroughPython) {
  struct Case {
    const char* a;
    const char* b;
    bool eq;
    std::partial_ordering cmp;
  };
  const std::vector<Case> cases = {
      {"1", "1.0", true, std::partial_ordering::equivalent},
      {"1", "2", false, std::partial_ordering::less},
      {"'b'", "'a'", false, std::partial_ordering::greater},
      {"1", "'a'", false, std::partial_ordering::unordered},
      {"float('nan')", "float('nan')", false, std::partial_ordering::unordered},
      {"{1}", "{2}", false, std::partial_ordering::unordered},  // subsets: all false
      {"[1, 2]", "[1, 2]", true, std::partial_ordering::equivalent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    PyHostObject a = host(c.a), b = host(c.b);
    EXPECT_EQ(a.host_eq(b), c.eq);
    EXPECT_EQ(a.host_cmp(b), c.cmp);
    EXPECT_EQ(PyErr_Occurred(), nullptr);
  }
  OtherHost other;
  EXPECT_FALSE(host("1").host_eq(other));
  EXPECT_EQ(host("1").host_cmp(other), std::partial_ordering::unordered);
}

TEST(PyHostObject, RaisingMethodsGiveTheFallbacks) {
  nb::object bad = make(
      "class Bad:\n"
      "    def __eq__(self, o): raise ValueError('eq')\n"
      "    def __lt__(self, o): raise ValueError('lt')\n"
      "    def __gt__(self, o): raise AssertionError('gt must not run')\n"
      "    def __repr__(self): raise ValueError('repr')\n"
      "    def __str__(self): raise ValueError('str')\n"
      "    __hash__ = None\n"
      "result = Bad()\n");
  PyHostObject b(bad), one = host("1");
  EXPECT_FALSE(b.host_eq(one));
  EXPECT_EQ(b.host_cmp(one), std::partial_ordering::unordered);
  EXPECT_FALSE(b.host_eq_scalar(types::Scalar::int64(1)));
  EXPECT_EQ(b.host_repr(), "");
  EXPECT_EQ(b.host_str(), "");
  EXPECT_EQ(b.host_display(), "");
  EXPECT_FALSE(b.python_hash().has_value());
  EXPECT_EQ(PyErr_Occurred(), nullptr);
}

TEST(PyHostObject, TruthThroughPython) {
  EXPECT_EQ(host("object()").host_truth(), std::optional<bool>(true));
  EXPECT_EQ(host("[]").host_truth(), std::optional<bool>(false));
  nb::object bad = make(
      "class Bad:\n"
      "    def __bool__(self): raise ValueError('bool')\n"
      "result = Bad()\n");
  EXPECT_FALSE(PyHostObject(bad).host_truth().has_value());
  EXPECT_EQ(PyErr_Occurred(), nullptr);
  // Another host gives no answer unless it says so.
  EXPECT_FALSE(OtherHost().host_truth().has_value());
}

TEST(PyHostObject, KeepsAnErrorTheCallerHadPending) {
  PyHostObject a = host("1");
  PyErr_SetString(PyExc_KeyError, "pending");
  EXPECT_EQ(a.host_repr(), "1");
  ASSERT_NE(PyErr_Occurred(), nullptr);
  EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_KeyError));
  PyErr_Clear();
}

TEST(PyHostObject, HashFollowsPythonAndUnhashablesFallBackToRepr) {
  EXPECT_EQ(host("1").python_hash(), host("1.0").python_hash());
  EXPECT_EQ(host("1").host_hash(), host("True").host_hash());
  EXPECT_FALSE(host("[1, 2]").python_hash().has_value());
  EXPECT_EQ(host("[1, 2]").host_hash(), host("[1, 2]").host_hash());
  EXPECT_NE(host("[1, 2]").host_hash(), host("[1, 3]").host_hash());
}

TEST(PyHostObject, EqualityWithEngineScalars) {
  EXPECT_TRUE(host("1").host_eq_scalar(types::Scalar::int64(1)));
  EXPECT_TRUE(host("1.0").host_eq_scalar(types::Scalar::int64(1)));
  EXPECT_TRUE(host("'a'").host_eq_scalar(types::Scalar::utf8("a")));
  EXPECT_FALSE(host("1").host_eq_scalar(types::Scalar::utf8("1")));
  EXPECT_EQ(PyErr_Occurred(), nullptr);
}

TEST(PyHostObject, DisplayTexts) {
  struct Case {
    const char* expr;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"[1, 'a']", "[1, a]"},
      {"{'k': [1, 2]}", "{'k': [1, 2]}"},
      {"('x',)", "(x,)"},
      {"'a\\tb'", "a\\tb"},
      {"3.5", "3.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expr);
    EXPECT_EQ(host(c.expr).host_display(), c.want);
  }
  // The module's own classes (module name beginning with "quorvin") show their str.
  nb::object own = make(
      "class Own(list):\n"
      "    __module__ = 'quorvin.errors'\n"
      "    def __str__(self): return 'own str'\n"
      "result = Own([1])\n");
  EXPECT_EQ(PyHostObject(own).host_display(), "own str");
  // Rendering fails: the fallback is str.
  nb::object half = make(
      "class Half:\n"
      "    def __iter__(self): return iter([self])\n"
      "    def __len__(self): return 1\n"
      "    def __setitem__(self, k, v): pass\n"
      "    n = 0\n"
      "    def __str__(self):\n"
      "        Half.n += 1\n"
      "        if Half.n == 1: raise ValueError('first')\n"
      "        return 'second'\n"
      "result = Half()\n");
  EXPECT_EQ(PyHostObject(half).host_display(), "second");
  // A StringDtype shows its repr.
  nb::object sd = new_object(PyStringDtype{});
  EXPECT_EQ(PyHostObject(sd).host_display(), std::string(nb::repr(sd).c_str()));
  EXPECT_EQ(PyErr_Occurred(), nullptr);
}

TEST(PyHostObject, TypeNames) {
  nb::object local = make("class Local: pass\nresult = Local()\n");
  EXPECT_EQ(PyHostObject(local).host_type_name(), "Local");
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"1", "int"},
      {"{}", "dict"},
      {"'s'", "str"},
      {"datetime.date(2020, 1, 2)", "datetime.date"},
      {"np.zeros(1)", "numpy.ndarray"},
  };
  for (const auto& [expr, want] : cases) {
    SCOPED_TRACE(expr);
    EXPECT_EQ(host(expr).host_type_name(), want);
  }
}

TEST(PyHostObject, CellsShareTheObjectAndHandItBack) {
  nb::object obj = eval("['held']");
  const Py_ssize_t before = Py_REFCNT(obj.ptr());
  {
    types::Scalar s = py_object_scalar(obj);
    types::Scalar copy = s;
    EXPECT_EQ(Py_REFCNT(obj.ptr()), before + 1);
    EXPECT_TRUE(py_object_of(copy.as_object()).is(obj));
    EXPECT_EQ(copy.as_object().host().host_display(), "[held]");
  }
  EXPECT_EQ(Py_REFCNT(obj.ptr()), before);
  EXPECT_FALSE(py_object_of(types::ObjectValue::bytes("x")).is_valid());
}

TEST(PyHostObject, ReleaseWithoutTheLockIsQueued) {
  nb::object obj = eval("['queued']");
  const Py_ssize_t before = Py_REFCNT(obj.ptr());
  auto cell = std::make_unique<PyHostObject>(obj);
  EXPECT_EQ(Py_REFCNT(obj.ptr()), before + 1);
  // This thread holds the lock; the worker does not, so its release must wait.
  std::thread worker([&] { cell.reset(); });
  worker.join();
  EXPECT_EQ(Py_REFCNT(obj.ptr()), before + 1);
  drain_pending_host_releases();
  EXPECT_EQ(Py_REFCNT(obj.ptr()), before);
}

TEST(PyHostObject, OperationsTakeTheLockFromAThreadWithoutIt) {
  PyHostObject a = host("[1, 2]");
  std::string text;
  {
    nb::gil_scoped_release unlocked;
    std::thread worker([&] { text = a.host_repr(); });
    worker.join();
  }
  EXPECT_EQ(text, "[1, 2]");
}

}  // namespace
}  // namespace qv::py::test
