// The lookup helpers of the Series methods and the small builders behind compare and plot files.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "columnar/storage/column_build.h"
#include "frame/frame_test_support.h"
#include "frame/model/frame_error.h"
#include "index/index.h"
#include "python/convert/to_scalar.h"
#include "python/series/series_helpers.h"
#include "python/series/series_lookup.h"
#include "python_test_support.h"
#include "types/error.h"

namespace qv::py::test {

namespace {
namespace series_lookup_test_local {

using types::IndexLabel;
using types::Scalar;

frame::Series ints_series(std::vector<std::int64_t> values) {
  std::vector<IndexLabel> labels;
  for (std::size_t i = 0; i < values.size(); ++i) labels.push_back(IndexLabel::int64(static_cast<std::int64_t>(i)));
  return frame::series_new(index::LabelName{}, index::index_new(std::move(labels)),
                           columnar::column_from_i64_vec(std::move(values)));
}

}  // namespace series_lookup_test_local
}  // namespace

using namespace series_lookup_test_local;

TEST(ReindexFillValues, FillsNewMissingRowsAndReadsOldPositions) {
  const std::vector<Scalar> reindexed{Scalar::float64(std::nan("")), Scalar::int64(5), Scalar::int64(6),
                                      Scalar::int64(7)};
  const std::vector<std::optional<std::uint64_t>> indexer{std::nullopt, std::nullopt, 2, 0};
  const std::vector<Scalar> old{Scalar::int64(1), Scalar::int64(2), Scalar::float64(std::nan(""))};
  const auto got = reindex_fill_values(reindexed, indexer, old, Scalar::int64(-1), false);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].as_int64(), -1);  // new label, missing value: the fill
  EXPECT_EQ(got[1].as_int64(), 5);   // new label, present value kept
  EXPECT_TRUE(std::isnan(got[2].as_f64()));  // old third value, even NaN
  EXPECT_EQ(got[3].as_int64(), 1);
  const auto kept = reindex_fill_values(reindexed, indexer, old, Scalar::int64(-1), true);
  EXPECT_EQ(kept[2].as_int64(), 6);
  // The shorter list ends the rows.
  EXPECT_EQ(reindex_fill_values(reindexed, std::span(indexer).first(2), old, Scalar::int64(0), false).size(), 2u);
}

TEST(ReindexFillValues, PositionPastOldValuesPanics) {
  const std::vector<Scalar> reindexed{Scalar::int64(1)};
  const std::vector<std::optional<std::uint64_t>> indexer{3};
  const std::vector<Scalar> old{Scalar::int64(1)};
  EXPECT_THROW(reindex_fill_values(reindexed, indexer, old, Scalar::int64(0), false), qv::Panic);
}

TEST(PartitionLabels, SetAndListFormsAgreeOnNumericEquality) {
  const std::vector<IndexLabel> wanted{IndexLabel::int64(1), IndexLabel::utf8("x"), IndexLabel::float64(1.0)};
  const std::vector<IndexLabel> list{IndexLabel::int64(1)};
  const LabelSet set(list.begin(), list.end());
  for (const LabelPartition& p : {partition_labels_by_list(wanted, list), partition_labels_by_set(wanted, set)}) {
    ASSERT_EQ(p.first.size(), 1u);
    EXPECT_EQ(p.first[0].as_utf8(), "x");
    ASSERT_EQ(p.second.size(), 2u);
    EXPECT_TRUE(p.second[1].is(types::IndexLabelKind::Float64));
  }
  EXPECT_EQ(partition_labels_by_set(wanted, LabelSet{}).first.size(), 3u);
}

TEST(LabelMapFromPairs, LaterPairWins) {
  const std::vector<std::pair<IndexLabel, IndexLabel>> pairs{{IndexLabel::utf8("a"), IndexLabel::int64(1)},
                                                             {IndexLabel::utf8("a"), IndexLabel::int64(2)}};
  const LabelMap map = label_map_from_pairs(pairs);
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map.at(IndexLabel::utf8("a")).as_int64(), 2);
}

TEST(SeriesFromLabelVectors, LengthMismatchNamesBothCounts) {
  std::vector<IndexLabel> labels{IndexLabel::int64(0), IndexLabel::int64(1), IndexLabel::int64(2)};
  try {
    series_from_label_vectors(index::LabelName{}, labels, {Scalar::int64(1), Scalar::int64(2)});
    FAIL() << "no error";
  } catch (const qv::Error& e) {
    EXPECT_STREQ(e.what(), "index length (3) does not match column length (2)");
  }
  const frame::Series s = series_from_label_vectors(index::LabelName{}, std::move(labels),
                                                    {Scalar::int64(1), Scalar::int64(2), Scalar::int64(3)});
  EXPECT_EQ(index::index_len(s.index), 3u);
}

