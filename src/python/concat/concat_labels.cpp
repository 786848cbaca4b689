// The labels of a concatenation's result: keyed rows, (key, column) columns, fresh
// ranges, integer columns for unnamed arrays, and rows appended across time zones.
#include <fmt/format.h>

#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/row_ops.h"
#include "frame/reshape/concat_frames.h"
#include "frame/reshape/concat_series.h"
#include "frame/select/axis_edits.h"
#include "frame/sort/frame_sort.h"
#include "index/index_build.h"
#include "index/multi_index.h"
#include "python/concat/concat_api.h"
#include "python/convert/datetime_values.h"
#include "python/errors/layer_errors.h"
#include "python/errors/py_errors.h"
#include "python/index/axis_objects.h"

namespace qv::py {

namespace {
namespace concat_labels_local {

using types::IndexLabel;

// The keyed rows of the pieces, raised as the Python errors the refusals stand for.
frame::KeyedRowLabels keyed_rows(std::span<const frame::PieceRowAxis> rows, std::span<const IndexLabel> keys,
                                 const std::optional<LevelNameList>& names) {
  return with_engine_errors([&] { return frame::concat_keyed_row_labels(keys, rows, names); });
}

// The name level j carries in every piece, else none.
std::optional<index::LabelName> common_name(const std::vector<std::optional<index::LabelName>>& names) {
  if (names.empty()) return std::nullopt;
  const auto& first = names.front();
  for (const auto& n : names) {
    if (n.has_value() != first.has_value()) return std::nullopt;
    if (n && !index::label_name_eq(*n, *first)) return std::nullopt;
  }
  return first;
}

// The column levels of a table: its column MultiIndex's, or its labels as one level.
std::vector<index::LabelVec> column_levels(const frame::DataFrame& f) {
  if (f.column_multiindex) return f.column_multiindex->levels;
  index::LabelVec flat;
  for (const auto name : frame::frame_column_names(f)) flat.push_back(frame::frame_column_label(f, name));
  return {std::move(flat)};
}

std::vector<std::optional<index::LabelName>> column_level_names(const frame::DataFrame& f) {
  if (f.column_multiindex) return f.column_multiindex->names;
  return {f.columns.name};
}

}  // namespace concat_labels_local
}  // namespace

std::optional<index::Index> mixed_time_zone_row_labels(std::span<const index::Index* const> indexes) {
  std::vector<std::optional<std::string>> zones;
  for (const index::Index* ix : indexes)
    if (!index::index_is_empty(*ix)) zones.push_back(ix->tz());
  bool any_zone = false;
  for (const auto& z : zones) any_zone = any_zone || z.has_value();
  if (!any_zone || zones.size() < 2) return std::nullopt;
  bool differ = false;
  for (std::size_t i = 1; i < zones.size(); ++i) differ = differ || zones[i] != zones[i - 1];
  if (!differ) return std::nullopt;
  if (indexes.empty()) return std::nullopt;
  nb::object first = py_index_from_engine(*indexes.front());
  nb::list others;
  for (std::size_t i = 1; i < indexes.size(); ++i) others.append(py_index_from_engine(*indexes[i]));
  return datetimelike_append_labels(first, others);
}

frame::Series label_concat_series(frame::Series result, std::span<const frame::Series> pieces,
                                  const std::optional<std::vector<types::IndexLabel>>& keys,
                                  const std::optional<LevelNameList>& names, bool ignore_index) {
  namespace L = concat_labels_local;
  if (keys) {
    std::vector<frame::PieceRowAxis> rows;
    for (const frame::Series& s : pieces) rows.push_back({&s.index, s.index.row_multiindex().get()});
    frame::KeyedRowLabels keyed = L::keyed_rows(rows, *keys, names);
    index::Index labels = [&] {
      try {
        return index::index_with_row_multiindex(std::move(keyed.labels), std::move(keyed.multiindex));
      } catch (const qv::Error& e) {
        throw index_error_to_value_error(e);
      }
    }();
    return with_engine_errors([&] { return frame::series_from_parts(result.name, std::move(labels), result.values); });
  }
  std::vector<const index::Index*> indexes;
  for (const frame::Series& s : pieces) indexes.push_back(&s.index);
  std::optional<index::Index> mixed = mixed_time_zone_row_labels(indexes);
  if (!mixed || ignore_index) return result;
  return with_engine_errors([&] { return frame::series_from_parts(result.name, std::move(*mixed), result.values); });
}

index::MultiIndex keyed_column_multiindex(std::span<const frame::DataFrame> pieces,
                                          std::span<const types::IndexLabel> keys) {
  namespace L = concat_labels_local;
  std::vector<std::vector<index::LabelVec>> levels;
  for (const frame::DataFrame& f : pieces) levels.push_back(L::column_levels(f));
  const std::size_t depth = levels.empty() ? 1 : levels.front().size();
  for (const auto& l : levels) {
    if (l.size() != depth) {
      raise_not_supported(
          "concat(keys=..., axis=1) of DataFrames whose columns have different numbers of levels");
    }
  }
  std::vector<index::LabelVec> arrays(depth + 1);
  for (std::size_t p = 0; p < pieces.size() && p < keys.size(); ++p) {
    const std::uint64_t width = frame::column_labels_len(pieces[p].columns);
    arrays[0].insert(arrays[0].end(), width, keys[p]);
    for (std::size_t j = 0; j < depth; ++j)
      arrays[j + 1].insert(arrays[j + 1].end(), levels[p][j].begin(), levels[p][j].end());
  }
  index::LevelNames names(depth + 1);
  for (std::size_t j = 0; j < depth; ++j) {
    std::vector<std::optional<index::LabelName>> per_piece;
    for (const frame::DataFrame& f : pieces) {
      const auto all = L::column_level_names(f);
      per_piece.push_back(j < all.size() ? all[j] : std::nullopt);
    }
    names[j + 1] = L::common_name(per_piece);
  }
  try {
    return index::multiindex_with_names(index::multiindex_from_arrays(std::move(arrays)), std::move(names));
  } catch (const qv::Error& e) {
    throw index_error_to_pyerr(e);
  }
}

frame::DataFrame label_concat_frame(frame::DataFrame result, std::span<const frame::DataFrame> pieces,
                                    FrameLabelRequest request) {
  if (request.axis == 1 && request.column_multiindex) {
    const std::uint64_t width = frame::column_labels_len(result.columns);
    const std::uint64_t height = index::multiindex_height(*request.column_multiindex);
    if (width != height) {
      raise_value_error(
          fmt::format("Length mismatch: Expected axis has {} elements, new values have {} elements", width, height));
    }
    result.column_multiindex = std::move(request.column_multiindex);
  }
  if (request.axis == 0 && request.keys) {
    std::vector<frame::PieceRowAxis> rows;
    for (const frame::DataFrame& f : pieces)
      rows.push_back({&f.index, f.row_multiindex ? &*f.row_multiindex : nullptr});
    frame::KeyedRowLabels keyed = concat_labels_local::keyed_rows(rows, *request.keys, request.names);
    const auto flat = index::index_values_slice(keyed.labels);
    result = with_engine_errors([&] {
      frame::DataFrame relabelled = frame::frame_set_axis(result, index::LabelVec(flat.begin(), flat.end()), 0);
      return frame::frame_with_row_multiindex(std::move(relabelled), std::move(keyed.multiindex));
    });
  }
  if (request.axis == 0 && !request.keys && !request.ignore_index) {
    std::vector<const index::Index*> indexes;
    for (const frame::DataFrame& f : pieces) indexes.push_back(&f.index);
    if (std::optional<index::Index> mixed = mixed_time_zone_row_labels(indexes)) {
      result = with_engine_errors([&] { return frame::frame_set_row_index(result, std::move(*mixed)); });
    }
  }
  if (request.ignore_index && request.axis == 0) {
    result = with_engine_errors([&] { return frame::frame_reset_index_default(std::move(result)); });
  }
  const bool range_columns = request.axis == 1 && (request.ignore_index || (request.unnamed_series_only && !request.keys));
  if (range_columns) {
    const std::uint64_t width = frame::column_labels_len(result.columns);
    if (width > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      raise_overflow_error("too many columns");
    }
    result = with_engine_errors([&] {
      return frame::frame_with_range_column_labels(std::move(result), 0, static_cast<std::int64_t>(width), 1);
    });
  }
  return result;
}

}  // namespace qv::py
