// Row selections of a grouping whose key is a private column (as index-level keys make
// them): the private column never shows in the rows selected.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/groupby/series_grouping.h"
#include "index/label_name.h"
#include "python/groupby/groupby_state.h"
#include "python/module/class_values.h"
#include "python/module/objects.h"
#include "python_test_support.h"

namespace qv::py::test {

namespace {

// Rows x, y, x grouped by the private column "__key" shown as "lvl".
nb::object private_key_groupby() {
  nb::object df = eval("qv.DataFrame({'__key': ['x', 'y', 'x'], 'v': [1, 2, 3]}, index=['p', 'q', 'r'])");
  PyDataFrameGroupBy state;
  state.frame = extract_shared<PyDataFrame>(df)->value;
  state.key_columns = {"__key"};
  state.key_names.emplace_back(index::label_name_from_string("lvl"));
  state.group_cache = std::make_shared<frame::SeriesGroupIdsCell>();
  return new_dataframe_groupby_object(std::move(state));
}

std::vector<std::string> columns_of(nb::handle frame) {
  std::vector<std::string> out;
  for (nb::handle c : frame.attr("columns")) out.emplace_back(nb::str(c).c_str());
  return out;
}

std::vector<std::string> labels_of(nb::handle frame) {
  std::vector<std::string> out;
  for (nb::handle l : frame.attr("index")) out.emplace_back(nb::str(l).c_str());
  return out;
}

}  // namespace

TEST(GroupbyRows, PrivateKeyColumnStaysHidden) {
  nb::object gb = private_key_groupby();
  const std::vector<std::string> value_only{"v"};

  nb::object head = gb.attr("head")(1);
  EXPECT_EQ(columns_of(head), value_only);
  EXPECT_EQ(labels_of(head), (std::vector<std::string>{"p", "q"}));

  nb::object nth = gb.attr("nth")(-1);
  EXPECT_EQ(columns_of(nth), value_only);
  EXPECT_EQ(labels_of(nth), (std::vector<std::string>{"q", "r"}));

  nb::object tail = gb.attr("tail")(1);
  EXPECT_EQ(columns_of(tail), value_only);

  nb::object drawn = gb.attr("sample")(nb::arg("random_state") = 0);
  EXPECT_EQ(columns_of(drawn), value_only);
  EXPECT_EQ(nb::len(drawn), 2u);

  nb::object taken = gb.attr("take")(nb::make_tuple(0));
  EXPECT_EQ(columns_of(taken), value_only);
}

}  // namespace qv::py::test
