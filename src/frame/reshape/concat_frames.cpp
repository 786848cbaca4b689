#include "frame/reshape/concat_frames.h"

#include "frame/model/frame_error.h"

namespace qv::frame {

DataFrame concat_frames(std::span<const DataFrame>, std::int64_t, bool) {
  throw FrameError::compatibility_rejected("concat_frames is not built yet");
}
DataFrame concat_frames_rows(std::span<const DataFrame>) {
  throw FrameError::compatibility_rejected("concat_frames_rows is not built yet");
}
Column column_from_object_scalars(std::vector<types::Scalar>) {
  throw FrameError::compatibility_rejected("column_from_object_scalars is not built yet");
}
DataFrame frame_with_range_column_labels(DataFrame, std::int64_t, std::int64_t, std::int64_t) {
  throw FrameError::compatibility_rejected("frame_with_range_column_labels is not built yet");
}

}  // namespace qv::frame
