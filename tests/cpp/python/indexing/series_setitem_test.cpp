#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "frame/model/series.h"
#include "index/index.h"
#include "index/label_name.h"
#include "python/indexing/series_setitem.h"
#include "python/module/class_traits.h"
#include "python/module/objects.h"
#include "python_test_support.h"
#include "types/index_label.h"

namespace qv::py::test {

namespace {
namespace series_setitem_test_local {

using types::IndexLabel;

frame::Series series_of(const char* expr) { return downcast<PySeries>(eval(expr))->value; }

constexpr const char* kDatedSeries =
    "qv.Series([1, 2], index=np.array(['2024-01-01', '2024-01-02'], dtype='datetime64[ns]'))";

}  // namespace series_setitem_test_local
}  // namespace

using namespace series_setitem_test_local;

// No Python call builds a zoned index with a frequency yet: an appended row drops both and
// keeps only the index name.
TEST(SeriesSetitem, AppendedRowDropsZoneAndFrequency) {
  frame::Series s = series_of(kDatedSeries);
  s.index.set_tz("UTC");
  s.index.set_freq("D");
  s.index.set_name(index::label_name_from_str("when"));
  const IndexLabel day3 = IndexLabel::datetime64(1704240000000000000);  // 2024-01-03
  nb::object value = eval("3");
  frame::Series out = write_series_values(s, SetTarget{{}, day3}, value, true);
  ASSERT_EQ(index::index_len(out.index), 3u);
  EXPECT_FALSE(out.index.tz().has_value());
  EXPECT_FALSE(out.index.freq().has_value());
  ASSERT_TRUE(out.index.name().has_value());
  EXPECT_EQ(out.index.name()->text, "when");
  EXPECT_TRUE(types::label_eq(index::index_values_slice(out.index)[2], day3));
  // the source is untouched
  EXPECT_EQ(index::index_len(s.index), 2u);
  EXPECT_EQ(s.index.freq(), std::optional<std::string>("D"));
}

TEST(SeriesSetitem, CheckedPositionCountsFromTheEnd) {
  const frame::Series s = series_of("qv.Series([1, 2, 3])");
  EXPECT_EQ(checked_series_position(s, -1), 2u);
  EXPECT_EQ(checked_series_position(s, 0), 0u);
  for (const auto& [p, text] : {std::pair{-4, "-4"}, std::pair{3, "3"}}) {
    EXPECT_EQ(error_of([&] { checked_series_position(s, p); }),
              std::string("IndexError: index ") + text + " is out of bounds for axis 0 with size 3");
  }
  EXPECT_EQ(error_of([&] { checked_series_position(s, INT64_MIN); }),
            "IndexError: index -9223372036854775808 is out of bounds for axis 0 with size 3");
}

TEST(SeriesSetitem, NoPositionsWidenOnlyWithTheFlag) {
  const frame::Series s = series_of("qv.Series([1, 2, 3])");
  nb::object value = eval("1.5");
  EXPECT_EQ(write_series_values(s, SetTarget{}, value, false).values.dtype(), s.values.dtype());
  const frame::Series widened = write_series_values(s, SetTarget{}, value, true);
  EXPECT_TRUE(widened.values.dtype().is(types::DTypeKind::Float64));
}

}  // namespace qv::py::test
