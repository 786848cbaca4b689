#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "python/convert/object_text.h"
#include "python_test_support.h"

namespace qv::py::test {
namespace {

std::string numbers(int from, int to) {
  std::string out;
  for (int i = from; i < to; ++i) out += (i > from ? ", " : "") + std::to_string(i);
  return out;
}

struct TextCase {
  const char* expr;
  bool quote;
  bool escape;
  std::string want;
};

TEST(ObjectText, RendersContainersBoundedAndFlagged) {
  const std::vector<TextCase> cases = {
      // Elements take the caller's flags; dict entries are always quoted, never escaped.
      {"[1, 'a']", false, true, "[1, a]"},
      {"[1, 'a']", true, true, "[1, 'a']"},
      {"('x',)", false, true, "(x,)"},
      {"['x']", false, true, "[x]"},
      {"()", false, true, "()"},
      {"{'k': [1, 2]}", false, true, "{'k': [1, 2]}"},
      {"{'k': 'a\\tb'}", false, true, "{'k': 'a\tb'}"},
      {"frozenset([1])", false, true, "(1)"},
      {"{3}", false, true, "{3}"},
      {"'a\\tb\\nc\\rd'", false, true, "a\\tb\\nc\\rd"},
      {"'a\\tb'", false, false, "a\tb"},
      {"'a\\tb'", true, true, "'a\\tb'"},
      {"b'x'", true, true, "b'x'"},
      {"5", true, true, "5"},
      {"None", false, true, "None"},
      {"list(range(101))", false, true, "[" + numbers(0, 100) + ", ...]"},
      {"list(range(100))", false, true, "[" + numbers(0, 100) + "]"},
      {"tuple(range(101))", false, true, "(" + numbers(0, 100) + ", ...)"},
      {"dict.fromkeys(range(101), 0)", false, true, "{" + [] {
         std::string s;
         for (int i = 0; i < 100; ++i) s += (i ? ", " : "") + std::to_string(i) + ": 0";
         return s;
       }() + ", ...}"},
      // Depth 3 renders through str, which does not shorten.
      {"[[[list(range(200))]]]", false, true, "[[[[" + numbers(0, 200) + "]]]]"},
      {"[[['a']]]", true, true, "[[['a']]]"},
      {"[[[['a']]]]", true, true, "[[[['a']]]]"},
      {"np.array([1, 2])", false, true, "[1, 2]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expr);
    EXPECT_EQ(pprint_object(eval(c.expr), 0, c.quote, c.escape), c.want);
  }
}

TEST(ObjectText, PyValueTextIsTheHostDisplayForm) {
  EXPECT_EQ(py_value_text(eval("['a', {'b': 'c'}]"), 0, false, true), "[a, {'b': 'c'}]");
  EXPECT_EQ(py_value_text(eval("['a']"), 0, true, false), "['a']");
}

TEST(ObjectText, IteratorsShowTheirStrAndObjectsWithoutLengthTheirStr) {
  const std::string it = pprint_object(eval("iter([1, 2])"), 0, true, true);
  EXPECT_EQ(it.rfind("<list_iterator object at", 0), 0u) << it;
  nb::object no_len = make(
      "class NoLen:\n"
      "    def __iter__(self): return iter([1])\n"
      "    def __len__(self): raise RuntimeError('no')\n"
      "    def __str__(self): return 'plain'\n"
      "result = NoLen()\n");
  EXPECT_EQ(pprint_object(no_len, 0, false, true), "plain");
  EXPECT_EQ(PyErr_Occurred(), nullptr);
}

TEST(ObjectText, ErrorsOfElementsPropagate) {
  nb::object bad = make(
      "class Bad:\n"
      "    def __str__(self): raise ValueError('boom')\n"
      "result = [1, Bad()]\n");
  EXPECT_EQ(error_of([&] { pprint_object(bad, 0, false, true); }), "ValueError: boom");
  std::string out = "kept";
  EXPECT_FALSE(try_pprint_object(bad, 0, false, true, out));
  EXPECT_EQ(out, "kept");
  ASSERT_NE(PyErr_Occurred(), nullptr);
  PyErr_Clear();
  nb::object bad_iter = make(
      "class BadIter:\n"
      "    def __iter__(self): return self\n"
      "    def __len__(self): return 2\n"
      "    @property\n"
      "    def __next__(self): raise KeyError('attr')\n"
      "result = BadIter()\n");
  EXPECT_EQ(error_of([&] { pprint_object(bad_iter, 0, false, true); }), "KeyError: 'attr'");
}

TEST(ObjectText, DictChangedWhileRenderedDoesNotCrash) {
  nb::object d = make(
      "class Grow:\n"
      "    def __init__(self, d): self.d = d\n"
      "    def __str__(self):\n"
      "        for i in range(50): self.d[('k', i)] = i\n"
      "        self.d.clear()\n"
      "        return 'g'\n"
      "result = {}\n"
      "result['a'] = Grow(result)\n"
      "result['b'] = Grow(result)\n");
  std::string out;
  if (try_pprint_object(d, 0, false, true, out)) {
    EXPECT_EQ(out, "{'a': g, 'b': g}");
  } else {
    PyErr_Clear();
  }
}

TEST(ObjectText, LoneSurrogatesAreKeptAsEscapes) {
  EXPECT_EQ(pprint_object(eval("'a\\ud800'"), 0, false, true), "a\\ud800");
}

TEST(ObjectText, EscapeControlChars) {
  EXPECT_EQ(escape_control_chars("a\tb\nc\rd", true), "a\\tb\\nc\\rd");
  EXPECT_EQ(escape_control_chars("a\tb", false), "a\tb");
}

TEST(RowLine, PadsEachCellToItsWidthInCharacters) {
  const std::vector<std::size_t> w32 = {3, 2};
  EXPECT_EQ(row_line({{"a"}, {"bcd"}}, w32, 0), "a  bcd");
  // A short column gives blanks; a long cell is never cut; widths count characters.
  EXPECT_EQ(row_line({{"a"}, {"x", "y"}}, w32, 1), "   y ");
  const std::vector<std::size_t> w1 = {1, 3};
  EXPECT_EQ(row_line({{"long"}, {"\xc3\xa9"}}, w1, 0), "long\xc3\xa9  ");
  EXPECT_EQ(row_line({}, {}, 0), "");
}

}  // namespace
}  // namespace qv::py::test
