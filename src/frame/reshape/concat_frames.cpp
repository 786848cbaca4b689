#include "frame/reshape/concat_frames.h"

#include <string>
#include <utility>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include "columnar/parallel/column_fan_out.h"
#include "columnar/storage/column_build.h"
#include "frame/model/column_meta.h"
#include "frame/reshape/concat_series.h"
#include "frame/select/reindex_rows.h"
#include "index/index_build.h"
#include "index/index_meta.h"

namespace qv::frame {

namespace {
namespace concat_frames_local {

constexpr columnar::ColumnFanOut kConcatColumns{"concat worker panicked", "every column built",
                                                columnar::OnWorkerFailure::Reject, 262144, 64};

std::string label_text(const IndexLabel& label) {
  std::string out;
  types::label_display(label, out);
  return out;
}

bool has_repeated_names(const DataFrame& frame) {
  const auto names = frame_column_names(frame);
  absl::flat_hash_set<std::string> seen;
  for (const auto n : names)
    if (!seen.insert(std::string(n)).second) return true;
  return false;
}

bool same_names(const DataFrame& a, const DataFrame& b) {
  const auto x = frame_column_names(a);
  const auto y = frame_column_names(b);
  return x == y;
}

// The typed label of every result column, refusing two labels that share one text.
struct LabelCollector {
  NameList names;
  std::vector<IndexLabel> labels;
  absl::flat_hash_map<std::string, std::size_t> position;

