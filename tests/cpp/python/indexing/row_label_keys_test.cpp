#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/model/series.h"
#include "index/index.h"
#include "index/index_build.h"
#include "python/module/new_objects.h"
#include "python/indexing/row_label_keys.h"
#include "python/module/class_traits.h"
#include "python/module/objects.h"
#include "python_test_support.h"
#include "types/index_label.h"

namespace qv::py::test {

namespace {
namespace row_label_keys_test_local {

using types::IndexLabel;

const frame::DataFrame& label_keys_frame(nb::handle obj) { return downcast<PyDataFrame>(obj)->value; }

std::string labels_text(std::span<const IndexLabel> labels) {
  std::string out;
  for (const IndexLabel& l : labels) out += (out.empty() ? "" : ",") + types::label_to_string(l);
  return out;
}

// "rows:" and the row labels of a selected frame, or "label:" and the one label.
std::string selection_text(const RowSelection& s) {
  if (const auto* rows = std::get_if<frame::DataFrame>(&s)) {
    return "rows:" + labels_text(index::index_values_slice(rows->index));
  }
  return "label:" + types::label_to_string(std::get<IndexLabel>(s));
}

std::string select(const char* frame_expr, const char* key) {
  nb::object df = eval(frame_expr);
  nb::object k = eval(key);
  std::string out;
  const std::string err = error_of([&] { out = selection_text(select_rows_by_key(label_keys_frame(df), k)); });
  return err.empty() ? out : err;
}

constexpr const char* kAbcd = "qv.DataFrame({'v': [1, 2, 3, 4]}, index=['a', 'b', 'c', 'd'])";

}  // namespace row_label_keys_test_local
}  // namespace

using namespace row_label_keys_test_local;
using types::IndexLabel;

TEST(RowLabelKeys, LabelSlicesIncludeBothBoundsAndStep) {
  struct Case {
    const char* key;
    const char* want;
  } cases[] = {
      {"slice('b', 'c')", "rows:b,c"},
      {"slice('c', 'a', -1)", "rows:c,b,a"},
      {"slice('a', None, 2)", "rows:a,c"},
      {"slice(None, None, -1)", "rows:d,c,b,a"},
      {"slice('b', None, -1)", "rows:b,a"},
      {"slice(None, None, 3)", "rows:a,d"},
      {"slice('c', 'b')", "rows:"},
      {"slice('d', 'a', -2)", "rows:d,b"},
      {"slice('a', None, np.int64(2))", "rows:a,c"},
  };
  for (const Case& c : cases) EXPECT_EQ(select(kAbcd, c.key), c.want) << c.key;
  // An empty frame sliced with a step keeps no rows.
  EXPECT_EQ(select("qv.DataFrame({'v': []})", "slice(None, None, -2)"), "rows:");
}

TEST(RowLabelKeys, SliceErrors) {
  // The step is checked before any bound is looked at.
  EXPECT_EQ(select(kAbcd, "slice('zz', 'zz', 0)"), "ValueError: slice step cannot be zero");
  EXPECT_EQ(select(kAbcd, "slice('a', 'b', 'x')").rfind("TypeError: ", 0), 0u);
  const std::string missing = select("qv.DataFrame({'v': [1, 2, 3]}, index=['b', 'a', 'c'])", "slice('x', 'c')");
  EXPECT_EQ(missing.rfind("KeyError: ", 0), 0u) << missing;
  EXPECT_NE(missing.find("compatibility gate rejected operation: loc slice start label not found"), std::string::npos)
      << missing;
}

TEST(RowLabelKeys, ParseLabelSliceSwapsBoundsForNegativeSteps) {
  const LabelSlice up = parse_label_slice(eval("slice('a', 'c')"));
  EXPECT_EQ(up.step, 1);
  EXPECT_EQ(types::label_to_string(*up.lower), "a");
  EXPECT_EQ(types::label_to_string(*up.upper), "c");
  const LabelSlice down = parse_label_slice(eval("slice(5, None, -2)"));
  EXPECT_EQ(down.step, -2);
  EXPECT_FALSE(down.lower);
  ASSERT_TRUE(down.upper);
  EXPECT_TRUE(types::label_eq(*down.upper, IndexLabel::int64(5)));
  // A missing value is no bound.
  const LabelSlice open = parse_label_slice(eval("slice(float('nan'), qv.NA)"));
  EXPECT_FALSE(open.lower);
  EXPECT_FALSE(open.upper);
}

TEST(RowLabelKeys, OneLabelGivesTheLabelOrItsRows) {
  EXPECT_EQ(select(kAbcd, "'b'"), "label:b");
  EXPECT_EQ(select("qv.DataFrame({'v': [1, 2, 3]}, index=['a', 'b', 'a'])", "'a'"), "rows:a,a");
  EXPECT_EQ(select("qv.DataFrame({'v': [1, 2, 3]}, index=['a', 'b', 'a'])", "'b'"), "label:b");
  EXPECT_EQ(select("qv.DataFrame({'v': [1, 2, 3]}, index=[10, 20, 30])", "np.int64(20)"), "label:20");
  EXPECT_EQ(select("qv.DataFrame({'v': [1, 2, 3]})", "2"), "label:2");
  // The missing label's KeyError carries the key object itself.
  EXPECT_EQ(select(kAbcd, "'zz'"), "KeyError: 'zz'");
  EXPECT_EQ(select("qv.DataFrame({'v': [1, 2, 3]})", "7"), "KeyError: 7");
  EXPECT_EQ(select("qv.DataFrame({'v': [1, 2, 3]}, index=['a', 'b', 'a'])", "'q'"), "KeyError: 'q'");
  // A tuple on a flat index is one label, and stays whole in the KeyError.
  EXPECT_EQ(select(kAbcd, "('a', 'b')"), "KeyError: ('a', 'b')");
}

TEST(RowLabelKeys, LabelListsKeepKeyOrderAndReportMissingLabels) {
  EXPECT_EQ(select(kAbcd, "['c', 'a']"), "rows:c,a");
  EXPECT_EQ(select(kAbcd, "['b', 'b']"), "rows:b,b");
  EXPECT_EQ(select("qv.DataFrame({'v': [1, 2, 3]}, index=['a', 'b', 'a'])", "['b', 'a']"), "rows:b,a,a");
  EXPECT_EQ(select("qv.DataFrame({'v': [1, 2, 3]})", "[2, 0]"), "rows:2,0");
  EXPECT_EQ(select("qv.DataFrame({'v': [1, 2, 3]})", "np.array([2, 1])"), "rows:2,1");
  EXPECT_EQ(select(kAbcd, "qv.Series(['d', 'b'])"), "rows:d,b");
  EXPECT_EQ(select(kAbcd, "[]"), "rows:");

  EXPECT_EQ(select(kAbcd, "['a', 'x']"), "KeyError: \"['x'] not in index\"");
  EXPECT_EQ(select(kAbcd, "['x', 'x', 'a', 'y']"), "KeyError: \"['x', 'y'] not in index\"");
  EXPECT_EQ(select("qv.DataFrame({'v': [1, 2, 3]})", "[1, 5]"), "KeyError: '[5] not in index'");

}

// The "None of" message shows the module's Index built from the key; a stand-in class
// records what it was given.
TEST(RowLabelKeys, NoneOfTheLabelsShowsTheIndexOfTheKey) {
  nb::object qv_module = nb::module_::import_("quorvin");
  nb::object saved = qv_module.attr("Index");
  qv_module.attr("Index") = make(
      "class Shown:\n"
      "    def __init__(self, data, name=None):\n"
      "        self.text = type(data).__name__ + str([str(x) for x in data]) + ' ' + repr(name)\n"
      "    def __repr__(self):\n"
      "        return self.text\n"
      "result = Shown\n");
  const std::string named =
      select("qv.DataFrame({'v': [1, 2]}, index=np.array(['a', 'b'], dtype=object))", "['x', 'y']");
  const std::string series_key = select("qv.DataFrame({'v': []})", "qv.Series(['x'])");
  const std::string some_found = select(kAbcd, "['x', 'a']");
  qv_module.attr("Index") = saved;
  EXPECT_EQ(named, "KeyError: \"None of [list['x', 'y'] None] are in the [index]\"");
  EXPECT_EQ(series_key, "KeyError: \"None of [ndarray['x'] None] are in the [index]\"");
  EXPECT_EQ(some_found, "KeyError: \"['x'] not in index\"");
}

TEST(RowLabelKeys, NoneOfTheLabelsPassesTheIndexName) {
  nb::object qv_module = nb::module_::import_("quorvin");
  nb::object saved = qv_module.attr("Index");
  qv_module.attr("Index") = make(
      "class Shown:\n"
      "    def __init__(self, data, name=None):\n"
      "        self.name = name\n"
      "    def __repr__(self):\n"
      "        return 'named ' + repr(self.name)\n"
      "result = Shown\n");
  nb::object df = eval("qv.DataFrame({'v': [1, 2]}, index=['a', 'b'])");
  df.attr("index").attr("name") = "k";
  const std::string got = error_of([&] { select_rows_by_key(label_keys_frame(df), eval("['x']")); });
  // Building the message operand fails: that failure is raised instead.
  qv_module.attr("Index") = eval("lambda *a, **k: 1 / 0");
  const std::string failing = select(kAbcd, "['x']");
  qv_module.attr("Index") = saved;
  EXPECT_EQ(got, "KeyError: \"None of [named 'k'] are in the [index]\"");
  EXPECT_EQ(failing, "ZeroDivisionError: division by zero");
}

TEST(RowLabelKeys, BooleanMasks) {
  EXPECT_EQ(select(kAbcd, "np.array([True, False, True, False])"), "rows:a,c");
  EXPECT_EQ(select(kAbcd, "[False, False, False, True]"), "rows:d");
  EXPECT_EQ(select(kAbcd, "qv.Series([True, False, True, False], index=['a', 'b', 'c', 'd'])"), "rows:a,c");
  EXPECT_EQ(select(kAbcd, "qv.Series([True, None, False, True], index=['a', 'b', 'c', 'd'], dtype='boolean')"),
            "rows:a,d");
  // A plain Bool mask with a hole is refused before any row is taken.
  nb::object holed = new_series_object(frame::series_new_named(
      "m", index::default_range_index(4),
      columnar::column_from_bool_vec_with_validity({1, 1, 0, 0}, columnar::validity_new_all_invalid(4))));
  nb::object df = eval(kAbcd);
  EXPECT_EQ(error_of([&] { select_rows_by_key(label_keys_frame(df), holed); }),
            "ValueError: Cannot mask with non-boolean array containing NA / NaN values");
  EXPECT_EQ(select(kAbcd, "np.array([True, False])"),
            "IndexError: compatibility gate rejected operation: boolean index has wrong length: 2 instead of 4");
}

TEST(RowLabelKeys, DateAndPeriodTexts) {
  const char* days =
      "qv.DataFrame({'v': [1, 2, 3, 4]}, index=np.array(['2023-12-31', '2024-01-01', '2024-01-02', '2024-01-03'],"
      " dtype='datetime64[ns]'))";
  const std::string listed = select(days, "['2024-01-03', '2023-12-31']");
  EXPECT_EQ(listed, select(days, "[datetime.datetime(2024, 1, 3), datetime.datetime(2023, 12, 31)]"));
  EXPECT_EQ(std::count(listed.begin(), listed.end(), ','), 1) << listed;
  EXPECT_EQ(select(days, "['2024-01-03', '2024-01-09']").rfind("KeyError: ", 0), 0u);
  // A month text spans its days; a day text names its label.
  const std::string month = select(days, "'2024-01'");
  EXPECT_EQ(month.rfind("rows:", 0), 0u) << month;
  EXPECT_EQ(std::count(month.begin(), month.end(), ','), 2) << month;
  EXPECT_EQ(select(days, "'2024-01-02'").rfind("label:", 0), 0u);
  EXPECT_EQ(select(days, "'2030'"), "KeyError: '2030'");
}

TEST(RowLabelKeys, KeyToLabelList) {
  auto text = [](const char* key) {
    std::optional<std::vector<IndexLabel>> got = key_to_label_list(eval(key));
    return got ? "[" + labels_text(*got) + "]" : std::string("none");
  };
  struct Case {
    const char* key;
    const char* want;
  } cases[] = {
      {"'ab'", "none"},
      {"('a', 'b')", "none"},
      {"5", "none"},
      {"['a', 1]", "[a,1]"},
      {"np.array([3, 4])", "[3,4]"},
      {"qv.Series([1.5, 2.5])", "[1.5,2.5]"},
      // tolist answering something other than a list, or failing, is not list-like.
      {"type('T', (), {'tolist': lambda self: (1, 2)})()", "none"},
      {"type('T', (), {'tolist': lambda self: 1 / 0})()", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(c.key), c.want) << c.key;
}

}  // namespace qv::py::test
