#include <gtest/gtest.h>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/select/frame_affix.h"
#include "frame/select/frame_duplicates.h"
#include "frame/select/row_keys.h"
#include "index/multi_index.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {

using index::DuplicateKeep;
using testing::error_of;
using testing::frame_of;
using testing::ints;
using testing::kNaN;
using types::IndexLabel;
using types::Scalar;

DataFrame mixed() {
  return frame_of({{"x", columnar::column_from_f64_vec({1.0, kNaN, 1.0, kNaN, 2.0})},
                   {"t", columnar::column_from_scalars({Scalar::utf8("a"), Scalar::utf8("a"), Scalar::utf8("a"),
                                                        Scalar::utf8("a"), Scalar::utf8("b")})},
                   {"n", ints({0, 1, 2, 3, 4})}});
}

TEST(FrameDuplicates, KeepRulesOverSeveralColumns) {
  const DataFrame f = mixed();
  const std::optional<std::vector<std::string>> xt = std::vector<std::string>{"x", "t"};
  using M = std::vector<std::uint8_t>;
  EXPECT_EQ(frame_duplicated_mask(f, xt, DuplicateKeep::First), (M{0, 0, 1, 1, 0}));
  EXPECT_EQ(frame_duplicated_mask(f, xt, DuplicateKeep::Last), (M{1, 1, 0, 0, 0}));
  EXPECT_EQ(frame_duplicated_mask(f, xt, DuplicateKeep::Neither), (M{1, 1, 1, 1, 0}));
  EXPECT_EQ(frame_duplicated_mask(f, std::nullopt, DuplicateKeep::First), (M{0, 0, 0, 0, 0}));
  const DataFrame dropped = frame_drop_duplicates(f, xt, DuplicateKeep::First, true);
  EXPECT_EQ(testing::column_values(dropped, 2), (std::vector<std::int64_t>{0, 1, 4}));
  EXPECT_EQ(index::index_values_slice(dropped.index)[2].as_int64(), 2);
  EXPECT_EQ(error_of([&] { frame_duplicated_mask(f, std::vector<std::string>{"q"}, DuplicateKeep::First); }),
            "compatibility gate rejected operation: column 'q' not found");
}

TEST(FrameDuplicates, SeriesKeepsTheRowIndex) {
  DataFrame f = frame_of({{"a", ints({7, 7})}});
  f.index = index::index_new({IndexLabel::utf8("p"), IndexLabel::utf8("q")});
  const Series s = frame_duplicated(f, std::nullopt, DuplicateKeep::First);
  EXPECT_EQ(index::index_values_slice(s.index)[1].as_utf8(), "q");
  const auto flags = columnar::column_bool_slice(s.values);
  ASSERT_TRUE(flags.has_value());
  EXPECT_EQ(std::vector<std::uint8_t>(flags->begin(), flags->end()), (std::vector<std::uint8_t>{0, 1}));
}

TEST(RowKeys, DenseCodesPerColumnKind) {
  using C = std::vector<std::int64_t>;
  const Column floats = columnar::column_from_f64_vec({2.0, kNaN, -0.0, 2.0, 0.0, kNaN});
  EXPECT_EQ(column_dense_codes(floats, false), (C{0, 1, 2, 0, 2, 1}));
  EXPECT_EQ(column_dense_codes(floats, true), (C{0, -1, 1, 0, 1, -1}));
  EXPECT_EQ(column_dense_codes(ints({5, 3, 5}), true), (C{0, 1, 0}));
  const Column text = columnar::column_from_scalars({Scalar::utf8("b"), Scalar::null(), Scalar::utf8("b")});
  EXPECT_EQ(column_dense_codes(text, true), (C{0, -1, 0}));
  const std::vector<std::int64_t> shared = column_dense_codes(text, false);
  EXPECT_EQ(shared[0], shared[2]);
  EXPECT_NE(shared[0], shared[1]);
}

TEST(FrameAffix, RowsColumnsAndLevels) {
  DataFrame f = frame_of({{"a", ints({1})}, {"b", ints({2})}});
  f.column_multiindex = index::multiindex_from_arrays({{IndexLabel::utf8("x"), IndexLabel::utf8("y")},
                                                       {IndexLabel::int64(1), IndexLabel::int64(2)}});
  const DataFrame cols = frame_add_suffix(f, "_s", 1);
  EXPECT_EQ(frame_column_names_owned(cols), (NameList{"a_s", "b_s"}));
  ASSERT_TRUE(cols.column_multiindex.has_value());
  EXPECT_EQ(cols.column_multiindex->levels[1][0].as_utf8(), "1_s");
  const DataFrame rows = frame_add_prefix(f, "r", 0);
  EXPECT_EQ(index::index_values_slice(rows.index)[0].as_utf8(), "r0");
  EXPECT_EQ(error_of([&] { frame_add_prefix(f, "r", 2); }),
            "compatibility gate rejected operation: axis must be 0 or 1, got 2");
}

}  // namespace
}  // namespace qv::frame
