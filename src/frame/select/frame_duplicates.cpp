#include "frame/select/frame_duplicates.h"

#include <algorithm>
#include <bit>

#include <fmt/format.h>

#include "columnar/compare/factorize.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/frame_error.h"
#include "frame/model/row_ops.h"
#include "frame/select/row_duplicates.h"
#include "frame/sort/frame_sort.h"

namespace qv::frame {

std::vector<std::uint8_t> frame_duplicated_mask(const DataFrame& frame,
                                                const std::optional<std::vector<std::string>>& names,
                                                index::DuplicateKeep keep) {
  return frame_duplicated_flags(frame, names, keep);
}

Series frame_duplicated(const DataFrame& frame, const std::optional<std::vector<std::string>>& names,
                        index::DuplicateKeep keep) {
  std::vector<std::uint8_t> mask = frame_duplicated_mask(frame, names, keep);
  return series_new(index::LabelName{}, frame_row_index(frame), columnar::column_from_bool_vec(std::move(mask)));
}

DataFrame frame_drop_duplicates(const DataFrame& frame, const std::optional<std::vector<std::string>>& names,
                                index::DuplicateKeep keep, bool ignore_index) {
  const std::vector<std::uint8_t> mask = frame_duplicated_mask(frame, names, keep);
  std::vector<std::uint64_t> kept;
  kept.reserve(mask.size());
  for (std::uint64_t i = 0; i < mask.size(); ++i) {
    if (mask[i] == 0) kept.push_back(i);
  }
  DataFrame out = inherit_frame_metadata(frame_take_rows(frame, kept), frame);
  if (ignore_index) out = frame_reset_index_default(std::move(out));
  return out;
}

}  // namespace qv::frame
