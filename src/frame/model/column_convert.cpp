#include "frame/model/column_convert.h"

#include <fmt/format.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "columnar/storage/column_error.h"
#include "columnar/storage/column_views.h"
#include "columnar/cast/narrow_cast.h"
#include "frame/model/column_meta.h"
#include "frame/model/frame_error.h"
#include "frame/reductions/column_bytes.h"
#include "index/index_build.h"
#include "types/error.h"

namespace qv::frame {

using types::DTypeKind;
using types::IndexLabel;
using types::IndexLabelKind;
using types::NarrowWidth;

namespace {

using Pairs = std::vector<std::pair<std::string, Column>>;

// The name and column of every position, in column order.
template <class Convert>
Pairs convert_by_position(const DataFrame& frame, Convert&& convert) {
  const std::uint64_t count = column_store_len(frame.store);
  Pairs pairs;
  pairs.reserve(count);
  for (std::uint64_t j = 0; j < count; ++j) {
    std::optional<std::string> name = column_name_at(frame, j);
    const Column* column = frame_column_at(frame, j);
    if (!name || column == nullptr) QV_PANIC("column in bounds");
    Column converted = convert(*name, *column);
    pairs.emplace_back(std::move(*name), std::move(converted));
  }
  return pairs;
}

DataFrame rebuild(const DataFrame& frame, Pairs pairs) {
  NameList names;
  names.reserve(pairs.size());
  for (const auto& p : pairs) names.push_back(p.first);
  DataFrame result = frame_from_store(index_clone(frame.index), frame.row_multiindex,
                                      column_store_from_pairs(std::move(pairs)), std::move(names),
                                      frame.column_multiindex);
  result.allows_duplicate_labels = frame.allows_duplicate_labels;
  return inherit_frame_metadata(std::move(result), frame);
}


}  // namespace

Column column_to_array_kind(const Column& column, std::uint8_t code, std::uint8_t nullable) {
  if (code > static_cast<std::uint8_t>(NarrowWidth::Float32)) {
    throw columnar::ColumnError::unsupported_cast(fmt::format("unsupported array kind code {}", code));
  }
  return columnar::column_cast_narrow(column, static_cast<NarrowWidth>(code), nullable != 0);
}

DataFrame frame_columns_to_array_kind(const DataFrame& frame, std::uint8_t code, std::uint8_t nullable) {
  Pairs pairs = convert_by_position(
      frame, [&](const std::string&, const Column& c) { return column_to_array_kind(c, code, nullable); });
  return rebuild(frame, std::move(pairs));
}

DataFrame frame_column_to_array_kind(const DataFrame& frame, std::string_view name, std::uint8_t code,
                                     std::uint8_t nullable) {
  if (column_store_name_count(frame.store, name) == 0) {
    throw FrameError::compatibility_rejected(fmt::format("column '{}' not found", name), ErrorCategory::KeyError);
  }
  Pairs pairs = convert_by_position(frame, [&](const std::string& n, const Column& c) {
    return n == name ? column_to_array_kind(c, code, nullable) : columnar::column_clone(c);
  });
  return rebuild(frame, std::move(pairs));
}

DataFrame frame_infer_objects(const DataFrame& frame) {
  bool changed = false;
  Pairs pairs = convert_by_position(frame, [&](const std::string&, const Column& c) {
    std::optional<Column> inferred = column_infer_objects(c);
    if (!inferred) return c;
    changed = true;
    return std::move(*inferred);
  });
  if (!changed) return frame_clone(frame);
  return rebuild(frame, std::move(pairs));
}

DataFrame frame_convert_dtypes(const DataFrame& frame, std::uint64_t options) {
  const ConvertDtypesFlags flags = ConvertDtypesFlags::from_word(options);
  Pairs pairs = convert_by_position(
      frame, [&](const std::string&, const Column& c) { return column_convert_dtypes(c, flags); });
  // Assembled directly: the rows and column labels are the frame's own, already checked.
  return DataFrame{index_clone(frame.index),
                   frame.row_multiindex,
                   column_store_from_parts(column_store_from_pairs(std::move(pairs))),
                   column_labels_clone(frame.columns),
                   frame.column_multiindex,
                   frame.allows_duplicate_labels};
}

Series frame_memory_usage_series(const DataFrame& frame, bool index, bool deep) {
  std::vector<IndexLabel> labels;
  std::vector<types::Scalar> values;
  if (index) {
    std::uint64_t bytes = 0;
    const std::uint64_t rows = index::index_len(frame.index);
    if (frame.index.range_span()) {
      bytes = 8 * rows;
    } else {
      for (std::uint64_t i = 0; i < rows; ++i) {
        const IndexLabel label = frame.index.labels().label_at(i);
        if (label.is(IndexLabelKind::Bool)) {
          bytes += 1;
        } else if (deep && label.is(IndexLabelKind::Utf8)) {
          bytes += label.as_utf8().size();
        } else {
          bytes += 8;
        }
      }
    }
    labels.push_back(types::label_from_str("Index"));
    values.push_back(types::Scalar::int64(static_cast<std::int64_t>(bytes)));
  }
  const std::uint64_t count = column_store_len(frame.store);
  for (std::uint64_t j = 0; j < count; ++j) {
    std::optional<std::string> name = column_name_at(frame, j);
    const Column* column = frame_column_at(frame, j);
    if (!name || column == nullptr) QV_PANIC("column in bounds");
    labels.push_back(types::label_from_str(*name));
    values.push_back(types::Scalar::int64(static_cast<std::int64_t>(column_nbytes(*column, deep))));
  }
  return series_from_vectors("", std::move(labels), std::move(values));
}

}  // namespace qv::frame
