#include <gtest/gtest.h>

#include "columnar/storage/column_error.h"
#include "frame/model/frame_error.h"
#include "index/index_errors.h"

namespace qv::frame {

TEST(FrameError, DisplayTexts) {
  EXPECT_EQ(frame_error_display(FrameError::length_mismatch(3, 5)), "index length (3) does not match column length (5)");
  EXPECT_EQ(frame_error_display(FrameError::length_mismatch(0, 0)), "index length (0) does not match column length (0)");
  EXPECT_EQ(frame_error_display(FrameError::compatibility_rejected("")), "compatibility gate rejected operation: ");
  EXPECT_EQ(frame_error_display(FrameError::assertion_failed("")), "assertion failed: ");
  const auto col = columnar::ColumnError::length_mismatch(3, 5);
  EXPECT_EQ(frame_error_display(col), col.message());
  const auto idx = index::IndexEngineError::out_of_bounds(5, 3);
  EXPECT_EQ(frame_error_display(idx), idx.message());
}

TEST(FrameError, DebugForms) {
  EXPECT_EQ(frame_error_debug(FrameError::length_mismatch(3, 5)), "LengthMismatch { index_len: 3, column_len: 5 }");
  EXPECT_EQ(frame_error_debug(FrameError::compatibility_rejected("say \"hi\"")),
            "CompatibilityRejected(\"say \\\"hi\\\"\")");
  EXPECT_EQ(frame_error_debug(FrameError::assertion_failed("x")), "AssertionFailed(\"x\")");
  EXPECT_EQ(frame_error_debug(columnar::ColumnError::length_mismatch(3, 5)),
            "Column(LengthMismatch { left: 3, right: 5 })");
  EXPECT_EQ(frame_error_debug(index::IndexEngineError::out_of_bounds(5, 3)),
            "Index(OutOfBounds { position: 5, length: 3 })");
}

TEST(FrameError, CategoryChosenByRaiser) {
  EXPECT_EQ(FrameError::length_mismatch(1, 2).category(), ErrorCategory::ValueError);
  EXPECT_EQ(FrameError::compatibility_rejected("x", ErrorCategory::KeyError).category(), ErrorCategory::KeyError);
  EXPECT_EQ(FrameError::compatibility_rejected("x").text(), "x");
}

}  // namespace qv::frame
