#include "frame/reshape/concat_series.h"

#include "frame/model/frame_error.h"

namespace qv::frame {

Series concat_series(std::span<const Series>, bool) {
  throw FrameError::compatibility_rejected("concat_series is not built yet");
}
KeyedRowLabels concat_keyed_row_labels(std::span<const types::IndexLabel>, std::span<const PieceRowAxis>,
                                       const std::optional<std::vector<std::optional<index::LabelName>>>&) {
  throw FrameError::compatibility_rejected("concat_keyed_row_labels is not built yet");
}

}  // namespace qv::frame
