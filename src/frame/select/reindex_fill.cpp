#include "frame/select/reindex_fill.h"

#include <vector>

#include "columnar/gather/gather.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/frame_error.h"
#include "index/get_indexer.h"
#include "index/index_meta.h"
#include "index/searchsorted.h"

namespace qv::frame {

DataFrame frame_reindex_rows_filled(const DataFrame& frame, const Index& target, FillDirection fill,
                                    std::optional<std::uint64_t> limit) {
  if (!index::index_is_monotonic_increasing(frame.index)) {
    throw FrameError::compatibility_rejected("index must be monotonic increasing or decreasing");
  }
  const std::uint64_t len = index::index_len(frame.index);
  const index::PositionVec exact = index::index_get_indexer(frame.index, target);
  const std::span<const IndexLabel> labels = index::index_values_slice(target);
  std::vector<columnar::OptPosition> positions(labels.size());
  // Targets filled from one source row in a row, counted in the fill's direction.
  std::uint64_t run = 0;
  std::optional<std::uint64_t> run_source;
  auto place = [&](std::size_t i) {
    if (exact[i] >= 0) {
      positions[i] = static_cast<std::uint64_t>(exact[i]);
      run_source.reset();
      return;
    }
    if (types::label_is_missing(labels[i]) || fill == FillDirection::None) return;
    std::optional<std::uint64_t> source;
    if (fill == FillDirection::Forward) {
      const std::uint64_t p = index::index_searchsorted_position(frame.index, labels[i], "right");
      if (p > 0) source = p - 1;
    } else {
      const std::uint64_t p = index::index_searchsorted_position(frame.index, labels[i], "left");
      if (p < len) source = p;
    }
    if (!source) return;
    run = run_source == source ? run + 1 : 1;
    run_source = source;
    if (!limit || run <= *limit) positions[i] = source;
  };
  if (fill == FillDirection::Backward) {
    for (std::size_t i = labels.size(); i-- > 0;) place(i);
  } else {
    for (std::size_t i = 0; i < labels.size(); ++i) place(i);
  }
  const std::uint64_t width = frame_shape(frame).second;
  std::vector<std::pair<std::string, Column>> pairs;
  NameList names;
  for (std::uint64_t j = 0; j < width; ++j) {
    const Column* column = frame_column_at(frame, j);
    QV_CHECK(column != nullptr, "column in bounds");
    names.push_back(*column_name_at(frame, j));
    pairs.emplace_back(names.back(), columnar::column_take_or_null(*column, positions));
  }
  DataFrame out = frame_from_store(index::index_clone(target), std::nullopt, column_store_from_pairs(std::move(pairs)),
                                   std::move(names), std::nullopt);
  return inherit_frame_metadata(std::move(out), frame);
}

}  // namespace qv::frame
