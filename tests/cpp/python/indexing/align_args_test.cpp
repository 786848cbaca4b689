// The align steps: joining index objects through their own methods, conforming each side
// through its reindex, and filling both sides through fillna.
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <nanobind/stl/string.h>

#include "python/indexing/align_args.h"
#include "python_test_support.h"

namespace qv::py::test {

namespace {
namespace align_args_test_local {

// Index and value stand-ins that log every method call, so the tests see which of the
// overridable methods the steps reach and with what.
constexpr const char* kAlignClasses = R"(
log = []
class Ix:
    def __init__(self, labels): self.labels = list(labels)
    def __repr__(self): return 'Ix(%r)' % (self.labels,)
    def equals(self, other):
        log.append('equals')
        return self.labels == other.labels
    def union(self, other):
        log.append('union')
        return Ix(self.labels + [x for x in other.labels if x not in self.labels])
    def intersection(self, other):
        log.append('intersection')
        return Ix([x for x in self.labels if x in other.labels])
class Obj:
    def __init__(self, tag): self.tag = tag
    def reindex(self, *args, **kwargs):
        log.append(('reindex', self.tag, args, sorted(kwargs.items(), key=lambda kv: kv[0])))
        return Obj(self.tag + '*')
    def fillna(self, value):
        log.append(('fillna', self.tag, value))
        return Obj(self.tag + '+')
class BadTruth:
    def __bool__(self): raise RuntimeError('no truth')
class Odd(Ix):
    def equals(self, other): return BadTruth()
class Bad(Ix):
    def union(self, other): raise TypeError('union refused')
)";

nb::dict align_ns() {
  nb::dict ns;
  ns["__builtins__"] = nb::module_::import_("builtins");
  nb::exec(nb::str(kAlignClasses), ns);
  return ns;
}

nb::object al_eval(nb::dict ns, const std::string& expr) { return nb::eval(nb::str(expr.c_str()), ns); }

std::string al_log(nb::dict ns) {
  std::string out = repr_of(ns["log"]);
  nb::borrow<nb::list>(ns["log"]).clear();
  return out;
}

}  // namespace align_args_test_local
}  // namespace

using namespace align_args_test_local;

TEST(AlignArgs, JoinByMethodText) {
  nb::dict ns = align_ns();
  nb::object left = al_eval(ns, "Ix(['a', 'b'])");
  nb::object right = al_eval(ns, "Ix(['b', 'c'])");
  struct Case {
    const char* how;
    const char* joined;  // repr of the joined index, or the error
    const char* calls;
  };
  const Case cases[] = {
      {"outer", "Ix(['a', 'b', 'c'])", "['equals', 'union']"},
      {"inner", "Ix(['b'])", "['equals', 'intersection']"},
      {"left", "Ix(['a', 'b'])", "['equals']"},
      {"right", "Ix(['b', 'c'])", "['equals']"},
      {"outer2", "ValueError: do not recognize join method outer2", "['equals']"},
      {"OUTER", "ValueError: do not recognize join method OUTER", "['equals']"},
      {"", "ValueError: do not recognize join method ", "['equals']"},
  };
  for (const Case& c : cases) {
    std::string got;
    const std::string err = error_of([&] {
      std::optional<nb::object> joined = join_index_objects(left, right, c.how);
      ASSERT_TRUE(joined.has_value());
      got = repr_of(*joined);
    });
    EXPECT_EQ(err.empty() ? got : err, c.joined) << c.how;
    EXPECT_EQ(al_log(ns), c.calls) << c.how;
  }
  // left and right hand back the objects themselves, not copies.
  EXPECT_TRUE(join_index_objects(left, right, "left")->is(left));
  EXPECT_TRUE(join_index_objects(left, right, "right")->is(right));
}

TEST(AlignArgs, EqualIndexesNeedNoJoinWhateverTheMethod) {
  nb::dict ns = align_ns();
  nb::object left = al_eval(ns, "Ix(['a', 'b'])");
  nb::object same = al_eval(ns, "Ix(['a', 'b'])");
  for (const char* how : {"outer", "inner", "left", "right", "outer2", "OUTER"}) {
    EXPECT_FALSE(join_index_objects(left, same, how).has_value()) << how;
  }
  EXPECT_EQ(al_log(ns), "['equals', 'equals', 'equals', 'equals', 'equals', 'equals']");
}

