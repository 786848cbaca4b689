#include <gtest/gtest.h>

#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_labels.h"
#include "frame/reshape/frame_explode.h"
#include "frame/reshape/stack_cells.h"
#include "index/index_build.h"
#include "index/multi_index.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {
namespace test_stack_cells_local {

using testing::cell_text;
using testing::frame_of;
using testing::index_texts;
using testing::ints;
using testing::joined;
using testing::kind_at;
using testing::kNaN;
using testing::level_texts;
using testing::objects;
using testing::rejection_of;
using types::IndexLabel;
using types::Scalar;


std::string cells_of(const Column& c) {
  std::vector<std::string> out;
  for (const Scalar& v : columnar::column_values(c)) out.push_back(cell_text(v));
  return joined(out);
}

// Rows (k, j) over the columns v (ints) and w (floats).
DataFrame keyed(std::vector<std::string> k, std::vector<std::string> j, Column v, Column w) {
  index::LabelVec a;
  index::LabelVec b;
  for (auto& t : k) a.push_back(IndexLabel::utf8(t));
  for (auto& t : j) b.push_back(IndexLabel::utf8(t));
  index::MultiIndex mi = index::multiindex_with_names(index::multiindex_from_arrays({a, b}),
                                                      {index::label_name_from_str("k"), index::label_name_from_str("j")});
  const auto rows = static_cast<std::int64_t>(a.size());
  return frame_from_store(index::default_range_index(rows), std::move(mi),
                          column_store_from_pairs({{"v", std::move(v)}, {"w", std::move(w)}}), {"v", "w"}, std::nullopt);
}

TEST(StackCells, RowMajorForEveryColumnKind) {
  const DataFrame f = frame_of({{"a", columnar::column_from_f64_vec({1, kNaN})}, {"b", columnar::column_from_f64_vec({3, 4})}});
  const DataFrame s = frame_stack_cells(f);
  EXPECT_EQ(cells_of(*frame_column_at(s, 0)), "1,3,NaN,4");
  EXPECT_EQ(kind_at(s, 0), types::DTypeKind::Float64);
  EXPECT_EQ(joined(index_texts(s.index)), "0,1,2,3");

  const DataFrame i = frame_stack_cells(frame_of({{"a", ints({1, 2})}, {"b", ints({3, 4})}}));
  EXPECT_EQ(cells_of(*frame_column_at(i, 0)), "1,3,2,4");
  EXPECT_EQ(kind_at(i, 0), types::DTypeKind::Int64);

  const DataFrame m = frame_stack_cells(
      frame_of({{"a", ints({1, 2})}, {"b", objects({Scalar::utf8("x"), Scalar::utf8("y")})}}));
  EXPECT_EQ(cells_of(*frame_column_at(m, 0)), "1,x,2,y");
}

TEST(StackCells, FrameWithoutColumnsGivesNoColumns) {
  const DataFrame empty = frame_from_store(index::default_range_index(2), std::nullopt, empty_eager_parts(), {},
                                           std::nullopt);
  EXPECT_EQ(frame_shape(frame_stack_cells(empty)).second, 0u);
}

TEST(UnstackLevels, LastLevelSpreadsSortedWithHolesMissingOrFilled) {
  const DataFrame f = keyed({"b", "a", "a"}, {"x", "y", "x"}, ints({3, 2, 1}), columnar::column_from_f64_vec({3.5, 2.5, 1.5}));
  const DataFrame u = unstack_levels(f, {1}, std::nullopt);
  EXPECT_EQ(joined(index_texts(u.index)), "a,b");
  EXPECT_EQ(u.index.name()->text, "k");
  ASSERT_TRUE(u.column_multiindex.has_value());
  EXPECT_EQ(joined(level_texts(*u.column_multiindex, 0)), "v,v,w,w");
  EXPECT_EQ(joined(level_texts(*u.column_multiindex, 1)), "x,y,x,y");
  EXPECT_EQ(u.column_multiindex->names[1]->text, "j");
  EXPECT_EQ(cells_of(*frame_column_at(u, 0)), "1,3");
  EXPECT_EQ(cells_of(*frame_column_at(u, 1)), "2,NaN");
  EXPECT_EQ(kind_at(u, 0), types::DTypeKind::Int64);

  const DataFrame filled = unstack_levels(f, {1}, Scalar::int64(0));
  EXPECT_EQ(cells_of(*frame_column_at(filled, 1)), "2,0");
}

TEST(UnstackLevels, Refusals) {
  const DataFrame f = keyed({"a", "a"}, {"x", "x"}, ints({1, 2}), ints({3, 4}));
  EXPECT_EQ(rejection_of([&] { unstack_levels(f, {1}, std::nullopt); }),
            "Index contains duplicate entries, cannot reshape");
  EXPECT_EQ(rejection_of([&] { unstack_levels(f, {0, 1}, std::nullopt); }),
            "unstack needs a level left for the rows and one for the columns");
  EXPECT_EQ(rejection_of([&] { unstack_levels(frame_of({{"a", ints({1})}}), {0}, std::nullopt); }),
            "unstack of index levels needs a row MultiIndex");
  EXPECT_EQ(rejection_of([&] { frame_unstack_flat(frame_of({{"a", ints({1})}, {"b", ints({1})}})); }),
            "unstack requires exactly one value column");
}

TEST(UnstackFlat, OneColumnBecomesColumnRowPairs) {
  const DataFrame u = frame_unstack_flat(frame_of({{"a", ints({5, 6})}}));
  ASSERT_TRUE(u.row_multiindex.has_value());
  EXPECT_EQ(joined(level_texts(*u.row_multiindex, 0)), "a,a");
  EXPECT_EQ(joined(level_texts(*u.row_multiindex, 1)), "0,1");
  EXPECT_EQ(cells_of(*frame_column_at(u, 0)), "5,6");
}

Scalar list_of(std::vector<Scalar> items) { return Scalar::object(types::ObjectValue::list(std::move(items))); }

TEST(FrameExplode, ListsBecomeRowsOtherCellsStay) {
  const DataFrame f = frame_of({{"a", objects({list_of({Scalar::int64(1), Scalar::int64(2)}), Scalar::utf8("xy"),
                                               list_of({})})},
                                {"b", ints({10, 20, 30})}});
  const DataFrame e = frame_explode(f, {"a"}, false);
  EXPECT_EQ(cells_of(*frame_column_at(e, 0)), "1,2,xy,NaN");
  EXPECT_EQ(cells_of(*frame_column_at(e, 1)), "10,10,20,30");
  EXPECT_EQ(joined(index_texts(e.index)), "0,0,1,2");
  EXPECT_EQ(joined(index_texts(frame_explode(f, {"a"}, true).index)), "0,1,2,3");
}

TEST(FrameExplode, IntegersWithAnEmptyListWidenToFloats) {
  const DataFrame f = frame_of({{"a", objects({list_of({Scalar::int64(1), Scalar::int64(2)}), list_of({})})}});
  const DataFrame e = frame_explode(f, {"a"}, false);
  const Column& a = *frame_column_at(e, 0);
  EXPECT_TRUE(a.dtype().is(types::DTypeKind::Float64));
  EXPECT_EQ(cells_of(a), "1,2,NaN");
  const DataFrame full = frame_of({{"a", objects({list_of({Scalar::int64(1)}), list_of({Scalar::int64(2)})})}});
  const DataFrame kept = frame_explode(full, {"a"}, false);
  EXPECT_TRUE(frame_column_at(kept, 0)->dtype().is(types::DTypeKind::Int64));
}

TEST(FrameExplode, Refusals) {
  const DataFrame f = frame_of({{"a", objects({list_of({Scalar::int64(1), Scalar::int64(2)})})},
                                {"b", objects({list_of({Scalar::int64(1)})})}});
  EXPECT_EQ(rejection_of([&] { frame_explode(f, {"a", "b"}, false); }), "columns must have matching element counts");
  EXPECT_EQ(rejection_of([&] { frame_explode(f, {}, false); }), "column must be nonempty");
  EXPECT_EQ(rejection_of([&] { frame_explode(f, {"z"}, false); }), "column 'z' not found");
}

}  // namespace test_stack_cells_local
}  // namespace
}  // namespace qv::frame
