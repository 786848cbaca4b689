#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/validity.h"
#include "frame/sort/series_sort.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "types/scalar_display.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace series_sort_test_local {

using types::IndexLabel;
using types::Scalar;

Series over_range(Column values) {
  const auto n = static_cast<std::int64_t>(columnar::column_len(values));
  return series_new_named("s", index::default_range_index(n), std::move(values));
}

Series over_labels(std::vector<IndexLabel> labels, Column values) {
  return series_new_named("s", index::index_new(std::move(labels)), std::move(values));
}

std::vector<std::string> texts_of(const Column& column) {
  std::vector<std::string> out;
  for (const Scalar& v : columnar::column_values(column)) out.push_back(types::scalar_fmt(v));
  return out;
}

std::vector<std::string> labels_of(const Series& s) { return testing::index_texts(s.index); }

Column masked_floats(std::vector<double> values, const std::vector<bool>& valid) {
  columnar::WordVec words(columnar::word_count_for(values.size()), 0);
  for (std::uint64_t i = 0; i < valid.size(); ++i) {
    if (valid[i]) words[i >> 6] |= std::uint64_t{1} << (i & 63);
  }
  const std::uint64_t n = values.size();
  return columnar::column_from_f64_vec_with_validity(std::move(values),
                                                    columnar::validity_from_words(std::move(words), n));
}

}  // namespace series_sort_test_local

namespace sst = series_sort_test_local;
using testing::ints;
using testing::rejection_of;
using types::IndexLabel;
using types::Scalar;

TEST(SeriesSortValues, NaPositionIsCheckedFirst) {
  const Series s = sst::over_range(ints({2, 1}));
  EXPECT_EQ(rejection_of([&] { series_sort_values(s, true, "middle"); }),
            "sort_values: na_position must be 'first' or 'last', got 'middle'");
  EXPECT_EQ(rejection_of([&] { series_sort_values(s, true, "First"); }),
            "sort_values: na_position must be 'first' or 'last', got 'First'");
  EXPECT_EQ(rejection_of([&] { series_sort_index(s, true, "middle"); }),
            "sort_index: na_position must be 'first' or 'last', got 'middle'");
}

TEST(SeriesSortValues, MaskedFloatsPlaceMissingRowsByNaPosition) {
  const Series s = sst::over_range(sst::masked_floats({3.0, 0.0, 1.0}, {true, false, true}));
  struct Case {
    bool ascending;
    const char* na;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {true, "last", {"2", "0", "1"}},
      {false, "last", {"0", "2", "1"}},
      {true, "first", {"1", "2", "0"}},
      {false, "first", {"1", "0", "2"}},
  };
  for (const Case& c : cases) {
    const Series out = series_sort_values(s, c.ascending, c.na);
    EXPECT_EQ(sst::labels_of(out), c.labels) << c.ascending << c.na;
  }
  const Series up = series_sort_values(s, true, "last");
  EXPECT_EQ(sst::texts_of(up.values), (std::vector<std::string>{"1", "3", "NaN"}));
}

TEST(SeriesSortValues, GeneralPathKeepsTiesInRowOrderBothWays) {
  // Text with a missing value takes the comparison sort.
  const Series s = sst::over_range(columnar::column_from_scalars(
      {Scalar::utf8("b"), Scalar::utf8("a"), Scalar(), Scalar::utf8("b"), Scalar::utf8("a")}));
  EXPECT_EQ(sst::labels_of(series_sort_values(s, true, "last")),
            (std::vector<std::string>{"1", "4", "0", "3", "2"}));
  EXPECT_EQ(sst::labels_of(series_sort_values(s, false, "last")),
            (std::vector<std::string>{"0", "3", "1", "4", "2"}));
  EXPECT_EQ(sst::labels_of(series_sort_values(s, false, "first")),
            (std::vector<std::string>{"2", "0", "3", "1", "4"}));
  // The name and index name travel with the rows.
  EXPECT_EQ(series_sort_values(s, true, "last").name.text, "s");
}

TEST(SeriesSortValues, KernelPathsAndRangeIndexKept) {
  const Series sorted = sst::over_range(ints({1, 2, 3}));
  const Series same = series_sort_values(sorted, true, "last");
  EXPECT_TRUE(same.index.range_span().has_value());
  const Series down = series_sort_values(sorted, false, "last");
  EXPECT_EQ(sst::labels_of(down), (std::vector<std::string>{"2", "1", "0"}));
  const Series f = sst::over_range(columnar::column_from_f64_vec({2.5, -1.0, 2.0}));
  EXPECT_EQ(sst::texts_of(series_sort_values(f, true, "last").values),
            (std::vector<std::string>{"-1", "2", "2.5"}));
  const Series t = sst::over_range(columnar::column_from_scalars({Scalar::utf8("b"), Scalar::utf8("a")}));
  EXPECT_EQ(sst::texts_of(series_sort_values(t, true, "last").values), (std::vector<std::string>{"a", "b"}));
}

