#include <gtest/gtest.h>

#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/reshape/frame_transpose.h"
#include "index/index_build.h"
#include "frame_test_support.h"

namespace qv::frame {
namespace {

using testing::frame_of;
using testing::ints;
using types::IndexLabel;
using types::Scalar;

Column floats(std::vector<double> v) { return columnar::column_from_f64_vec(std::move(v)); }

TEST(FrameTranspose, DenseRangeFrameIsLazyAndUndoesToItsSources) {
  DataFrame frame = frame_of({{"a", floats({1, 2, 3})}, {"b", floats({4, 5, 6})}});
  DataFrame t = frame_transpose(frame);
  EXPECT_TRUE(t.store.is_lazy());
  EXPECT_EQ(frame_shape(t), (std::pair<std::uint64_t, std::uint64_t>{2, 3}));
  DataFrame back = frame_transpose(t);
  EXPECT_FALSE(back.store.is_lazy());
  // The undo route hands back the source buffers themselves.
  EXPECT_EQ(columnar::column_f64_slice(*frame_column_at(back, 1))->data(),
            columnar::column_f64_slice(*frame_column_at(frame, 1))->data());
  EXPECT_TRUE(back.index.range_span().has_value());
}

TEST(FrameTranspose, DuplicateLabelsAreRefusedWhenTheFrameForbidsThem) {
  DataFrame frame = frame_from_store(index::index_new({IndexLabel::utf8("x"), IndexLabel::utf8("x")}), std::nullopt,
                                     column_store_from_pairs({{"a", ints({1, 2})}}), {"a"}, std::nullopt);
  EXPECT_NO_THROW(frame_transpose(frame));
  frame.allows_duplicate_labels = false;
  EXPECT_EQ(testing::error_of([&] { frame_transpose(frame); }),
            "compatibility gate rejected operation: transpose: duplicate labels are present");
}

TEST(FrameTranspose, MissingInstantsOfMixedRowsBecomeNaT) {
  Column stamps = columnar::column_from_scalars({Scalar::datetime64(5), Scalar::null()});
  DataFrame frame = frame_from_store(index::index_new({IndexLabel::utf8("r0"), IndexLabel::utf8("r1")}), std::nullopt,
                                     column_store_from_pairs({{"t", std::move(stamps)}, {"s", testing::objects({Scalar::utf8("p"), Scalar::null()})}}),
                                     {"t", "s"}, std::nullopt);
  DataFrame t = frame_transpose(frame);
  const auto row1 = columnar::column_values(*frame_column_at(t, 1));
  ASSERT_EQ(row1.size(), 2u);
  EXPECT_TRUE(row1[0].is(types::ScalarTag::Null));
  EXPECT_EQ(row1[0].null_kind(), types::NullKind::NaT);
  EXPECT_EQ(row1[1].null_kind(), types::NullKind::Null);
}

TEST(FrameTranspose, IntegerRowLabelsStayIntegersAsColumnLabels) {
  DataFrame frame = frame_from_store(index::index_new({IndexLabel::int64(7), IndexLabel::int64(9)}), std::nullopt,
                                     column_store_from_pairs({{"a", ints({1, 2})}}), {"a"}, std::nullopt);
  DataFrame t = frame_transpose(frame);
  const auto labels = frame_column_labels(t);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_TRUE(types::label_eq(labels[0], IndexLabel::int64(7)));
  EXPECT_EQ(frame_column_names(t)[1], "9");
}

}  // namespace
}  // namespace qv::frame
