#include <gtest/gtest.h>

#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_labels.h"
#include "frame/reshape/concat_frames.h"
#include "frame/reshape/concat_series.h"
#include "index/index_build.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace test_concat_frames_local {

using testing::error_of;
using testing::frame_of;
using testing::index_texts;
using testing::ints;
using testing::joined;
using testing::names_of;
using testing::values_of;
using types::DTypeKind;
using types::IndexLabel;
using types::Scalar;

Column floats(std::vector<double> v) { return columnar::column_from_f64_vec(std::move(v)); }
Column bools(std::vector<std::uint8_t> v) { return columnar::column_from_bool_vec(std::move(v)); }

std::string column_text(const DataFrame& f, std::uint64_t j) {
  std::vector<std::string> out;
  for (const Scalar& v : columnar::column_values(*frame_column_at(f, j))) out.push_back(testing::cell_text(v));
  return joined(out);
}

TEST(ConcatFrames, RowsAppendLabelsAndJoinColumnsOuterAndInner) {
  std::vector<DataFrame> frames{frame_of({{"a", ints({1, 2})}, {"b", ints({3, 4})}}),
                                frame_of({{"b", ints({5})}, {"c", floats({0.5})}})};
  DataFrame outer = concat_frames(frames, 0, false);
  EXPECT_EQ(names_of(outer), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(joined(index_texts(outer.index)), "0,1,0");
  EXPECT_EQ(column_text(outer, 0), "1,2,NaN");  // Int64 with a hole becomes Float64
  EXPECT_EQ(testing::kind_at(outer, 0), DTypeKind::Float64);
  EXPECT_EQ(column_text(outer, 1), "3,4,5");
  EXPECT_EQ(testing::kind_at(outer, 1), DTypeKind::Int64);
  EXPECT_EQ(column_text(outer, 2), "NaN,NaN,0.5");

  DataFrame inner = concat_frames(frames, 0, true);
  EXPECT_EQ(names_of(inner), (std::vector<std::string>{"b"}));
  EXPECT_EQ(column_text(inner, 0), "3,4,5");
}

TEST(ConcatFrames, BoolBesideNumbersKeepsEachPiecesOwnValues) {
  std::vector<DataFrame> frames{frame_of({{"a", bools({1, 0})}}), frame_of({{"a", ints({7})}})};
  DataFrame out = concat_frames(frames, 0, false);
  EXPECT_EQ(testing::kind_at(out, 0), DTypeKind::Utf8);
  const auto values = columnar::column_values(*frame_column_at(out, 0));
  EXPECT_TRUE(values[0].is(types::ScalarTag::Bool));
  EXPECT_TRUE(values[0].as_bool());
  EXPECT_TRUE(values[2].is(types::ScalarTag::Int64));
}

TEST(ConcatFrames, SideBySideAlignsRowsByLabel) {
  DataFrame left = frame_of({{"a", ints({1, 2})}});
  DataFrame right = frame_from_store(index::index_from_int64_vec({1, 2}), std::nullopt,
                                     column_store_from_pairs({{"b", ints({10, 20})}}), {"b"}, std::nullopt);
  std::vector<DataFrame> frames{left, right};
  DataFrame outer = concat_frames(frames, 1, false);
  EXPECT_EQ(joined(index_texts(outer.index)), "0,1,2");
  EXPECT_EQ(column_text(outer, 0), "1,2,NaN");
  EXPECT_EQ(column_text(outer, 1), "NaN,10,20");
  DataFrame inner = concat_frames(frames, 1, true);
  EXPECT_EQ(joined(index_texts(inner.index)), "1");
  EXPECT_EQ(column_text(inner, 1), "10");
}

TEST(ConcatFrames, Refusals) {
  DataFrame a = frame_of({{"a", ints({1})}});
  std::vector<DataFrame> two{a, a};
  EXPECT_EQ(error_of([&] { concat_frames(two, 2, false); }), "unsupported concat axis 2; expected 0 or 1");

  DataFrame dup = frame_of({{"x", ints({1, 2})}, {"x", ints({3, 4})}});
  std::vector<DataFrame> mixed{dup, a};
  EXPECT_EQ(error_of([&] { concat_frames(mixed, 0, true); }),
            "Reindexing only valid with uniquely valued Index objects");

  DataFrame repeated_rows = frame_from_store(index::index_from_int64_vec({0, 0}), std::nullopt,
                                             column_store_from_pairs({{"b", ints({1, 2})}}), {"b"}, std::nullopt);
  std::vector<DataFrame> side{repeated_rows, a};
  EXPECT_EQ(error_of([&] { concat_frames(side, 1, false); }), "concat(axis=1) cannot reindex duplicate index labels");
}

TEST(ConcatFrames, RowsOfRepeatedColumnNamesJoinByPosition) {
  DataFrame dup = frame_of({{"x", ints({1})}, {"x", ints({2})}});
  std::vector<DataFrame> frames{dup, dup};
  DataFrame out = concat_frames_rows(frames);
  EXPECT_EQ(names_of(out), (std::vector<std::string>{"x", "x"}));
  EXPECT_EQ(column_text(out, 1), "2,2");
}

TEST(ConcatSeries, NamesIndexesAndIgnoreIndex) {
  Series a = series_new_named("v", index::index_from_int64_vec({5, 6}), ints({1, 2}));
  Series b = series_new_named("v", index::index_from_int64_vec({7}), floats({0.5}));
  std::vector<Series> pieces{a, b};
  Series out = concat_series(pieces, false);
  EXPECT_EQ(out.name.text, "v");
  EXPECT_EQ(joined(index_texts(out.index)), "5,6,7");
  EXPECT_EQ(values_of(out), "1,2,0.5");
  Series c = series_new_named("w", index::index_from_int64_vec({1}), ints({3}));
  std::vector<Series> unnamed{a, c};
  Series fresh = concat_series(unnamed, true);
  EXPECT_TRUE(fresh.name.text.empty());
  EXPECT_EQ(joined(index_texts(fresh.index)), "0,1,2");
  EXPECT_EQ(concat_series({}, false).name.text, "concat");
}

TEST(ConcatKeyedRowLabels, KeysLevelNamesAndRefusals) {
  Index ia = index::default_range_index(2);
  ia.set_name(index::label_name_from_str("i"));
  Index ib = index::default_range_index(2);
  ib.set_name(index::label_name_from_str("i"));
  std::vector<IndexLabel> keys{IndexLabel::utf8("a"), IndexLabel::utf8("b")};
  std::vector<PieceRowAxis> rows{{&ia, nullptr}, {&ib, nullptr}};
  KeyedRowLabels out = concat_keyed_row_labels(keys, rows, std::nullopt);
  EXPECT_EQ(testing::level_texts(out.multiindex, 0), (std::vector<std::string>{"a", "a", "b", "b"}));
  EXPECT_EQ(testing::level_texts(out.multiindex, 1), (std::vector<std::string>{"0", "1", "0", "1"}));
  EXPECT_FALSE(out.multiindex.names[0].has_value());
  ASSERT_TRUE(out.multiindex.names[1].has_value());
  EXPECT_EQ(out.multiindex.names[1]->text, "i");
  EXPECT_EQ(index::index_len(out.labels), 4u);

  std::vector<std::optional<index::LabelName>> one{index::label_name_from_str("k")};
  EXPECT_EQ(error_of([&] { concat_keyed_row_labels(keys, rows, one); }),
            "concat(names=...) naming other than every key and index level is not supported by quorvin yet");
  index::MultiIndex two_levels = index::multiindex_from_arrays(
      {{IndexLabel::int64(0), IndexLabel::int64(1)}, {IndexLabel::int64(0), IndexLabel::int64(1)}});
  std::vector<PieceRowAxis> uneven{{&ia, &two_levels}, {&ib, nullptr}};
  EXPECT_EQ(error_of([&] { concat_keyed_row_labels(keys, uneven, std::nullopt); }),
            "concat(keys=...) of objects whose indexes have different numbers of levels is not supported by quorvin yet");
}

TEST(ConcatHelpers, RangeColumnLabelsAndObjectScalars) {
  DataFrame f = frame_of({{"p", ints({1})}, {"q", ints({2})}});
  DataFrame r = frame_with_range_column_labels(f, 0, 2, 1);
  EXPECT_EQ(names_of(r), (std::vector<std::string>{"0", "1"}));
  EXPECT_TRUE(types::label_eq(frame_column_label(r, "1"), IndexLabel::int64(1)));
  Column c = column_from_object_scalars({Scalar::boolean(true), Scalar::int64(2), Scalar::null(types::NullKind::NaN)});
  EXPECT_EQ(c.dtype().kind(), DTypeKind::Utf8);
  EXPECT_TRUE(columnar::column_values(c)[0].is(types::ScalarTag::Bool));
}

}  // namespace test_concat_frames_local
}  // namespace
}  // namespace qv::frame
