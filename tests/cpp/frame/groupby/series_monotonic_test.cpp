// Monotonic flags per group: equal neighbours never break them, missing values do.
#include <gtest/gtest.h>

#include "frame/groupby/series_monotonic.h"
#include "series_groupby_test_support.h"

namespace qv::frame::testing {

TEST(SeriesMonotonic, FlagsPerGroupInFirstAppearanceOrder) {
  // Groups: a [1, 1, 2], b [2, 2, 2], c [3, NaN], d [5], e [NaN], f [4, 3], g [1.5, None].
  const std::vector<std::string> keys{"a", "b", "a", "c", "b", "a", "c", "d", "b", "e", "f", "f", "g", "g"};
  const std::vector<Scalar> values{Scalar::float64(1), Scalar::float64(2), Scalar::float64(1), Scalar::float64(3),
                                   Scalar::float64(2), Scalar::float64(2), Scalar::float64(kNaN), Scalar::float64(5),
                                   Scalar::float64(2), Scalar::float64(kNaN), Scalar::float64(4), Scalar::float64(3),
                                   Scalar::float64(1.5), Scalar::null()};
  Series grouped = series_new_named_str("vals", index::default_range_index(14), objects(values));
  Series key = series_new_named_str("key", index::default_range_index(14), text_buffer(keys));
  const SeriesGrouping g = series_grouping(grouped, key);
  const Series up = series_groupby_is_monotonic_increasing(g);
  const Series down = series_groupby_is_monotonic_decreasing(g);
  EXPECT_EQ(labels_of(up), "a,b,c,d,e,f,g");
  EXPECT_EQ(values_of(up), "True,True,False,True,False,False,False");
  EXPECT_EQ(values_of(down), "False,True,False,True,False,True,False");
  EXPECT_EQ(up.values.dtype().kind(), types::DTypeKind::Bool);
  EXPECT_EQ(up.name.text, "vals");
  ASSERT_TRUE(up.index.name().has_value());
  EXPECT_EQ(up.index.name()->text, "key");
}

TEST(SeriesMonotonic, AnUnnamedKeyLeavesTheIndexUnnamed) {
  Series grouped = series_new_named_str("v", index::default_range_index(3), ints({3, 2, 1}));
  Series key = series_new_named_str("", index::default_range_index(3), ints({7, 7, 7}));
  const Series down = series_groupby_is_monotonic_decreasing(series_grouping(grouped, key));
  EXPECT_EQ(values_of(down), "True");
  EXPECT_FALSE(down.index.name().has_value());
}

}  // namespace qv::frame::testing
