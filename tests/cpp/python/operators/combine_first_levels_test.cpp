// The column-hierarchy pieces of DataFrame.combine_first that Python cannot reach alone:
// the tuple order and the length check of attaching a hierarchy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "python/module/objects.h"
#include "python/operators/combine_first_levels.h"
#include "python_test_support.h"
#include "types/index_label.h"

namespace qv::py::test {

namespace {
namespace combine_first_levels_test_local {

types::IndexLabel text(const char* s) { return types::IndexLabel::utf8(s); }
types::IndexLabel num(std::int64_t v) { return types::IndexLabel::int64(v); }

std::string tuple_text(const index::RowTuple& t) {
  std::string out = "(";
  for (std::size_t i = 0; i < t.size(); ++i) out += (i ? "," : "") + types::label_to_string(t[i]);
  return out + ")";
}

}  // namespace combine_first_levels_test_local
}  // namespace

TEST(CombineFirstLevels, TuplesSortStablyWithPrefixesFirst) {
  using namespace combine_first_levels_test_local;
  std::vector<TuplePosition> pairs = {
      {{text("b"), num(1)}, 0}, {{text("a"), num(2)}, 1}, {{text("a"), num(1)}, 2},
      {{text("a")}, 3},         {{text("a"), num(1)}, 4},
  };
  sort_tuples_with_positions(pairs);
  std::vector<std::string> got;
  for (const auto& [t, p] : pairs) got.push_back(tuple_text(t) + "@" + std::to_string(p));
  EXPECT_EQ(got, (std::vector<std::string>{"(a)@3", "(a,1)@2", "(a,1)@4", "(a,2)@1", "(b,1)@0"}));
}

TEST(CombineFirstLevels, TupleOfARepeatedNameIsItsFirstOccurrence) {
  using namespace combine_first_levels_test_local;
  nb::object obj = eval("__import__('quorvin').DataFrame([[1, 2, 3]], columns=['x', 'y', 'x'])");
  const frame::DataFrame& df = downcast<PyDataFrame>(obj)->value;
  const index::MultiIndex mi = index::multiindex_from_tuples({{text("p"), num(0)}, {text("q"), num(1)}, {text("r"), num(2)}});
  auto t = column_tuple_by_name(df, mi, "x");
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(tuple_text(*t), "(p,0)");
  EXPECT_FALSE(column_tuple_by_name(df, mi, "z").has_value());
}

TEST(CombineFirstLevels, AttachingAHierarchyOfAnotherHeightIsRefused) {
  using namespace combine_first_levels_test_local;
  nb::object obj = eval("__import__('quorvin').DataFrame([[1, 2, 3]], columns=['a', 'b', 'c'])");
  const frame::DataFrame& df = downcast<PyDataFrame>(obj)->value;
  const index::MultiIndex mi = index::multiindex_from_tuples({{text("p"), num(0)}, {text("q"), num(1)}});
  try {
    set_column_multiindex_copy(df, mi);
    FAIL() << "no error";
  } catch (const frame::FrameError& e) {
    EXPECT_EQ(e.text(), "Length mismatch: Expected axis has 3 elements, new values have 2 elements");
  }
  const index::MultiIndex three =
      index::multiindex_from_tuples({{text("p"), num(0)}, {text("q"), num(1)}, {text("r"), num(2)}});
  const frame::DataFrame out = set_column_multiindex_copy(df, three);
  ASSERT_TRUE(out.column_multiindex.has_value());
  EXPECT_EQ(index::multiindex_height(*out.column_multiindex), 3u);
}

}  // namespace qv::py::test
