#include "python/indexing/reset_column_levels.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "frame/model/column_labels.h"
#include "index/multi_index.h"
#include "python/convert/to_label.h"
#include "python/errors/py_errors.h"
#include "python/indexing/level_args.h"
#include "python/selection/frame_selection.h"

namespace qv::py {

frame::DataFrame reset_index_column_levels(std::uint64_t before, nb::handle col_level, nb::handle col_fill,
                                           frame::DataFrame frame) {
  const std::uint64_t width = frame::frame_shape(frame).second;
  if (!frame.column_multiindex || before >= width) return frame;
  const index::MultiIndex& old = *frame.column_multiindex;
  const std::uint64_t at =
      !col_level.is_valid() || col_level.is_none() ? 0 : resolve_level(col_level, old);
  std::optional<types::IndexLabel> fill = types::IndexLabel::utf8("");
  if (col_fill.is_valid()) {
    fill = col_fill.is_none() ? std::nullopt : std::optional<types::IndexLabel>(py_to_index_label(col_fill));
  }
  index::Levels arrays = old.levels;
  if (arrays.empty()) return frame;
  const std::uint64_t fresh = std::min<std::uint64_t>(width - before, index::multiindex_height(old));
  for (std::uint64_t v = 0; v < fresh; ++v) {
    const types::IndexLabel moved = arrays[0][v];
    for (std::uint64_t l = 0; l < arrays.size(); ++l) {
      if (v < arrays[l].size()) arrays[l][v] = l == at ? moved : fill.value_or(moved);
    }
  }
  index::MultiIndex rebuilt;
  try {
    rebuilt = index::multiindex_with_names(index::multiindex_from_arrays(std::move(arrays)), old.names);
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
  return frame_with_column_multiindex(frame, std::move(rebuilt));
}

}  // namespace qv::py
