// Group numbers and in-group positions per row, on the dense-id road and the keyed road.
#include <gtest/gtest.h>

#include "frame/groupby/series_ngroup.h"
#include "series_groupby_test_support.h"

namespace qv::frame::testing {

TEST(SeriesNgroup, NumbersFollowFirstAppearanceOnBothRoads) {
  struct Case {
    const char* what;
    Column key;
    const char* ngroup;
    const char* ngroup_desc;
    const char* cumcount;
    const char* cumcount_desc;
  };
  const Case cases[] = {
      {"texts b a b c", text_buffer({"b", "a", "b", "c"}), "0,1,0,2", "2,1,2,0", "0,0,1,0", "1,0,0,0"},
      {"never sorted", ints({10, 2}), "0,1", "1,0", "0,0", "0,0"},
      {"one group", ints({4, 4, 4}), "0,0,0", "0,0,0", "0,1,2", "2,1,0"},
      {"empty", ints({}), "", "", "", ""},
  };
  for (const auto& c : cases) {
    for (const bool dense : {true, false}) {
      const SeriesGrouping g = dense ? grouping_of(c.key) : grouping_of(c.key, no_ids_cell());
      const std::string road = dense ? " (dense ids)" : " (keyed)";
      const Series ng = series_groupby_ngroup(g, true);
      EXPECT_EQ(values_of(ng), c.ngroup) << c.what << road;
      EXPECT_EQ(values_of(series_groupby_ngroup(g, false)), c.ngroup_desc) << c.what << road;
      EXPECT_EQ(values_of(series_groupby_cumcount(g, true)), c.cumcount) << c.what << road;
      EXPECT_EQ(values_of(series_groupby_cumcount(g, false)), c.cumcount_desc) << c.what << road;
      EXPECT_EQ(ng.values.dtype().kind(), types::DTypeKind::Int64) << c.what << road;
      EXPECT_EQ(ng.name.text, "") << c.what;
    }
  }
}

TEST(SeriesNgroup, RowsWithoutAGroupAreMissingInAFloatColumn) {
  Index index = index::index_new({types::IndexLabel::utf8("p"), types::IndexLabel::utf8("q"),
                                  types::IndexLabel::utf8("r")});
  Series grouped = series_new_named_str("v", index, ints({1, 2, 3}));
  Series key = series_new_named_str("k", index, column_from_f64_vec({2.5, kNaN, 2.5}));
  const SeriesGrouping g = series_grouping(grouped, key);
  const Series ng = series_groupby_ngroup(g, true);
  const Series cc = series_groupby_cumcount(g, true);
  EXPECT_EQ(values_of(ng), "0,NaN,0");
  EXPECT_EQ(values_of(cc), "0,NaN,1");
  EXPECT_EQ(values_of(series_groupby_cumcount(g, false)), "1,NaN,0");
  EXPECT_EQ(ng.values.dtype().kind(), types::DTypeKind::Float64);
  EXPECT_EQ(cc.values.dtype().kind(), types::DTypeKind::Float64);
  EXPECT_EQ(labels_of(ng), "p,q,r");
}

}  // namespace qv::frame::testing
