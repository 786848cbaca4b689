#include "frame/reshape/frame_melt.h"

#include "columnar/storage/column_build.h"
#include "frame/model/frame_error.h"
#include "index/index_build.h"

namespace qv::frame {

DataFrame frame_melt(const DataFrame&, const std::vector<std::string>&, const std::vector<std::string>&,
                     std::optional<std::string>, std::optional<std::string>) {
  throw FrameError::compatibility_rejected("frame_melt is not built yet");
}

DataFrame frame_from_columns_and_index(std::vector<std::pair<std::string, std::vector<types::Scalar>>> entries,
                                       std::optional<Index> index) {
  std::vector<std::pair<std::string, Column>> pairs;
  pairs.reserve(entries.size());
  for (auto& [name, values] : entries) pairs.emplace_back(name, columnar::column_from_scalars(std::move(values)));
  std::uint64_t rows = 0;
  if (index) {
    rows = index::index_len(*index);
  } else if (!pairs.empty()) {
    rows = column_len(pairs.front().second);
  }
  for (const auto& [name, column] : pairs) {
    if (column_len(column) != rows) throw FrameError::length_mismatch(rows, column_len(column));
  }
  NameList names;
  names.reserve(pairs.size());
  for (const auto& [name, column] : pairs) names.push_back(name);
  Index row_index = index ? std::move(*index) : index::default_range_index(static_cast<std::int64_t>(rows));
  return frame_from_store(std::move(row_index), std::nullopt, column_store_from_pairs(std::move(pairs)),
                          std::move(names), std::nullopt);
}

}  // namespace qv::frame