TEST(SearchsortedPositions, LeftAndRightSides) {
  const frame::Series s = ints_series({1, 3, 5});
  EXPECT_EQ(searchsorted_positions(s, eval("[2, 4]"), std::nullopt), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(searchsorted_positions(s, eval("[3]"), "right"), (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(error_of([&] { searchsorted_positions(s, eval("[1, object()]"), std::nullopt); }).rfind("TypeError", 0), 0u);
  EXPECT_EQ(error_of([&] { searchsorted_positions(s, eval("5"), std::nullopt); }).rfind("TypeError", 0), 0u);
}

TEST(DenseIntLookup, OnlyOffsetsInsideTheSpan) {
  std::vector<std::optional<std::uint64_t>> table;
  for (std::uint64_t i = 0; i < 5; ++i) table.emplace_back(i * 10);
  const std::vector<std::int64_t> values{9, 10, 14, 15, INT64_MIN, INT64_MAX};
  const auto got = dense_int_lookup(values, 10, 5, table);
  EXPECT_FALSE(got[0]);
  EXPECT_EQ(got[1], 0u);
  EXPECT_EQ(got[2], 40u);
  EXPECT_FALSE(got[3]);
  EXPECT_FALSE(got[4]);
  EXPECT_FALSE(got[5]);
  EXPECT_THROW(dense_int_lookup(values, 10, 6, table), qv::Panic);
}

TEST(TextKeyLookup, ExactBytesAndCheckedOffsets) {
  const std::string buffer = "abbcc";
  const std::vector<std::uint64_t> offsets{0, 1, 3, 5, 5};
  const std::unordered_map<std::string, std::uint64_t> map{{"bb", 7}, {"", 9}};
  const auto got = text_key_lookup(buffer, offsets, map);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_FALSE(got[0].first);
  EXPECT_EQ(got[1], std::make_pair(true, std::optional<std::uint64_t>(7)));
  EXPECT_FALSE(got[2].first);
  EXPECT_EQ(got[3], std::make_pair(true, std::optional<std::uint64_t>(9)));
  EXPECT_FALSE(text_key_lookup(buffer, offsets, {})[1].first);
  const std::vector<std::uint64_t> bad{0, 9};
  EXPECT_THROW(text_key_lookup(buffer, bad, map), qv::Panic);
  const std::vector<std::uint64_t> backwards{3, 1};
  EXPECT_THROW(text_key_lookup(buffer, backwards, map), qv::Panic);
}

TEST(CompareBuilders, ColumnsAtPositionsAndStoreFromNames) {
  const frame::DataFrame f = frame::testing::frame_of(
      {{"a", columnar::column_from_i64_vec({1, 2})}, {"b", columnar::column_from_i64_vec({3, 4})}});
  const auto cols = columns_at_positions(f, {1, 0, 1});
  ASSERT_EQ(cols.size(), 3u);
  EXPECT_EQ(frame::testing::first(cols[0]), 3);
  EXPECT_EQ(error_of([&] { columns_at_positions(f, {2}); }), "KeyError: 'compare column missing'");

  std::vector<columnar::Column> pool{columnar::column_from_i64_vec({1}), columnar::column_from_i64_vec({2})};
  std::size_t next = 0;
  const frame::ColumnStore store = column_store_from_names({"x", "x", "y"}, [&]() -> std::optional<columnar::Column> {
    if (next == pool.size()) return std::nullopt;
    return pool[next++];
  });
  EXPECT_EQ(frame::column_store_eager_view(store).entries->size(), 2u);
}

TEST(ScalarsFromIterable, ConvertsOrRaises) {
  EXPECT_EQ(py_iter_to_scalars(eval("(1, 'a', None)")).size(), 3u);
  EXPECT_EQ(error_of([] { py_iter_to_scalars(eval("iter([1, object()])")); }).rfind("TypeError", 0), 0u);
}

TEST(SeriesPlotToFile, FormatsByExtension) {
  const auto dir = std::filesystem::temp_directory_path() / "qv_series_plot_test";
  std::filesystem::remove_all(dir);
  const frame::Series s = ints_series({1, 3, 2});
  series_plot_to_file(s, (dir / "sub" / "chart.SVG").string());
  std::ifstream svg(dir / "sub" / "chart.SVG");
  std::string text((std::istreambuf_iterator<char>(svg)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.rfind("<svg", 0), 0u);
  try {
    series_plot_to_file(s, (dir / "chart.png").string());
    FAIL() << "no error";
  } catch (const frame::FrameError& e) {
    EXPECT_NE(std::string(e.what()).find("saving plot directly to '.png' requires an external rasterizer"),
              std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "chart.png"));
  std::filesystem::remove_all(dir);
}

}  // namespace qv::py::test
