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
  return series_new_named_str("", frame_row_index(frame), columnar::column_from_bool_vec(std::move(mask)));
}

}  // namespace qv::frame