TEST(AlignArgs, JoinPassesErrorsOfTheIndexMethodsUp) {
  nb::dict ns = align_ns();
  nb::object plain = al_eval(ns, "Ix(['x'])");
  EXPECT_EQ(error_of([&] { join_index_objects(al_eval(ns, "Odd(['a'])"), plain, "outer"); }),
            "RuntimeError: no truth");
  EXPECT_EQ(error_of([&] { join_index_objects(al_eval(ns, "Bad(['a'])"), plain, "outer"); }),
            "TypeError: union refused");
  EXPECT_EQ(error_of([&] { join_index_objects(nb::int_(1), plain, "outer"); }),
            "AttributeError: 'int' object has no attribute 'equals'");
}

TEST(AlignArgs, ReindexToLabelsCallsReindexWithKeywordsOnly) {
  nb::dict ns = align_ns();
  nb::object obj = al_eval(ns, "Obj('L')");
  nb::object labels = al_eval(ns, "Ix(['a', 'z'])");

  // Equal indexes: the object itself, and reindex is not called.
  EXPECT_TRUE(reindex_to_labels(obj, "index", std::nullopt, nb::int_(0)).is(obj));
  EXPECT_EQ(al_log(ns), "[]");

  struct Case {
    const char* keyword;
    nb::object fill;
    const char* call;
  };
  const Case cases[] = {
      {"index", nb::object(), "[('reindex', 'L', (), [('index', Ix(['a', 'z']))])]"},
      {"index", nb::none(), "[('reindex', 'L', (), [('index', Ix(['a', 'z']))])]"},
      {"columns", nb::int_(0), "[('reindex', 'L', (), [('columns', Ix(['a', 'z'])), ('fill_value', 0)])]"},
      {"index", nb::str("x"), "[('reindex', 'L', (), [('fill_value', 'x'), ('index', Ix(['a', 'z']))])]"},
  };
  for (const Case& c : cases) {
    nb::object out = reindex_to_labels(obj, c.keyword, labels, c.fill);
    EXPECT_EQ(nb::cast<std::string>(out.attr("tag")), "L*");
    EXPECT_EQ(al_log(ns), c.call) << c.keyword;
  }
}

TEST(AlignArgs, FillOnlyForAValueThatIsNotNaN) {
  nb::dict ns = align_ns();
  struct Case {
    const char* fill;  // Python expression; "" for no fill_value
    const char* calls;
  };
  const Case cases[] = {
      {"", "[]"},
      {"None", "[]"},
      {"float('nan')", "[]"},
      {"__import__('numpy').float32('nan')", "[]"},
      {"0", "[('fillna', 'L', 0), ('fillna', 'R', 0)]"},
      {"-1.5", "[('fillna', 'L', -1.5), ('fillna', 'R', -1.5)]"},
      {"'x'", "[('fillna', 'L', 'x'), ('fillna', 'R', 'x')]"},
  };
  for (const Case& c : cases) {
    nb::object left = al_eval(ns, "Obj('L')");
    nb::object right = al_eval(ns, "Obj('R')");
    nb::object fill = *c.fill ? al_eval(ns, c.fill) : nb::object();
    auto [l, r] = fill_aligned_pair(left, right, fill);
    EXPECT_EQ(al_log(ns), c.calls) << c.fill;
    const bool filled = std::string(c.calls) != "[]";
    EXPECT_EQ(l.is(left), !filled) << c.fill;
    EXPECT_EQ(r.is(right), !filled) << c.fill;
    if (filled) {
      EXPECT_EQ(nb::cast<std::string>(l.attr("tag")) + nb::cast<std::string>(r.attr("tag")), "L+R+");
    }
  }
  // A fillna that fails ends the step with its error.
  EXPECT_EQ(error_of([&] { fill_aligned_pair(al_eval(ns, "Obj('L')"), nb::int_(3), nb::int_(0)); }),
            "AttributeError: 'int' object has no attribute 'fillna'");
}

}  // namespace qv::py::test
