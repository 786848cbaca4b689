#include "frame/model/column_meta.h"

#include <absl/container/flat_hash_map.h>

#include <utility>

#include "index/multi_index.h"
#include "types/error.h"

namespace qv::frame {

using index::RangeSpan;
using types::IndexLabelKind;

std::vector<IndexLabel> frame_column_labels(const DataFrame& frame) {
  std::vector<IndexLabel> labels;
  const auto names = frame_column_names(frame);
  labels.reserve(names.size());
  for (auto name : names) labels.push_back(column_label_by_name(frame.columns, name));
  return labels;
}

std::optional<RangeSpan> frame_column_range(const DataFrame& frame) {
  if (!frame.columns.range) return std::nullopt;
  const RangeSpan r = *frame.columns.range;
  if (r.step == 0) return std::nullopt;
  const std::uint64_t n = column_labels_len(frame.columns);
  // Range length, computed without signed overflow.
  std::uint64_t len = 0;
  if (r.step > 0 && r.stop > r.start) {
    const std::uint64_t span = static_cast<std::uint64_t>(r.stop) - static_cast<std::uint64_t>(r.start);
    const std::uint64_t step = static_cast<std::uint64_t>(r.step);
    len = span / step + (span % step != 0);
  } else if (r.step < 0 && r.stop < r.start) {
    const std::uint64_t span = static_cast<std::uint64_t>(r.start) - static_cast<std::uint64_t>(r.stop);
    const std::uint64_t step = 0 - static_cast<std::uint64_t>(r.step);
    len = span / step + (span % step != 0);
  }
  if (len != n) return std::nullopt;
  std::uint64_t value = static_cast<std::uint64_t>(r.start);
  for (auto name : frame_column_names(frame)) {
    const IndexLabel label = column_label_by_name(frame.columns, name);
    if (!label.is(IndexLabelKind::Int64) || static_cast<std::uint64_t>(label.as_int64()) != value) {
      return std::nullopt;
    }
    value += static_cast<std::uint64_t>(r.step);
  }
  return r;
}

OptMultiIndex column_multiindex_for_labels(const DataFrame& frame, std::span<const IndexLabel> labels) {
  if (!frame.column_multiindex) return std::nullopt;
  const std::vector<IndexLabel> own = frame_column_labels(frame);
  if (own.size() == labels.size()) {
    bool same = true;
    for (std::size_t i = 0; i < own.size() && same; ++i) same = types::label_eq(own[i], labels[i]);
    if (same) return multiindex_clone(*frame.column_multiindex);
  }
  absl::flat_hash_map<IndexLabel, std::uint64_t, types::IndexLabelHash, types::IndexLabelEq> position;
  for (std::uint64_t i = 0; i < own.size(); ++i) {
    if (!position.emplace(own[i], i).second) return std::nullopt;
  }
  std::vector<std::uint64_t> rows;
  rows.reserve(labels.size());
  for (const auto& label : labels) {
    auto it = position.find(label);
    if (it == position.end()) return std::nullopt;
    rows.push_back(it->second);
  }
  if (index::multiindex_height(*frame.column_multiindex) != own.size()) return std::nullopt;
  try {
    return index::multiindex_take(*frame.column_multiindex, rows);
  } catch (const qv::Error&) {
    return std::nullopt;
  }
}

void rebuild_column_label_map(ColumnLabels& labels, std::vector<IndexLabel> new_labels) {
  labels.tz.reset();
  merge_column_label_map(labels, new_labels);
}

DataFrame frame_with_column_range(DataFrame frame, RangeSpan range) {
  const std::uint64_t n = column_labels_len(frame.columns);
  std::vector<IndexLabel> labels;
  labels.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    // A label past the int64 range names no column: leave it out instead of wrapping.
    std::int64_t offset = 0;
    std::int64_t value = 0;
    if (i > static_cast<std::uint64_t>(INT64_MAX) ||
        __builtin_mul_overflow(static_cast<std::int64_t>(i), range.step, &offset) ||
        __builtin_add_overflow(range.start, offset, &value))
      continue;
    labels.push_back(IndexLabel::int64(value));
  }
  rebuild_column_label_map(frame.columns, std::move(labels));
  frame.columns.range = range;
  return frame;
}