  void add(const DataFrame& frame, std::string_view name, bool keep_repeats) {
    IndexLabel label = frame_column_label(frame, name);
    auto it = position.find(std::string(name));
    if (it != position.end()) {
      if (!types::label_eq(labels[it->second], label)) {
        throw ConcatError(ErrorCategory::ValueError,
                          fmt::format("concat of frames labelling the column '{}' as both {} and {} (keyed by the same text)",
                                      name, label_text(labels[it->second]), label_text(label)));
      }
      if (!keep_repeats) return;
    } else {
      position.emplace(std::string(name), names.size());
    }
    names.emplace_back(name);
    labels.push_back(std::move(label));
  }
};

ColumnLabels labels_for(const LabelCollector& c, std::span<const DataFrame> frames) {
  ColumnLabels out = column_labels_from_names(c.names);
  merge_column_label_map(out, c.labels);
  std::optional<index::LabelName> name = frames.front().columns.name;
  for (const DataFrame& f : frames)
    if (name.has_value() != f.columns.name.has_value() || (name && !index::label_name_eq(*name, *f.columns.name)))
      name.reset();
  out.name = std::move(name);
  return out;
}

bool same_rows(const Index& a, const Index& b) {
  if (a.id() == b.id()) return true;
  if (index::index_len(a) != index::index_len(b)) return false;
  if (a.labels().is_int64_source() && b.labels().is_int64_source()) {
    return *index::index_int64_values(a) == *index::index_int64_values(b);
  }
  const auto x = index::index_values_slice(a);
  const auto y = index::index_values_slice(b);
  for (std::size_t i = 0; i < x.size(); ++i)
    if (!types::label_eq(x[i], y[i])) return false;
  return a.tz() == b.tz();
}

DataFrame concat_rows(std::span<const DataFrame> frames, bool inner) {
  bool identical = true;
  for (const DataFrame& f : frames) identical = identical && same_names(frames.front(), f);
  if (!identical) {
    for (const DataFrame& f : frames)
      if (has_repeated_names(f))
        throw ConcatError(ErrorCategory::ValueError, "Reindexing only valid with uniquely valued Index objects");
  }
  // Result columns: the first piece's, then the union in order of first appearance
  // (outer), or the first piece's that every piece has (inner).
  LabelCollector collect;
  if (identical) {
    for (const auto name : frame_column_names(frames.front())) collect.add(frames.front(), name, true);
    for (const DataFrame& f : frames)
      for (const auto name : frame_column_names(f)) collect.add(f, name, false);
    collect.names = frame_column_names_owned(frames.front());
  } else if (inner) {
    for (const auto name : frame_column_names(frames.front())) {
      bool everywhere = true;
      for (const DataFrame& f : frames) everywhere = everywhere && frame_column(f, name) != nullptr;
      if (everywhere) collect.add(frames.front(), name, false);
    }
    for (const DataFrame& f : frames)
      for (const auto& name : NameList(collect.names)) collect.add(f, name, false);
  } else {
    for (const DataFrame& f : frames)
      for (const auto name : frame_column_names(f)) collect.add(f, name, false);
  }

  std::vector<std::uint64_t> lens;
  std::vector<const Index*> indexes;
  std::vector<const index::MultiIndex*> multis;
  for (const DataFrame& f : frames) {
    lens.push_back(frame_row_count(f));
    indexes.push_back(&f.index);
    multis.push_back(f.row_multiindex ? &*f.row_multiindex : nullptr);
  }
  Index rows = concat_detail::append_row_labels(indexes);
  std::uint64_t total = 0;
  for (const std::uint64_t n : lens) total += n;

  const std::uint64_t width = collect.names.size();
  std::vector<Column> columns = columnar::par_map_columns(
      width, total,
      [&](std::uint64_t j) -> Column {
        std::vector<const Column*> pieces;
        pieces.reserve(frames.size());
        for (const DataFrame& f : frames)
          pieces.push_back(identical ? frame_column_at(f, j) : frame_column(f, collect.names[j]));
        return concat_detail::join_column_pieces(pieces, lens);
      },
      kConcatColumns);

  ColumnLabels labels = identical && frames.size() >= 1 ? column_labels_clone(frames.front().columns)
                                                        : labels_for(collect, frames);
  if (identical) {
    std::optional<index::LabelName> name = labels.name;
    for (const DataFrame& f : frames)
      if (name.has_value() != f.columns.name.has_value() || (name && !index::label_name_eq(*name, *f.columns.name)))
        name.reset();
    labels.name = std::move(name);
  }
  std::vector<std::pair<std::string, Column>> pairs;
  pairs.reserve(width);
  for (std::uint64_t j = 0; j < width; ++j) pairs.emplace_back(collect.names[j], std::move(columns[j]));
  OptMultiIndex column_mi;
  if (identical && frames.front().column_multiindex) column_mi = copy_multiindex(frames.front().column_multiindex);
  return frame_from_store_with_labels(std::move(rows), concat_detail::append_row_multiindexes(multis),
                                      column_store_from_parts(column_store_from_pairs(std::move(pairs))),
                                      std::move(labels), std::move(column_mi));
}

// The row labels every piece is aligned to: the union in order of first appearance
// (outer) or the first piece's labels that every piece has (inner).
Index aligned_rows(std::span<const DataFrame> frames, bool inner) {
  using Map = absl::flat_hash_map<IndexLabel, std::uint64_t, types::IndexLabelHash, types::IndexLabelEq>;
  index::LabelVec labels;
  if (inner) {
    std::vector<Map> sets;
    for (std::size_t p = 1; p < frames.size(); ++p) {
      Map m;
      for (const IndexLabel& l : index::index_values_slice(frames[p].index)) m.emplace(l, 0);
      sets.push_back(std::move(m));
    }
    for (const IndexLabel& l : index::index_values_slice(frames.front().index)) {
      bool everywhere = true;
      for (const Map& m : sets) everywhere = everywhere && m.contains(l);
      if (everywhere) labels.push_back(l);
    }
  } else {
    Map seen;
    for (const DataFrame& f : frames)
      for (const IndexLabel& l : index::index_values_slice(f.index))
        if (seen.emplace(l, labels.size()).second) labels.push_back(l);
  }
  Index out = index::index_inherit_metadata(frames.front().index, index::index_new(std::move(labels)));
  std::optional<index::LabelName> name = frames.front().index.name();
  for (const DataFrame& f : frames)
    if (name.has_value() != f.index.name().has_value() || (name && !index::label_name_eq(*name, *f.index.name())))
      name.reset();
  out.set_name(std::move(name));
  return out;
}

DataFrame concat_side_by_side(std::span<const DataFrame> frames, bool inner) {
  bool aligned = true;
  for (const DataFrame& f : frames) aligned = aligned && same_rows(frames.front().index, f.index);
  std::vector<DataFrame> reindexed;
  std::span<const DataFrame> parts = frames;
  Index rows = frames.front().index;
  if (!aligned) {
    for (const DataFrame& f : frames)
      if (index::index_has_duplicates(f.index))
        throw ConcatError(ErrorCategory::ValueError, "concat(axis=1) cannot reindex duplicate index labels");
    rows = aligned_rows(frames, inner);
    if (index::index_has_duplicates(rows))
      throw ConcatError(ErrorCategory::ValueError, "concat(axis=1): duplicate labels are present");
    for (const DataFrame& f : frames) reindexed.push_back(reindex::frame_reindex_rows(f, rows));
    parts = reindexed;
  } else {
    std::optional<index::LabelName> name = rows.name();
    for (const DataFrame& f : frames)
      if (name.has_value() != f.index.name().has_value() || (name && !index::label_name_eq(*name, *f.index.name())))
        name.reset();
    rows = index_with_name(rows, name);
  }
  LabelCollector collect;
  std::vector<std::pair<std::string, Column>> pairs;
  for (const DataFrame& f : parts) {
    const std::uint64_t width = column_labels_len(f.columns);
    for (std::uint64_t j = 0; j < width; ++j) {
      const auto name = column_name_at(f, j);
      const Column* c = frame_column_at(f, j);
      if (!name || !c) continue;
      collect.add(f, *name, true);
      pairs.emplace_back(*name, *c);
    }
  }
  ColumnLabels labels = labels_for(collect, frames);
  OptMultiIndex row_mi;
  if (aligned && frames.front().row_multiindex) row_mi = copy_multiindex(frames.front().row_multiindex);
  // Hierarchical columns side by side stay hierarchical when every piece has as many levels.
  std::vector<const index::MultiIndex*> column_multis;
  for (const DataFrame& f : frames) column_multis.push_back(f.column_multiindex ? &*f.column_multiindex : nullptr);
  return frame_from_store_with_labels(std::move(rows), std::move(row_mi),
                                      column_store_from_parts(column_store_from_pairs(std::move(pairs))),
                                      std::move(labels), concat_detail::append_row_multiindexes(column_multis));
}

}  // namespace concat_frames_local
}  // namespace

DataFrame concat_frames(std::span<const DataFrame> frames, std::int64_t axis, bool inner) {
  namespace L = concat_frames_local;
  if (axis != 0 && axis != 1)
    throw ConcatError(ErrorCategory::ValueError, fmt::format("unsupported concat axis {}; expected 0 or 1", axis));
  if (frames.empty()) return empty_frame();
  return axis == 0 ? L::concat_rows(frames, inner) : L::concat_side_by_side(frames, inner);
}

DataFrame concat_frames_rows(std::span<const DataFrame> frames) { return concat_frames(frames, 0, false); }

Column column_from_object_scalars(std::vector<types::Scalar> values) {
  return columnar::column_object_from_scalars(std::move(values));
}

DataFrame frame_with_range_column_labels(DataFrame frame, std::int64_t start, std::int64_t stop, std::int64_t step) {
  const std::uint64_t width = column_labels_len(frame.columns);
  std::vector<std::pair<std::string, Column>> pairs;
  pairs.reserve(width);
  NameList names;
  for (std::uint64_t j = 0; j < width; ++j) {
    const Column* c = frame_column_at(frame, j);
    std::string text = std::to_string(start + static_cast<std::int64_t>(j) * step);
    names.push_back(text);
    pairs.emplace_back(std::move(text), *c);
  }
  (void)stop;  // the width decides the labels
  ColumnLabels labels = column_labels_from_names(names);
  std::vector<IndexLabel> typed;
  typed.reserve(width);
  for (std::uint64_t j = 0; j < width; ++j) typed.push_back(IndexLabel::int64(start + static_cast<std::int64_t>(j) * step));
  merge_column_label_map(labels, typed);
  labels.range = index::RangeSpan{start, start + static_cast<std::int64_t>(width) * step, step};
  labels.name = frame.columns.name;
  DataFrame out = frame_from_store_with_labels(std::move(frame.index), std::move(frame.row_multiindex),
                                               column_store_from_parts(column_store_from_pairs(std::move(pairs))),
                                               std::move(labels), std::nullopt);
  out.allows_duplicate_labels = frame.allows_duplicate_labels;
  return out;
}

}  // namespace qv::frame
