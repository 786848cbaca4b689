// The 2-D array of a frame: numpy's promotion over narrow widths, the block writer, the
// one-piece path of a fresh transpose and the missing-cell mask.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/binary/dense_view.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_store.h"
#include "frame/model/data_frame.h"
#include "frame/model/lazy_transpose.h"
#include "index/index_build.h"
#include "python/frame/frame_ndarray.h"
#include "python/module/objects.h"
#include "frame/model/column_meta.h"
#include "index/multi_index.h"
#include "python_test_support.h"
#include "types/error.h"

namespace qv::py::test {

namespace {
namespace frame_ndarray_test_local {

using columnar::Column;
using types::DTypeKind;
using types::NarrowWidth;

Column ints(std::vector<std::int64_t> v) { return columnar::column_from_i64_values(std::move(v)); }
Column floats(std::vector<double> v) { return columnar::column_from_f64_vec(std::move(v)); }

Column tagged(Column c, NarrowWidth w) {
  columnar::ColumnParts p = std::move(c).into_parts();
  p.narrow_width = w;
  return Column(std::move(p));
}

Column int_tagged(NarrowWidth w) { return tagged(ints({1, 2}), w); }
Column float32() { return tagged(floats({1.0, 2.0}), NarrowWidth::Float32); }

PromotedType fold(const std::vector<Column>& cols) {
  std::vector<const Column*> ptrs;
  for (const Column& c : cols) ptrs.push_back(&c);
  return promote_width_tags(ptrs, {PromotedKind::Bool, 0});
}

// A frame whose store is the lazy transpose of `sources` (each `count` rows long).
frame::DataFrame lazy_transpose(types::DType dtype, std::vector<Column> sources, std::uint64_t count) {
  const auto rows = static_cast<std::int64_t>(sources.size());
  return frame::DataFrame{index::default_range_index(rows), std::nullopt,
                          frame::column_store_lazy(frame::transpose_plan_new(dtype, std::move(sources), count), 0),
                          frame::column_labels_range(0, count), std::nullopt, true};
}

std::string array_text(nb::handle a) {
  nb::str dtype = nb::steal<nb::str>(PyObject_Str(a.attr("dtype").ptr()));
  nb::str cells = nb::steal<nb::str>(PyObject_Str(a.attr("tolist")().ptr()));
  return std::string(dtype.c_str()) + " " + cells.c_str();
}

}  // namespace frame_ndarray_test_local
}  // namespace

TEST(FrameNdarray, PromotionOverWidthTags) {
  using namespace frame_ndarray_test_local;
  struct Case {
    std::vector<Column> cols;
    PromotedType want;
  };
  const std::vector<Case> cases = {
      {{int_tagged(NarrowWidth::Int8), int_tagged(NarrowWidth::Int8)}, {PromotedKind::Signed, 8}},
      {{int_tagged(NarrowWidth::Int8), int_tagged(NarrowWidth::UInt8)}, {PromotedKind::Signed, 16}},
      {{int_tagged(NarrowWidth::UInt8), int_tagged(NarrowWidth::Int8)}, {PromotedKind::Signed, 16}},
      {{int_tagged(NarrowWidth::Int32), int_tagged(NarrowWidth::UInt32)}, {PromotedKind::Signed, 64}},
      {{int_tagged(NarrowWidth::UInt64), ints({1, 2})}, {PromotedKind::Float, 64}},
      {{int_tagged(NarrowWidth::UInt16), int_tagged(NarrowWidth::UInt32)}, {PromotedKind::Unsigned, 32}},
      {{float32(), int_tagged(NarrowWidth::Int16)}, {PromotedKind::Float, 32}},
      {{float32(), int_tagged(NarrowWidth::Int32)}, {PromotedKind::Float, 64}},
      {{int_tagged(NarrowWidth::Int8), columnar::column_from_bool_vec({1, 0})}, {PromotedKind::Signed, 8}},
      {{tagged(floats({1.0}), NarrowWidth::Int8)}, {PromotedKind::Failed, 0}},
      {{columnar::column_from_scalars({types::Scalar::utf8("x")})}, {PromotedKind::Failed, 0}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(fold(cases[i].cols), cases[i].want) << "case " << i;
}

TEST(FrameNdarray, NarrowCodes) {
  struct Case {
    PromotedType type;
    std::optional<std::uint8_t> code;
  };
  for (const Case& c : std::vector<Case>{{{PromotedKind::Signed, 8}, 0},
                                         {{PromotedKind::Signed, 32}, 2},
                                         {{PromotedKind::Signed, 64}, std::nullopt},
                                         {{PromotedKind::Unsigned, 64}, 6},
                                         {{PromotedKind::Float, 32}, 7},
                                         {{PromotedKind::Float, 64}, std::nullopt},
                                         {{PromotedKind::Bool, 0}, std::nullopt}}) {
    EXPECT_EQ(narrow_numpy_code(c.type), c.code);
  }
}

TEST(FrameNdarray, BlockWriterCopiesPerRowAndStopsAtTheEnds) {
  std::vector<double> a = {1.5, 2.5, 3.5};
  std::vector<std::int64_t> b = {7, 8};
  std::vector<BlockRowRun> runs(3);
  runs[0].kind = BlockRowRun::Kind::F64;
  runs[0].f64 = a;
  runs[1].kind = BlockRowRun::Kind::I64ToF64;
  runs[1].i64 = b;
  runs[2].kind = BlockRowRun::Kind::F64;
  runs[2].f64 = a;
  // Two rows of two: the third value of a and the third run find no room.
  std::vector<std::uint8_t> bytes = transposed_block_bytes(32, runs, 2);
  std::vector<double> out(4);
  std::memcpy(out.data(), bytes.data(), 32);
  EXPECT_EQ(out, (std::vector<double>{1.5, 2.5, 7.0, 8.0}));
  EXPECT_THROW(transposed_block_bytes(32, runs, 0), qv::Panic);
}

TEST(FrameNdarray, FreshTransposeIsWrittenInOnePiece) {
  using namespace frame_ndarray_test_local;
  frame::DataFrame f = lazy_transpose(types::DType(DTypeKind::Float64), {floats({1, 2, 3}), floats({4, 5, 6})}, 3);
  auto view = frame::frame_dense_f64_view(f);
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->count, 2u);
  nb::object a = frame_ndarray(f);
  EXPECT_EQ(array_text(a), "float64 [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]");
  EXPECT_TRUE(nb::cast<bool>(a.attr("flags")["C_CONTIGUOUS"]));

  frame::DataFrame i = lazy_transpose(types::DType(DTypeKind::Int64), {ints({1, 2}), ints({3, 4}), ints({5, 6})}, 2);
  EXPECT_EQ(array_text(frame_ndarray(i)), "int64 [[1, 2], [3, 4], [5, 6]]");

  // A missing source value leaves the one-piece path; the columns then give the same cells.
  frame::DataFrame gap = lazy_transpose(types::DType(DTypeKind::Float64), {floats({1, NAN}), floats({3, 4})}, 2);
  EXPECT_EQ(array_text(frame_ndarray(gap)), "float64 [[1.0, nan], [3.0, 4.0]]");
}

TEST(FrameNdarray, DenseViewOnlyForFreshTransposes) {
  using namespace frame_ndarray_test_local;
  frame::DataFrame eager = frame::frame_from_store(index::default_range_index(2), std::nullopt,
                                                   frame::column_store_from_pairs({{"a", ints({1, 2})}}), {"a"},
                                                   std::nullopt);
  EXPECT_FALSE(frame::frame_dense_f64_view(eager).has_value());
  frame::DataFrame mixed =
      lazy_transpose(types::DType(DTypeKind::Float64), {floats({1, 2}), ints({3, 4})}, 2);
  EXPECT_FALSE(frame::frame_dense_f64_view(mixed).has_value());
}

TEST(FrameNdarray, MissingMaskShapes) {
  using namespace frame_ndarray_test_local;
  Column a = floats({1, NAN, 3});
  Column b = columnar::column_from_scalars({types::Scalar::int64(1), types::Scalar::null(), types::Scalar::int64(3)});
  std::vector<const Column*> one = {&a};
  std::vector<const Column*> two = {&a, &b};
  EXPECT_EQ(array_text(missing_mask_ndarray(one, 3)), "bool [False, True, False]");
  EXPECT_EQ(array_text(missing_mask_ndarray(two, 3)), "bool [[False, False], [True, True], [False, False]]");
  EXPECT_THROW(missing_mask_ndarray(one, 4), qv::Panic);
}

}  // namespace qv::py::test

namespace qv::py::test {

TEST(FrameRecords, RowMultiIndexGivesOneFieldPerLevel) {
  using namespace frame_ndarray_test_local;
  using types::IndexLabel;
  frame::DataFrame f = frame::frame_from_store(index::default_range_index(2), std::nullopt,
                                               frame::column_store_from_pairs({{"v", ints({5, 6})}}), {"v"},
                                               std::nullopt);
  index::MultiIndex mi = index::multiindex_from_arrays(
      {{IndexLabel::utf8("a"), IndexLabel::utf8("b")}, {IndexLabel::int64(1), IndexLabel::int64(2)}});
  f = frame::frame_with_row_multiindex(std::move(f), std::move(mi));
  nb::object obj = new_object(PyDataFrame{{}, std::move(f)});
  nb::object r = obj.attr("to_records")();
  nb::str names = nb::steal<nb::str>(PyObject_Str(r.attr("dtype").attr("names").ptr()));
  EXPECT_STREQ(names.c_str(), "('level_0', 'level_1', 'v')");
  nb::str cells = nb::steal<nb::str>(PyObject_Str(r.attr("tolist")().ptr()));
  EXPECT_STREQ(cells.c_str(), "[('a', 1, 5), ('b', 2, 6)]");
  // iterrows and itertuples label the rows by their level tuples.
  nb::object first = nb::steal(PyIter_Next(obj.attr("itertuples")().ptr()));
  nb::str row = nb::steal<nb::str>(PyObject_Str(first.ptr()));
  EXPECT_STREQ(row.c_str(), "Dizuro(Index=('a', 1), v=5)");
}

}  // namespace qv::py::test
