#include "frame/model/row_ops.h"

#include <fmt/format.h>

#include <limits>
#include <utility>

#include "columnar/storage/column_build.h"
#include "columnar/gather/gather.h"
#include "columnar/parallel/column_fan_out.h"
#include "frame/model/column_meta.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_error.h"
#include "frame/select/frame_rows.h"
#include "frame/select/take_rows.h"
#include "index/get_indexer.h"
#include "index/get_loc.h"
#include "index/index_edit.h"
#include "index/index_meta.h"
#include "index/label_name.h"
#include "types/error.h"
#include "frame/select/column_take.h"

namespace qv::frame {

namespace {

FrameError rejected(std::string text, ErrorCategory category = ErrorCategory::ValueError) {
  return FrameError::compatibility_rejected(std::move(text), category);
}

// p = i + n for a negative i; none when p leaves [0, n).
std::optional<std::uint64_t> normalise_position(std::int64_t i, std::uint64_t n) {
  if (i >= 0) {
    const auto p = static_cast<std::uint64_t>(i);
    return p < n ? std::optional(p) : std::nullopt;
  }
  const std::uint64_t back = 0 - static_cast<std::uint64_t>(i);
  if (back > n) return std::nullopt;
  return n - back;
}

}  // namespace

DataFrame frame_set_row_index(const DataFrame& frame, Index index) {
  const std::uint64_t rows = frame_row_count(frame);
  if (index::index_len(index) != rows) throw FrameError::length_mismatch(index::index_len(index), rows);
  Index row_index = index::index_clone_without_row_multiindex(index);
  if (!frame.allows_duplicate_labels && index::index_has_duplicates(row_index)) {
    throw rejected("set_axis: duplicate labels are present");
  }
  return DataFrame{std::move(row_index),
                   std::nullopt,
                   column_store_clone(frame.store),
                   column_labels_clone(frame.columns),
                   copy_multiindex(frame.column_multiindex),
                   frame.allows_duplicate_labels};
}

std::vector<std::uint64_t> take_positions(std::span<const std::int64_t> positions, std::uint64_t size,
                                          std::int64_t axis) {
  return normalize_take_positions(positions, size, axis);
}

DataFrame frame_take(const DataFrame& frame, std::span<const std::int64_t> positions, std::int64_t axis) {
  if (axis == 0) return frame_take_rows(frame, normalize_take_positions(positions, frame_row_count(frame), 0));
  if (axis == 1) {
    const std::uint64_t width = frame_column_names(frame).size();
    return frame_take_columns(frame, normalize_take_positions(positions, width, 1));
  }
  throw rejected(fmt::format("take: axis must be 0 or 1 (got {})", axis));
}

Series frame_row_at(const DataFrame& frame, std::uint64_t position) {
  QV_CHECK(position < frame_row_count(frame), "row position in bounds");
  return frame_row_as_series(frame, position);
}

Series frame_row_series(const DataFrame& frame, std::int64_t i) {
  const std::uint64_t n = frame_row_count(frame);
  auto p = normalise_position(i, n);
  if (!p) throw rejected(fmt::format("iloc position {} out of bounds for length {}", i, n));
  return frame_row_at(frame, *p);
}

Series frame_column_series_at(const DataFrame& frame, std::uint64_t position) {
  // column_name_at renders a range name on the fly, leaving the names unrendered.
  std::optional<std::string> name;
  try {
    name = column_name_at(frame, position);
  } catch (const qv::Panic&) {
    name.reset();  // base + position left int64
  }
  const Column* column = name ? frame_column_at(frame, position) : nullptr;
  if (!name || column == nullptr) throw rejected(fmt::format("column position {} out of range", position));
  return series_new(index::label_name_from_label(column_label_by_name(frame.columns, *name)), frame_row_index(frame),
                    columnar::column_clone(*column));
}

types::Scalar frame_iat(const DataFrame& frame, std::int64_t i, std::int64_t j) {
  const std::uint64_t n = frame_row_count(frame);
  auto row_error = [&] {
    return rejected(fmt::format("DataFrame.iat: row position {} out of bounds for length {}", i, n));
  };
  auto p = normalise_position(i, n);
  if (!p) throw row_error();
  const std::uint64_t w = column_labels_len(frame.columns);
  auto q = normalise_position(j, w);
  const Column* column = q ? frame_column_at(frame, *q) : nullptr;
  if (column == nullptr) {
    throw rejected(fmt::format("DataFrame.iat: column position {} out of bounds for width {}", j, w));
  }
  auto value = columnar::column_scalar_at(*column, *p);
  if (!value) throw row_error();
  return std::move(*value);
}

types::Scalar frame_at(const DataFrame& frame, const IndexLabel& label, std::string_view name) {
  auto row = index::index_get_loc(frame.index, label);
  if (!row) {
    throw rejected(fmt::format("DataFrame.at: label {} not found in index", types::index_label_debug_fmt(label)),
                   ErrorCategory::KeyError);
  }
  const EagerParts& parts = frame_column_store(frame);
  auto it = parts.name_index->find(name);
  if (it == parts.name_index->end() || it->second.empty()) {
    throw rejected(fmt::format("DataFrame.at: column {} not found", name), ErrorCategory::KeyError);
  }
  const std::uint64_t first = it->second.front();
  QV_CHECK(first < parts.entries->size(), "column store position out of bounds");
  auto value = columnar::column_scalar_at((*parts.entries)[first].column, *row);
  if (!value) throw rejected(fmt::format("DataFrame.at: row {} out of bounds", *row));
  return std::move(*value);
}

DataFrame frame_copy(const DataFrame& frame, bool /*deep*/) { return frame_clone(frame); }

}  // namespace qv::frame
