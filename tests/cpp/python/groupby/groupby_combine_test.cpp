// Gluing per-group results: under the group keys, back in row order, or end to end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "columnar/storage/column.h"
#include "frame/groupby/group_results.h"
#include "frame/model/column_labels.h"
#include "frame/model/series.h"
#include "index/multi_index.h"
#include "python/groupby/groupby_combine.h"
#include "python_test_support.h"
#include "groupby/grouped_object_test_support.h"

namespace qv::py::test {

namespace {

using types::IndexLabel;
using types::Scalar;

frame::Series series_of(std::vector<IndexLabel> labels, std::vector<Scalar> values, std::string name = "v") {
  return frame::series_from_vectors(std::move(name), std::move(labels), std::move(values));
}

frame::DataFrame frame_of(std::vector<IndexLabel> labels, std::vector<std::pair<std::string, std::vector<Scalar>>> cols) {
  frame::NamedColumns columns;
  for (auto& [name, values] : cols) columns.emplace_back(name, columnar::column_from_scalars(std::move(values)));
  return frame::frame_of_named_columns(index::index_new(std::move(labels)), std::nullopt, std::move(columns));
}

std::vector<std::string> value_texts(const columnar::Column& c) {
  std::vector<std::string> out;
  for (const auto& v : columnar::column_values(c)) {
    if (v.is_missing()) {
      out.push_back("NaN");
    } else if (v.is(types::ScalarTag::Int64)) {
      out.push_back(std::to_string(v.as_int64()));
    } else if (v.is(types::ScalarTag::Float64)) {
      out.push_back(std::to_string(static_cast<long long>(v.as_f64())));
    } else {
      out.push_back("?");
    }
  }
  return out;
}

IndexLabel i(std::int64_t v) { return IndexLabel::int64(v); }
IndexLabel t(const char* s) { return IndexLabel::utf8(s); }
Scalar n(std::int64_t v) { return Scalar::int64(v); }

}  // namespace

TEST(GroupbyCombine, RowOrderPutsInterleavedGroupsBack) {
  std::vector<frame::Series> chunks{series_of({i(0), i(2)}, {n(10), n(12)}), series_of({i(1), i(3)}, {n(11), n(13)})};
  frame::Series out = combine_group_series(std::move(chunks), CombineMode::RowOrder, {}, {}, {0, 2, 1, 3});
  EXPECT_EQ(label_texts(index::index_values_slice(out.index)), (std::vector<std::string>{"0", "1", "2", "3"}));
  EXPECT_EQ(value_texts(out.values), (std::vector<std::string>{"10", "11", "12", "13"}));
  EXPECT_EQ(out.name.text, "v");
}

TEST(GroupbyCombine, UnderKeysBuildsKeyLevelsAndFlatTexts) {
  std::vector<frame::Series> chunks{series_of({i(5)}, {n(1)}), series_of({i(6), i(7)}, {n(2), n(3)})};
  std::vector<std::vector<IndexLabel>> keys{{t("a"), i(1)}, {t("b"), i(2)}};
  std::vector<std::optional<index::LabelName>> names{index::label_name_from_str("k1"), std::nullopt};
  frame::Series out = combine_group_series(std::move(chunks), CombineMode::UnderKeys, keys, names, {});
  EXPECT_EQ(label_texts(index::index_values_slice(out.index)), (std::vector<std::string>{"a|1|5", "b|2|6", "b|2|7"}));
  const auto& mi = out.index.row_multiindex();
  ASSERT_TRUE(mi);
  ASSERT_EQ(mi->levels.size(), 3u);
  EXPECT_EQ(label_texts(mi->levels[0]), (std::vector<std::string>{"a", "b", "b"}));
  EXPECT_EQ(label_texts(mi->levels[2]), (std::vector<std::string>{"5", "6", "7"}));
  ASSERT_TRUE(mi->names[0]);
  EXPECT_EQ(mi->names[0]->text, "k1");
  EXPECT_FALSE(mi->names[1]);
}

TEST(GroupbyCombine, UnderKeysRefusesChunksOfDifferentDepths) {
  frame::Series flat = series_of({i(0)}, {n(1)});
  frame::Series deep = series_of({t("x|0")}, {n(2)});
  deep.index = index::index_with_row_multiindex(deep.index, index::multiindex_from_arrays({{t("x")}, {i(0)}}));
  std::vector<frame::Series> chunks{flat, deep};
  const std::string err = error_of([&] {
    combine_group_series(std::move(chunks), CombineMode::UnderKeys, {{t("a")}, {t("b")}}, {std::nullopt}, {});
  });
  EXPECT_EQ(err,
            "NotImplementedError: concat(keys=...) of objects whose indexes have different numbers of levels is not "
            "supported by quorvin yet");
}

TEST(GroupbyCombine, EmptyListsGiveEmptyResults) {
  for (CombineMode mode : {CombineMode::UnderKeys, CombineMode::RowOrder, CombineMode::GroupOrder}) {
    frame::Series s = combine_group_series({}, mode, {}, {}, {});
    EXPECT_EQ(columnar::column_len(s.values), 0u);
    frame::DataFrame f = combine_group_frames({}, mode, {}, {}, {});
    EXPECT_EQ(frame::frame_row_count(f), 0u);
  }
}

TEST(GroupbyCombine, FramesUnionTheirColumnsAndFillMissingCells) {
  std::vector<frame::DataFrame> chunks{frame_of({i(0)}, {{"a", {n(1)}}}), frame_of({i(1)}, {{"b", {n(2)}}, {"a", {n(3)}}})};
  frame::DataFrame out = combine_group_frames(std::move(chunks), CombineMode::GroupOrder, {}, {}, {});
  std::vector<std::string> names;
  for (auto name : frame::frame_column_names(out)) names.emplace_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(value_texts(*frame::frame_column(out, "a")), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(value_texts(*frame::frame_column(out, "b")), (std::vector<std::string>{"NaN", "2"}));
}

TEST(GroupbyCombine, FramesUnderKeysGetARowMultiIndex) {
  std::vector<frame::DataFrame> chunks{frame_of({i(3)}, {{"a", {n(1)}}}), frame_of({i(4)}, {{"a", {n(2)}}})};
  frame::DataFrame out = combine_group_frames(std::move(chunks), CombineMode::UnderKeys, {{i(0)}, {i(1)}},
                                              {std::nullopt}, {});
  ASSERT_TRUE(out.row_multiindex);
  EXPECT_EQ(label_texts(out.row_multiindex->levels[0]), (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(label_texts(out.row_multiindex->levels[1]), (std::vector<std::string>{"3", "4"}));
}

TEST(GroupbyCombine, ResultKeyLabelsAndNames) {
  index::Index keys = index::index_new({t("x"), t("y"), t("z")});
  keys.set_name(index::label_name_from_str("k"));
  const auto with = result_key_labels(true, keys, {0, 2});
  ASSERT_EQ(with.size(), 2u);
  EXPECT_EQ(label_texts(with[1]), (std::vector<std::string>{"z"}));
  const auto without = result_key_labels(false, keys, {0, 2});
  EXPECT_EQ(label_texts(without[1]), (std::vector<std::string>{"2"}));
  const auto named = result_key_names(true, keys);
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0]->text, "k");
  const auto unnamed = result_key_names(false, keys);
  ASSERT_EQ(unnamed.size(), 1u);
  EXPECT_FALSE(unnamed[0]);
}

}  // namespace qv::py::test
