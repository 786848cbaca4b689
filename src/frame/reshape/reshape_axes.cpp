#include "frame/reshape/reshape_axes.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdlib>
#include <utility>

#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/frame_error.h"
#include "frame/model/row_ops.h"
#include "frame/select/column_edit.h"
#include "frame/select/index_columns.h"
#include "frame/select/set_index.h"
#include "index/index_build.h"
#include "index/multi_index.h"
#include "types/scalar_convert.h"

namespace qv::frame {

namespace {
namespace reshape_axes_local {

struct Level {
  Index labels;
  std::optional<index::LabelName> name;
};

std::vector<Level> row_levels(const DataFrame& frame) {
  std::vector<Level> out;
  if (const MultiIndex* mi = frame_row_multiindex(frame)) {
    for (std::uint64_t l = 0; l < index::multiindex_nlevels(*mi); ++l) {
      std::optional<index::LabelName> name;
      if (l < mi->names.size() && mi->names[l]) name = index::label_name_clone(*mi->names[l]);
      out.push_back({index::multiindex_level_index(*mi, l), std::move(name)});
    }
  } else {
    std::optional<index::LabelName> name;
    if (frame.index.name()) name = index::label_name_clone(*frame.index.name());
    out.push_back({index::index_clone_without_row_multiindex(frame.index), std::move(name)});
  }
  return out;
}

// The labels as one column: Int64 labels copy their typed values; zoned datetime labels
// keep their zone.
Column labels_column(const Index& idx) {
  if (const index::SharedI64 ints = index::index_int64_values(idx)) {
    return columnar::column_from_i64_vec(std::vector<std::int64_t>(ints->begin(), ints->end()));
  }
  std::span<const IndexLabel> labels = index::index_values_slice(idx);
  std::vector<types::Scalar> values;
  values.reserve(labels.size());
  for (const IndexLabel& l : labels) values.push_back(types::label_scalar(l));
  Column column = columnar::column_from_scalars(std::move(values));
  if (idx.tz() && column.dtype().kind() == types::DTypeKind::Datetime64) {
    columnar::ColumnParts parts = std::move(column).into_parts();
    parts.dtype = types::DType::datetime64(*idx.tz());
    column = Column(std::move(parts));
  }
  return column;
}

// Exact reads of a label text as a value of the key's kind.
std::optional<IndexLabel> retyped_label(std::string_view text, types::DTypeKind kind) {
  if (text.empty()) return std::nullopt;
  switch (kind) {
    case types::DTypeKind::Int64:
    case types::DTypeKind::Int64Nullable: {
      std::string_view digits = text;
      if (digits.front() == '+') {
        digits.remove_prefix(1);
        if (digits.empty() || digits.front() == '-') return std::nullopt;
      }
      std::int64_t v = 0;
      if (digits.empty()) return std::nullopt;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
      if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
      return IndexLabel::int64(v);
    }
    case types::DTypeKind::Float64:
    case types::DTypeKind::Float64Nullable: {
      double v = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
      IndexLabel label = IndexLabel::float64(v);
      // The label must print as the text it came from, or the column would not be found.
      if (types::label_to_string(label) != text) return std::nullopt;
      return label;
    }
    case types::DTypeKind::Bool:
    case types::DTypeKind::BoolNullable:
      if (text == "True") return IndexLabel::boolean(true);
      if (text == "False") return IndexLabel::boolean(false);
      return std::nullopt;
    default: return std::nullopt;
  }
}

}  // namespace reshape_axes_local
}  // namespace

DataFrame frame_reset_index(const DataFrame& frame, bool drop, bool allow_duplicates) {
  using namespace reshape_axes_local;
  if (allow_duplicates && !frame.allows_duplicate_labels) {
    throw FrameError::compatibility_rejected(
        "Cannot specify 'allow_duplicates=True' when 'self.flags.allows_duplicate_labels' is False.");
  }
  const std::uint64_t rows = frame_row_count(frame);
  const bool multi = frame_row_multiindex(frame) != nullptr;
  std::vector<std::pair<std::string, Column>> inserted;
  if (!drop) {
    std::vector<Level> levels = row_levels(frame);
    for (std::size_t l = 0; l < levels.size(); ++l) {
      std::string text;
      if (levels[l].name) {
        text = levels[l].name->text;
      } else if (multi) {
        text = fmt::format("level_{}", l);
      } else {
        text = frame_column(frame, "index") == nullptr ? "index" : "level_0";
      }
      inserted.emplace_back(std::move(text), labels_column(levels[l].labels));
    }
  }
  DataFrame out = frame_with_row_multiindex(frame_clone(frame), std::nullopt);
  out = frame_set_row_index(out, index::default_range_index(static_cast<std::int64_t>(rows)));
  for (std::size_t i = 0; i < inserted.size(); ++i) {
    out = frame_insert_column(out, i, std::move(inserted[i].first), std::move(inserted[i].second), allow_duplicates);
  }
  return out;
}

DataFrame frame_reset_index_default(const DataFrame& frame, bool drop) { return frame_reset_index(frame, drop, false); }

DataFrame frame_set_index(DataFrame frame, std::vector<std::string> keys, bool drop, std::string_view sep) {
  if (keys.size() == 1) return set_index_columns(frame, keys.front(), drop, false);
  std::vector<index::LabelVec> arrays;
  index::LevelNames names;
  for (const std::string& key : keys) {
    const Column* column = frame_column(frame, key);
    if (!column) throw FrameError::compatibility_rejected(fmt::format("column '{}' not found", key));
    Index idx = index_from_column(*column);
    std::span<const IndexLabel> labels = index::index_values_slice(idx);
    arrays.emplace_back(labels.begin(), labels.end());
    names.push_back(index::label_name_from_label(frame_column_label(frame, key)));
  }
  MultiIndex mi = index::multiindex_with_names(index::multiindex_from_arrays(std::move(arrays)), std::move(names));
  return frame_install_key_multiindex(frame, std::move(mi), keys, drop, sep);
}

DataFrame set_index_keys(const DataFrame& frame, std::vector<std::string> keys) {
  return frame_set_index(frame_clone(frame), std::move(keys), true, "|");
}

DataFrame frame_with_column_multiindex_checked(DataFrame frame, MultiIndex mi) {
  const std::uint64_t height = index::multiindex_height(mi);
  const std::uint64_t width = frame_shape(frame).second;
  if (height != width) {
    throw FrameError::compatibility_rejected(
        fmt::format("Length mismatch: Expected axis has {} elements, new values have {} elements", width, height));
  }
  frame.column_multiindex = std::move(mi);
  return frame;
}

DataFrame frame_with_checked_column_labels(DataFrame frame, std::vector<IndexLabel> labels) {
  const std::vector<std::string_view> names = frame_column_names(frame);
  if (labels.size() != names.size()) throw FrameError::length_mismatch(labels.size(), names.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (types::label_to_string(labels[i]) != names[i]) {
      throw FrameError::compatibility_rejected(fmt::format("column label {} does not key column '{}'",
                                                           types::index_label_debug_fmt(labels[i]), names[i]));
    }
  }
  merge_column_label_map(frame.columns, labels);
  return frame;
}

DataFrame retype_column_labels(DataFrame frame, const types::DType& key_dtype) {
  std::vector<IndexLabel> labels;
  for (std::string_view name : frame_column_names(frame)) {
    if (!frame_column_label(frame, name).is(types::IndexLabelKind::Utf8)) continue;
    if (std::optional<IndexLabel> label = reshape_axes_local::retyped_label(name, key_dtype.kind())) {
      labels.push_back(std::move(*label));
    }
  }
  if (!labels.empty()) merge_column_label_map(frame.columns, labels);
  return frame;
}

}  // namespace qv::frame