Index frame_row_index(const DataFrame& frame) {
  Index index = index_clone(frame.index);
  // A record of another height cannot describe these rows: hand out the flat index.
  if (frame.row_multiindex && index::multiindex_height(*frame.row_multiindex) == index::index_len(index)) {
    index.set_row_multiindex(std::make_shared<const MultiIndex>(multiindex_clone(*frame.row_multiindex)));
  }
  return index;
}

DataFrame inherit_column_metadata(DataFrame derived, const DataFrame& source) {
  if (source.columns.label_map) {
    derived.columns.tz.reset();
    std::vector<IndexLabel> labels;
    labels.reserve(source.columns.label_map->size());
    for (const auto& entry : *source.columns.label_map) labels.push_back(entry.second);
    merge_column_label_map(derived.columns, labels);
  }
  if (!derived.columns.name && source.columns.name) derived.columns.name = label_name_clone(*source.columns.name);
  if (!derived.column_multiindex) {
    const std::vector<IndexLabel> labels = frame_column_labels(derived);
    derived.column_multiindex = column_multiindex_for_labels(source, labels);
  }
  return derived;
}

DataFrame inherit_frame_metadata(DataFrame derived, const DataFrame& source) {
  derived = inherit_column_metadata(std::move(derived), source);
  if (!derived.columns.range) derived.columns.range = source.columns.range;
  return derived;
}

DataFrame restore_column_range(DataFrame derived, const DataFrame& source) {
  const auto source_range = frame_column_range(source);
  if (!source_range) return derived;
  std::vector<std::int64_t> x;
  for (auto name : frame_column_names(derived)) {
    const IndexLabel label = column_label_by_name(derived.columns, name);
    if (!label.is(IndexLabelKind::Int64)) return derived;
    x.push_back(label.as_int64());
  }
  if (x.empty()) return frame_with_column_range(std::move(derived), RangeSpan{0, 0, 1});
  std::int64_t step = source_range->step;
  if (x.size() >= 2 && __builtin_sub_overflow(x[1], x[0], &step)) return derived;
  if (step == 0) return derived;
  for (std::size_t k = 1; k < x.size(); ++k) {
    std::int64_t diff = 0;
    if (__builtin_sub_overflow(x[k], x[k - 1], &diff) || diff != step) return derived;
  }
  std::int64_t stop = 0;
  if (__builtin_add_overflow(x.back(), step, &stop)) return derived;
  stop = step > 0 ? std::min(stop, source_range->stop) : std::max(stop, source_range->stop);
  return frame_with_column_range(std::move(derived), RangeSpan{x.front(), stop, step});
}

Series row_multiindex_from_columns(const DataFrame& source, Series series) {
  auto mi = column_multiindex_for_labels(source, index::index_values_slice(series.index));
  if (!mi) return series;
  if (index::multiindex_height(*mi) != index::index_len(series.index)) return series;
  series.index = index::index_with_row_multiindex(std::move(series.index), std::move(*mi));
  return series;
}

DataFrame frame_with_row_multiindex(DataFrame frame, OptMultiIndex multiindex) {
  const bool allows = frame.allows_duplicate_labels;
  DataFrame out = frame_from_store_with_labels(std::move(frame.index), std::move(multiindex), std::move(frame.store),
                                               std::move(frame.columns), std::move(frame.column_multiindex));
  out.allows_duplicate_labels = allows;
  return out;
}

bool frame_is_untouched_transpose(const DataFrame& frame) {
  const LazyStore* lazy = frame.store.lazy();
  if (!lazy || lazy->built.get() != nullptr) return false;
  const auto* range = std::get_if<RangeNames>(&frame.columns.names);
  return range && range->rendered.get() == nullptr;
}

}  // namespace qv::frame