TEST(SeriesSortValues, CategoricalsSortByCategoryOrder) {
  // Categories z < a; codes z, a, missing, z, a.
  columnar::CategoricalMeta meta{{Scalar::utf8("z"), Scalar::utf8("a")}, true};
  const Series s = sst::over_range(columnar::column_from_codes_and_categories({0, 1, -1, 0, 1}, meta));
  ASSERT_TRUE(s.categorical.has_value());
  EXPECT_EQ(sst::labels_of(series_sort_values(s, true, "last")),
            (std::vector<std::string>{"0", "3", "1", "4", "2"}));
  EXPECT_EQ(sst::labels_of(series_sort_values(s, false, "first")),
            (std::vector<std::string>{"2", "1", "4", "0", "3"}));
  EXPECT_TRUE(series_sort_values(s, true, "last").categorical.has_value());
}

TEST(SeriesSortIndex, DirectionsIntegersAndMissingLabels) {
  const Series ranged = sst::over_range(ints({10, 20, 30}));
  const Series copy = series_sort_index(ranged, true, "last");
  EXPECT_EQ(sst::texts_of(copy.values), (std::vector<std::string>{"10", "20", "30"}));
  const Series reversed = series_sort_index(ranged, false, "last");
  EXPECT_EQ(sst::labels_of(reversed), (std::vector<std::string>{"2", "1", "0"}));
  EXPECT_EQ(sst::texts_of(reversed.values), (std::vector<std::string>{"30", "20", "10"}));

  const Series repeated =
      sst::over_labels({IndexLabel::int64(2), IndexLabel::int64(1), IndexLabel::int64(1)}, ints({7, 8, 9}));
  EXPECT_EQ(sst::texts_of(series_sort_index(repeated, true, "last").values),
            (std::vector<std::string>{"8", "9", "7"}));
  EXPECT_EQ(sst::texts_of(series_sort_index(repeated, false, "last").values),
            (std::vector<std::string>{"7", "8", "9"}));

  const Series with_nan = sst::over_labels(
      {IndexLabel::float64(2.0), IndexLabel::float64(std::nan("")), IndexLabel::float64(1.0)}, ints({1, 2, 3}));
  for (bool ascending : {true, false}) {
    const Series out = series_sort_index(with_nan, ascending, "first");
    EXPECT_EQ(sst::texts_of(out.values)[0], "2") << ascending;
  }
  EXPECT_EQ(sst::texts_of(series_sort_index(with_nan, true, "last").values),
            (std::vector<std::string>{"3", "1", "2"}));
  EXPECT_EQ(sst::texts_of(series_sort_index(with_nan, false, "last").values),
            (std::vector<std::string>{"1", "3", "2"}));
}

TEST(SeriesSortIndex, TextLabelsKeepTiesAndFrequencyFollowsTheOrder) {
  const Series s = sst::over_labels({IndexLabel::utf8("b"), IndexLabel::utf8("a"), IndexLabel::utf8("b")},
                                    ints({1, 2, 3}));
  EXPECT_EQ(sst::texts_of(series_sort_index(s, true, "last").values), (std::vector<std::string>{"2", "1", "3"}));
  EXPECT_EQ(sst::texts_of(series_sort_index(s, false, "last").values), (std::vector<std::string>{"1", "3", "2"}));

  const std::int64_t day = 86'400'000'000'000;
  Index daily = index::index_new({IndexLabel::datetime64(2 * day), IndexLabel::datetime64(day),
                                  IndexLabel::datetime64(0)});
  daily = index::index_with_freq(std::move(daily), std::string("-1D"));
  const Series d = series_new_named("d", std::move(daily), ints({1, 2, 3}));
  const Series up = series_sort_index(d, true, "first");
  EXPECT_EQ(sst::texts_of(up.values), (std::vector<std::string>{"3", "2", "1"}));
  EXPECT_EQ(up.index.freq(), std::optional<std::string>("D"));
}

TEST(SeriesRowsAtPositions, OutOfRangeIsAPanic) {
  const Series s = sst::over_range(ints({1, 2}));
  const std::vector<std::uint64_t> bad{0, 2};
  EXPECT_THROW(series_rows_at_positions(s, bad), qv::Panic);
}

}  // namespace
}  // namespace qv::frame
