// Selections on a row MultiIndex: which levels survive, one row as a Series or a value,
// and the keys and levels of xs.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frame/frame_test_support.h"
#include "python/indexing/hier_select.h"
#include "python/module/new_objects.h"
#include "python/module/objects.h"
#include "python_test_support.h"

namespace qv::py::test {

namespace {
namespace hier_select_test_local {

using frame::testing::index_texts;
using frame::testing::joined;
using frame::testing::labels_of;
using frame::testing::values_of;

// a: x x x y, b: 1 2 1 2; v: 1 2 3 4, w: 1.5 2.5 3.5 4.5.
constexpr const char* kTwoLevels =
    "qv.DataFrame({'a': ['x', 'x', 'x', 'y'], 'b': [1, 2, 1, 2], 'v': [1, 2, 3, 4],"
    " 'w': [1.5, 2.5, 3.5, 4.5]}).set_index(['a', 'b'])";
// a: x x y, b: 1 2 1, c: p q p; v: 10 20 30.
constexpr const char* kThreeLevels =
    "qv.DataFrame({'a': ['x', 'x', 'y'], 'b': [1, 2, 1], 'c': ['p', 'q', 'p'], 'v': [10, 20, 30]})"
    ".set_index(['a', 'b', 'c'])";
// a: 2020-03-01, 2020-03-15, 2020-04-01; b: 1 2 3; v: 1 2 3.
constexpr const char* kDates =
    "qv.DataFrame({'a': [datetime.datetime(2020, 3, 1), datetime.datetime(2020, 3, 15),"
    " datetime.datetime(2020, 4, 1)], 'b': [1, 2, 3], 'v': [1, 2, 3]}).set_index(['a', 'b'])";

// a: 1 1 2, b: p q p; v: 1 2 3.
constexpr const char* kIntLevels =
    "qv.DataFrame({'a': [1, 1, 2], 'b': ['p', 'q', 'p'], 'v': [1, 2, 3]}).set_index(['a', 'b'])";

// Python objects stay alive beside the values read out of them.
struct Held {
  explicit Held(nb::object o) : obj(std::move(o)) {}
  nb::object obj;
  const frame::DataFrame& frame() const { return downcast<PyDataFrame>(obj)->value; }
  const frame::Series& column(const char* name) {
    col = obj[name];
    return downcast<PySeries>(col)->value;
  }
  nb::object col;
};

std::string name_text(const std::optional<index::LabelName>& name) { return name ? name->text : "<none>"; }

std::string names_of(const index::MultiIndex& mi) {
  std::vector<std::string> out;
  for (const auto& n : mi.names) out.push_back(name_text(n));
  return joined(out);
}

// "labels @ name", plus " + levels (names)" when a row MultiIndex is attached.
std::string describe(const index::Index& flat, const std::optional<index::MultiIndex>& mi) {
  std::string out = joined(index_texts(flat)) + " @ " + name_text(flat.name());
  if (mi) out += " + " + std::to_string(index::multiindex_nlevels(*mi)) + " levels (" + names_of(*mi) + ")";
  return out;
}
std::string describe(const frame::DataFrame& f) { return describe(f.index, f.row_multiindex); }
std::string describe(const frame::Series& s) {
  std::optional<index::MultiIndex> mi;
  if (s.index.row_multiindex()) mi = *s.index.row_multiindex();
  return describe(s.index, mi);
}
std::string describe(const KeptLevelsIndex& k) { return describe(k.flat, k.multi); }

frame::DataFrame frame_result(std::optional<FrameLocResult> r) {
  if (!r || !std::holds_alternative<frame::DataFrame>(*r)) throw std::logic_error("expected a DataFrame");
  return std::get<frame::DataFrame>(std::move(*r));
}
frame::Series series_result(std::optional<SeriesLocResult> r) {
  if (!r || !std::holds_alternative<frame::Series>(*r)) throw std::logic_error("expected a Series");
  return std::get<frame::Series>(std::move(*r));
}


}  // namespace hier_select_test_local
}  // namespace

using namespace hier_select_test_local;

TEST(HierSelect, FrameLocOfPaths) {
  Held df{eval(kTwoLevels)};
  const frame::DataFrame& f = df.frame();

  // One full row: a Series over the columns, named by the key.
  const auto one = frame_multiindex_loc(f, eval("('x', 2)"), false);
  ASSERT_TRUE(one && std::holds_alternative<frame::Series>(*one));
  const frame::Series& row = std::get<frame::Series>(*one);
  EXPECT_EQ(labels_of(row), "v,w");
  EXPECT_EQ(values_of(row), "2,2.5");
  EXPECT_EQ(repr_of(new_series_object(row).attr("name")), "('x', 2)");

  // Columns of one dtype give a row of that dtype.
  Held nullable{eval("qv.DataFrame({'a': ['x', 'y'], 'b': [1, 2], 'v': [1, 2], 'w': [3, None]})"
                     ".set_index(['a', 'b']).astype('Int64')")};
  const auto typed = frame_multiindex_loc(nullable.frame(), eval("('x', 1)"), false);
  ASSERT_TRUE(typed && std::holds_alternative<frame::Series>(*typed));
  EXPECT_EQ(std::get<frame::Series>(*typed).values.dtype().kind(), types::DTypeKind::Int64Nullable);

  // A full path naming two rows keeps both levels.
  const frame::DataFrame two = frame_result(frame_multiindex_loc(f, eval("('x', 1)"), false));
  EXPECT_EQ(frame::testing::column_values(two, 0), (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(describe(two), "x/1,x/1 @ a/b + 2 levels (a,b)");

  // A leading path drops the level it fixed: one level left is a flat index named by it.
  const frame::DataFrame under_x = frame_result(frame_multiindex_loc(f, eval("'x'"), false));
  EXPECT_EQ(frame::testing::column_values(under_x, 0), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(describe(under_x), "1,2,1 @ b");
  EXPECT_EQ(describe(frame_result(frame_multiindex_loc(f, eval("('y',)"), true))), "2 @ b");

  // Paths naming nothing and keys of no hierarchical form are left to the caller.
  for (const char* key : {"'zz'", "('x', 9)", "True", "(slice(None), 1)"}) {
    EXPECT_FALSE(frame_multiindex_loc(f, eval(key), false)) << key;
  }
  Held flat{eval("qv.DataFrame({'v': [1, 2]})")};
  EXPECT_FALSE(frame_multiindex_loc(flat.frame(), eval("0"), true));
}

TEST(HierSelect, FrameLocOfThreeLevelsKeepsTheRestAsAMultiIndex) {
  Held df{eval(kThreeLevels)};
  const frame::DataFrame under_x = frame_result(frame_multiindex_loc(df.frame(), eval("('x',)"), false));
  EXPECT_EQ(frame::testing::column_values(under_x, 0), (std::vector<std::int64_t>{10, 20}));
  EXPECT_EQ(describe(under_x), "1|p,2|q @ <none> + 2 levels (b,c)");
}

TEST(HierSelect, FrameLocListsSlicesAndPerLevelKeysKeepEveryLevel) {
  Held df{eval(kTwoLevels)};
  const frame::DataFrame& f = df.frame();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"(slice(None), 1)", "x/1,x/1 @ a/b + 2 levels (a,b)"},
      {"(['y'], slice(None))", "y/2 @ a/b + 2 levels (a,b)"},
      {"[('y', 2), ('x', 2)]", "y/2,x/2 @ a/b + 2 levels (a,b)"},
      {"slice(('x', 2), 'y')", "x/2,x/1,y/2 @ a/b + 2 levels (a,b)"},
      {"(slice(None), [])", " @ a/b + 2 levels (a,b)"},
  };
  for (const auto& [key, expected] : cases) {
    EXPECT_EQ(describe(frame_result(frame_multiindex_loc(f, eval(key), true))), expected) << key;
  }
  // Per-level keys only where the caller allows them.
  EXPECT_FALSE(frame_multiindex_loc(f, eval("(slice(None), 1)"), false));
  EXPECT_EQ(error_of([&] { frame_multiindex_loc(f, eval("[('x', 1), ('zz', 9)]"), true); }),
            "KeyError: \"[('zz', 9)] not in index\"");
}

TEST(HierSelect, PartialDatesKeepTheirLevel) {
  Held df{eval(kDates)};
  const frame::DataFrame& f = df.frame();
  const frame::DataFrame march = frame_result(frame_multiindex_loc(f, eval("'2020-03'"), false));
  EXPECT_EQ(frame::testing::column_values(march, 0), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(describe(march), "2020-03-01 00:00:00|1,2020-03-15 00:00:00|2 @ <none> + 2 levels (a,b)");

  // A full path with a period keeps the level too, and is no single-row Series: level a
  // stays alone.
  const frame::DataFrame april = frame_result(frame_multiindex_loc(f, eval("('2020-04', 3)"), false));
  EXPECT_EQ(frame::testing::column_values(april, 0), (std::vector<std::int64_t>{3}));
  EXPECT_EQ(describe(april), "2020-04-01 00:00:00 @ a");

  // An exact instant removes its level.
  nb::object stamp = eval("qv.Series([datetime.datetime(2020, 3, 15)]).tolist()[0]");
  nb::object key = eval("lambda t: (t,)")(stamp);
  EXPECT_EQ(describe(frame_result(frame_multiindex_loc(f, key, false))), "2 @ b");
}

TEST(HierSelect, SeriesLocRemovesScalarFixedLevels) {
  Held df{eval(kTwoLevels)};
  const frame::Series& s = df.column("v");

  // A full path naming one row is the value itself.
  const auto one = series_multiindex_loc(s, eval("('x', 2)"), false);
  ASSERT_TRUE(one && std::holds_alternative<nb::object>(*one));
  EXPECT_EQ(repr_of(std::get<nb::object>(*one)), "np.int64(2)");

  struct Case {
    const char* key;
    const char* values;
    const char* index;
  };
  const std::vector<Case> cases = {
      {"('x', 1)", "1,3", "x/1,x/1 @ a/b + 2 levels (a,b)"},
      {"'x'", "1,2,3", "1,2,1 @ b"},
      // Per-level keys: a level fixed by a scalar goes, sliced and listed levels stay.
      {"(slice(None), 1)", "1,3", "x,x @ a"},
      {"(['y'], slice(None))", "4", "y|2 @ <none> + 2 levels (a,b)"},
      {"(['y'],)", "4", "y|2 @ <none> + 2 levels (a,b)"},
      // Lists and slices of paths keep every level.
      {"[('y', 2), ('x', 2)]", "4,2", "y/2,x/2 @ a/b + 2 levels (a,b)"},
      {"slice(('x', 2), None)", "2,3,4", "x/2,x/1,y/2 @ a/b + 2 levels (a,b)"},
  };
  for (const Case& c : cases) {
    const frame::Series got = series_result(series_multiindex_loc(s, eval(c.key), false));
    EXPECT_EQ(values_of(got), c.values) << c.key;
    EXPECT_EQ(describe(got), c.index) << c.key;
    EXPECT_EQ(name_text(got.name), "v") << c.key;
  }
  for (const char* key : {"'zz'", "('x', 9)", "None", "0"}) EXPECT_FALSE(series_multiindex_loc(s, eval(key), false)) << key;
  EXPECT_EQ(error_of([&] { series_multiindex_loc(s, eval("('zz', slice(None))"), false); }), "KeyError: 'zz'");

  Held flat{eval("qv.Series([1, 2])")};
  EXPECT_FALSE(series_multiindex_loc(downcast<PySeries>(flat.obj)->value, eval("0"), false));
}

TEST(HierSelect, SeriesIntegerSlicesAndListsAreLeftToPositionsUnderBrackets) {
  Held ints{eval(kIntLevels)};
  const frame::Series& s = ints.column("v");
  // Under [] integer slices and lists holding ints are positions: not handled here.
  for (const char* key : {"slice(0, 2)", "slice(None)", "[1]", "[('x', 1), True]"}) {
    EXPECT_FALSE(series_multiindex_loc(s, eval(key), true)) << key;
  }
  // Under loc they are labels of an all-integer level 0.
  EXPECT_EQ(values_of(series_result(series_multiindex_loc(s, eval("slice(1, 2)"), false))), "1,2,3");
  EXPECT_EQ(values_of(series_result(series_multiindex_loc(s, eval("[2]"), false))), "3");
  // A list of paths without ints is one under [] too.
  EXPECT_EQ(values_of(series_result(series_multiindex_loc(s, eval("[(1.0, 'q')]"), true))), "2");

  // Integer slice bounds on a text level 0 are positions whatever the mode.
  Held texts{eval(kTwoLevels)};
  EXPECT_FALSE(series_multiindex_loc(texts.column("v"), eval("slice(0, 2)"), false));
  EXPECT_EQ(values_of(series_result(series_multiindex_loc(texts.column("v"), eval("slice('x', 'x')"), true))),
            "1,2,3");
}

TEST(HierSelect, SeriesPartialDateKeepsItsLevel) {
  Held df{eval(kDates)};
  const frame::Series& s = df.column("v");
  const frame::Series march = series_result(series_multiindex_loc(s, eval("'2020-03'"), false));
  EXPECT_EQ(values_of(march), "1,2");
  EXPECT_EQ(describe(march), "2020-03-01 00:00:00|1,2020-03-15 00:00:00|2 @ <none> + 2 levels (a,b)");
  // A full path with a period is no single value.
  EXPECT_EQ(describe(series_result(series_multiindex_loc(s, eval("('2020-04', 3)"), false))),
            "2020-04-01 00:00:00 @ a");
}

TEST(HierSelect, XsLevelsAndKeys) {
  Held df{eval(kThreeLevels)};
  const index::MultiIndex& mi = *df.frame().row_multiindex;
  using Rows = std::vector<std::uint64_t>;
  struct Case {
    const char* key;
    const char* level;  // nullptr: not given
    bool drop_level;
    Rows rows;
    std::optional<Rows> kept;
  };
  const std::vector<Case> cases = {
      {"('x', 1)", "[0, 1]", true, {0}, Rows{2}},
      {"('x', 1)", "[0, 1]", false, {0}, std::nullopt},
      {"('x', 1)", nullptr, true, {0}, Rows{2}},
      {"'x'", nullptr, true, {0, 1}, Rows{1, 2}},
      {"'x'", "None", true, {0, 1}, Rows{1, 2}},
      {"1", "'b'", true, {0, 2}, Rows{0, 2}},
      {"'p'", "-1", true, {0, 2}, Rows{0, 1}},
      {"('p', 'y')", "[2, 'a']", true, {2}, Rows{1}},
      // Nothing left to drop: every level stays.
      {"('x', 1, 'p')", nullptr, true, {0}, std::nullopt},
  };
  for (const Case& c : cases) {
    nb::object level = c.level ? eval(c.level) : nb::object();
    const XsLevelRows got = xs_level_rows(mi, eval(c.key), level, c.drop_level);
    EXPECT_EQ(got.rows, c.rows) << c.key << " level " << (c.level ? c.level : "-");
    EXPECT_EQ(got.kept_levels, c.kept) << c.key << " level " << (c.level ? c.level : "-");
  }

  const std::vector<std::pair<std::pair<const char*, const char*>, std::string>> errors = {
      {{"'x'", "[0, 1]"}, "AssertionError: Key for location must have same length as number of levels"},
      {{"('x', 1, 'p', 'z')", nullptr}, "AssertionError: Key for location must have same length as number of levels"},
      {{"('x', 9)", "[0, 1]"}, "KeyError: 9"},
      {{"('y', 2)", "[0, 1]"}, "KeyError: ('y', 2)"},
      {{"'zz'", nullptr}, "KeyError: 'zz'"},
      {{"'x'", "'nope'"}, "KeyError: 'Level nope not found'"},
      {{"'x'", "-4"}, "IndexError: Too many levels: Index has only 3 levels, -4 is not a valid level number"},
      {{"'x'", "1.5"}, "TypeError: level must be an integer position or a str level name, not 'float'"},
  };
  for (const auto& [args, expected] : errors) {
    nb::object level = args.second ? eval(args.second) : nb::object();
    EXPECT_EQ(error_of([&] { xs_level_rows(mi, eval(args.first), level, true); }), expected) << args.first;
  }

  // A period of a datetime level keeps every level.
  Held dates{eval(kDates)};
  const XsLevelRows march = xs_level_rows(*dates.frame().row_multiindex, eval("'2020-03'"), nb::object(), true);
  EXPECT_EQ(march.rows, (Rows{0, 1}));
  EXPECT_EQ(march.kept_levels, std::nullopt);
}

TEST(HierSelect, ResultIndexesAndRowTakes) {
  Held df{eval(kThreeLevels)};
  const frame::DataFrame& f = df.frame();
  const index::MultiIndex& mi = *f.row_multiindex;
  const std::vector<std::uint64_t> rows = {2, 0};

  const std::vector<std::uint64_t> level_a = {0};
  EXPECT_EQ(describe(kept_levels_index(mi, rows, level_a)), "y,x @ a");
  const std::vector<std::uint64_t> levels_ac = {0, 2};
  EXPECT_EQ(describe(kept_levels_index(mi, rows, levels_ac)), "y|p,x|p @ <none> + 2 levels (a,c)");
  EXPECT_EQ(describe(levels_after_key(mi, rows, 2, {})), "p,p @ c");
  const std::vector<std::size_t> partial = {0};
  EXPECT_EQ(describe(levels_after_key(mi, rows, 2, partial)), "y|p,x|p @ <none> + 2 levels (a,c)");

  const index::MultiIndex taken = multiindex_rows_at(mi, rows);
  EXPECT_EQ(names_of(taken), "a,b,c");
  EXPECT_EQ(frame::testing::level_texts(taken, 1), (std::vector<std::string>{"1", "1"}));
  const std::vector<std::uint64_t> past = {3};
  EXPECT_EQ(error_of([&] { multiindex_rows_at(mi, past); }),
            "ValueError: compatibility gate rejected operation: row position 3 out of bounds for MultiIndex height 3");

  const frame::DataFrame picked = take_rows_with_multiindex(f, mi, rows);
  EXPECT_EQ(frame::testing::column_values(picked, 0), (std::vector<std::int64_t>{30, 10}));
  ASSERT_TRUE(picked.row_multiindex);
  EXPECT_EQ(frame::testing::level_texts(*picked.row_multiindex, 2), (std::vector<std::string>{"p", "p"}));
  EXPECT_EQ(names_of(*picked.row_multiindex), "a,b,c");
}

}  // namespace qv::py::test
