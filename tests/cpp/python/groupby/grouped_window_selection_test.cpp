// What a column selection of a grouped window hands on: the selected source, the groups and
// the window arguments, with a rolling window's `on` column moved into the row index.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/model/column_labels.h"
#include "python/groupby/grouped_window_selection.h"
#include "python/module/objects.h"
#include "python_test_support.h"
#include "groupby/grouped_object_test_support.h"

namespace qv::py::test {

namespace {
namespace grouped_window_selection_test_local {

constexpr const char* kTimedFrame =
    "qv.DataFrame({'g': ['a', 'b', 'a'], 't': [datetime.datetime(2024, 1, d) for d in (1, 2, 3)], "
    "'x': [1, 2, 3], 'y': [4.0, 5.0, 6.0]})";

const PyGroupedWindow& window_of(nb::handle obj) {
  const PyGroupedWindow* w = downcast<PyGroupedWindow>(obj);
  if (w == nullptr) throw std::runtime_error("not a GroupbyWindow");
  return *w;
}

std::vector<std::string> column_names(const frame::DataFrame& f) {
  std::vector<std::string> out;
  for (std::string_view n : frame::frame_column_names(f)) out.emplace_back(n);
  return out;
}

nb::object select(nb::handle window, const std::string& key) { return window.attr("__getitem__")(eval(key)); }

}  // namespace grouped_window_selection_test_local
}  // namespace

using grouped_window_selection_test_local::kTimedFrame;
using grouped_window_selection_test_local::window_of;
using grouped_window_selection_test_local::column_names;
using grouped_window_selection_test_local::select;

TEST(GroupedWindowSelection, OneLabelGivesASeriesSourceAndAListAFrame) {
  nb::object w = eval(std::string(kTimedFrame) + "[['g', 'x', 'y']].groupby('g').rolling(2)");
  nb::object one_obj = select(w, "'x'");
  const PyGroupedWindow& one = window_of(one_obj);
  ASSERT_TRUE(one.series.has_value());
  EXPECT_EQ(one.series->name.text, "x");
  EXPECT_EQ(label_texts(one.series->index), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(one.kind, "rolling");
  EXPECT_EQ(one.group_rows, window_of(w).group_rows);
  EXPECT_EQ(repr_of(one.args), "(2,)");

  nb::object two_obj = select(w, "['y', 'x']");
  const PyGroupedWindow& two = window_of(two_obj);
  EXPECT_FALSE(two.series.has_value());
  EXPECT_EQ(column_names(two.values), (std::vector<std::string>{"y", "x"}));
  EXPECT_TRUE(two.window.is_valid());
  EXPECT_FALSE(two.label_source);
  // The attribute form reaches the same column.
  nb::object attr_obj = w.attr("x");
  EXPECT_TRUE(window_of(attr_obj).series.has_value());
}

TEST(GroupedWindowSelection, OnKeywordBecomesTheRowIndexAndLabelsAreSorted) {
  nb::object w = eval(std::string(kTimedFrame) + ".groupby('g').rolling('2D', on='t')");
  nb::object sel_obj = select(w, "['y', 'x']");
  const PyGroupedWindow& sel = window_of(sel_obj);
  EXPECT_EQ(column_names(sel.values), (std::vector<std::string>{"x", "y"}));
  ASSERT_TRUE(sel.values.index.name().has_value());
  EXPECT_EQ(sel.values.index.name()->text, "t");
  EXPECT_EQ(repr_of(sel.kwargs), "{}");
  EXPECT_EQ(repr_of(sel.args), "('2D',)");
  // The given window keeps its arguments.
  EXPECT_EQ(repr_of(window_of(w).kwargs), "{'on': 't'}");
}

TEST(GroupedWindowSelection, FifthPositionalOnIsReplacedByNone) {
  nb::object w = eval(std::string(kTimedFrame) + ".groupby('g').rolling('2D', None, False, None, 't')");
  nb::object sel_obj = select(w, "['y', 'x']");
  const PyGroupedWindow& sel = window_of(sel_obj);
  EXPECT_EQ(column_names(sel.values), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(sel.values.index.name()->text, "t");
  EXPECT_EQ(repr_of(sel.args), "('2D', None, False, None, None)");
  EXPECT_EQ(repr_of(window_of(w).args), "('2D', None, False, None, 't')");
}

TEST(GroupedWindowSelection, OnNoneIsDroppedAndTheFrameKept) {
  nb::object w = eval(std::string(kTimedFrame) + "[['g', 'x', 'y']].groupby('g').rolling(2, on=None)");
  nb::object sel_obj = select(w, "['y', 'x']");
  const PyGroupedWindow& sel = window_of(sel_obj);
  EXPECT_EQ(column_names(sel.values), (std::vector<std::string>{"y", "x"}));
  EXPECT_FALSE(sel.values.index.name().has_value());
  EXPECT_EQ(repr_of(sel.kwargs), "{}");
}

}  // namespace qv::py::test
