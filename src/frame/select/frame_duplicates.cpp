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
#include "frame/select/row_keys.h"
#include "frame/sort/frame_sort.h"

namespace qv::frame {

namespace {
namespace frame_duplicates_local {

// Positions of the key columns: every column bearing each name, in the order asked.
std::vector<std::uint64_t> fd_key_positions(const DataFrame& frame, const std::optional<std::vector<std::string>>& names) {
  const std::vector<std::string_view> all = frame_column_names(frame);
  std::vector<std::uint64_t> out;
  if (!names) {
    for (std::uint64_t j = 0; j < all.size(); ++j) out.push_back(j);
    return out;
  }
  for (const std::string& name : *names) {
    bool found = false;
    for (std::uint64_t j = 0; j < all.size(); ++j) {
      if (all[j] == name) {
        out.push_back(j);
        found = true;
      }
    }
    if (!found) throw FrameError::compatibility_rejected(fmt::format("column '{}' not found", name));
  }
  return out;
}

}  // namespace frame_duplicates_local
}  // namespace

using namespace frame_duplicates_local;

std::vector<std::uint8_t> frame_duplicated_mask(const DataFrame& frame,
                                                const std::optional<std::vector<std::string>>& names,
                                                index::DuplicateKeep keep) {
  const std::vector<std::uint64_t> positions = fd_key_positions(frame, names);
  const std::uint64_t rows = frame_row_count(frame);
  // Row keys: each column's dense codes folded into the key of the columns before it. The
  // key stays below the product of the code counts; it is densified again only when the
  // next fold could pass 2^62.
  std::vector<std::int64_t> keys(rows, 0);
  std::uint64_t bound = 1;  // keys lie in [0, bound)
  constexpr std::uint64_t kFoldLimit = std::uint64_t{1} << 62;
  for (std::uint64_t j : positions) {
    const Column* column = frame_column_at(frame, j);
    QV_CHECK(column != nullptr, "column in bounds");
    const std::vector<std::int64_t> codes = column_dense_codes(*column, /*missing_sentinel=*/false);
    QV_CHECK(codes.size() == rows, "column length equals row count");
    std::int64_t width = 1;
    for (std::int64_t c : codes) width = std::max(width, c + 1);
    const auto w = static_cast<std::uint64_t>(width);
    if (bound > kFoldLimit / w) {
      columnar::I64Factorized dense = columnar::factorize_i64_values(keys, false);
      keys = std::move(dense.codes);
      bound = std::max<std::uint64_t>(dense.uniques.size(), 1);
    }
    for (std::uint64_t i = 0; i < rows; ++i) keys[i] = keys[i] * width + codes[i];
    bound *= w;
  }
  // Dense keys take the mask kernel's direct-address path.
  if (positions.size() > 1) keys = columnar::factorize_i64_values(keys, false).codes;
  return index::int64_duplicated_mask(keys, keep);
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
