#include "frame/model/column_labels.h"

#include <fmt/format.h>

#include "frame/model/column_store.h"
#include "frame/model/data_frame.h"
#include "frame/model/frame_error.h"
#include "types/error.h"
#include "types/scalar_parse.h"

namespace qv::frame {

namespace {

const TextNames& rendered_names(const RangeNames& r) {
  return r.rendered.get_or_init(
      [&] { return make_text_names(render_range_labels(r.base, 0, r.count)); });
}

const NameList& names_list(const ColumnLabels& labels) {
  if (const auto* t = std::get_if<TextNames>(&labels.names)) return **t;
  return *rendered_names(std::get<RangeNames>(labels.names));
}

std::string range_name(std::int64_t base, std::uint64_t i) {
  QV_CHECK(i <= static_cast<std::uint64_t>(INT64_MAX), "transpose output column count must fit in i64");
  std::int64_t v = 0;
  QV_CHECK(!__builtin_add_overflow(base, static_cast<std::int64_t>(i), &v),
           "certified transpose column label must fit in i64");
  return fmt::format("{}", v);
}

}  // namespace

ColumnLabels column_labels_from_names(NameList names) {
  ColumnLabels labels;
  labels.names = make_text_names(std::move(names));
  return labels;
}

ColumnLabels column_labels_range(std::int64_t base, std::uint64_t count) {
  ColumnLabels labels;
  labels.names.emplace<RangeNames>();
  auto& r = std::get<RangeNames>(labels.names);
  r.base = base;
  r.count = count;
  return labels;
}

// Shares the text list and the label map; a range gets its own cell with the texts
// rendered so far.
ColumnLabels column_labels_clone(const ColumnLabels& labels) { return labels; }

std::uint64_t column_labels_len(const ColumnLabels& labels) {
  if (const auto* t = std::get_if<TextNames>(&labels.names)) return (*t)->size();
  return std::get<RangeNames>(labels.names).count;
}

NameList& column_names_mut(ColumnLabels& labels) {
  if (auto* r = std::get_if<RangeNames>(&labels.names)) {
    NameList texts = r->rendered.get() ? **r->rendered.get() : render_range_labels(r->base, 0, r->count);
    labels.names = make_text_names(std::move(texts));
  }
  auto& t = std::get<TextNames>(labels.names);
  if (t.use_count() > 1) t = make_text_names(*t);
  // Uniquely held, so a change cannot show through another frame; and every list is
  // created non-const (make_text_names), so writing through it is defined.
  return const_cast<NameList&>(*t);
}

NameList column_names_into_vec(ColumnLabels labels) {
  if (auto* t = std::get_if<TextNames>(&labels.names)) {
    // Uniquely held and created non-const: its texts can be moved out.
    if (t->use_count() == 1) return std::move(const_cast<NameList&>(**t));
    return **t;
  }
  const auto& r = std::get<RangeNames>(labels.names);
  if (const TextNames* done = r.rendered.get()) return **done;
  return render_range_labels(r.base, 0, r.count);
}

NameList render_range_labels(std::int64_t base, std::uint64_t first, std::uint64_t end) {
  NameList out;
  if (end > first) out.reserve(end - first);
  for (std::uint64_t i = first; i < end; ++i) out.push_back(range_name(base, i));
  return out;
}

IndexLabel column_label_by_name(const ColumnLabels& labels, std::string_view name) {
  if (labels.label_map && !labels.label_map->empty()) {
    auto it = labels.label_map->find(std::string(name));
    if (it != labels.label_map->end() && types::label_to_string(it->second) == name) return it->second;
  }
  if (std::holds_alternative<RangeNames>(labels.names)) {
    if (auto v = types::parse_decimal_int64(name)) return IndexLabel::int64(*v);
  }
  return IndexLabel::utf8(std::string(name));
}

void check_column_label_texts(std::span<const IndexLabel> labels) {
  absl::flat_hash_map<std::string, std::uint64_t> first;
  for (std::uint64_t i = 0; i < labels.size(); ++i) {
    auto [it, fresh] = first.try_emplace(types::label_to_string(labels[i]), i);
    if (fresh || types::label_eq(labels[it->second], labels[i])) continue;
    throw FrameError::compatibility_rejected(
        fmt::format("a frame holding both the column labels {} and {} (they are keyed by the same text) is not "
                    "supported by quorvin yet",
                    types::index_label_debug_fmt(labels[it->second]), types::index_label_debug_fmt(labels[i])));
  }
}

void merge_column_label_map(ColumnLabels& labels, std::span<const IndexLabel> new_labels) {
  check_column_label_texts(new_labels);
  LabelMap map = labels.label_map ? *labels.label_map : LabelMap{};
  for (const IndexLabel& label : new_labels) {
    std::string key = types::label_to_string(label);
    if (label.is(types::IndexLabelKind::Utf8) && column_label_by_name(labels, key).is(types::IndexLabelKind::Utf8))
      continue;
    map.insert_or_assign(std::move(key), label);
  }
  if (map.empty()) {
    labels.label_map.reset();
  } else {
    labels.label_map = std::make_shared<const LabelMap>(std::move(map));
  }
}

IndexLabel frame_column_label(const DataFrame& frame, std::string_view name) {
  return column_label_by_name(frame.columns, name);
}

std::vector<std::string_view> frame_column_names(const DataFrame& frame) {
  const NameList& names = names_list(frame.columns);
  return std::vector<std::string_view>(names.begin(), names.end());
}

NameList frame_column_names_owned(const DataFrame& frame) { return names_list(frame.columns); }

std::optional<std::string> column_name_at(const DataFrame& frame, std::uint64_t position) {
  if (const auto* t = std::get_if<TextNames>(&frame.columns.names)) {
    if (position >= (*t)->size()) return std::nullopt;
    return (**t)[position];
  }
  const auto& r = std::get<RangeNames>(frame.columns.names);
  if (position >= r.count) return std::nullopt;
  if (const TextNames* done = r.rendered.get()) return (**done)[position];
  return range_name(r.base, position);
}

const Column* frame_column(const DataFrame& frame, std::string_view name) { return column_lookup(frame.store, name); }

const Column* frame_column_at(const DataFrame& frame, std::uint64_t position) {
  if (const LazyStore* lazy = frame.store.lazy(); lazy && !lazy->built.get() && position < lazy->plan->count)
    return &transpose_plan_column(*lazy->plan, position);
  if (const EagerParts* parts = frame.store.eager()) {
    const auto* t = std::get_if<TextNames>(&frame.columns.names);
    if (t) {
      const NameList& names = **t;
      if (position >= names.size()) return nullptr;
      const std::string& name = names[position];
      const EntryList& entries = *parts->entries;
      if (position < entries.size() && entries[position].name == name) return &entries[position].column;
      auto it = parts->name_index->find(name);
      if (it == parts->name_index->end()) return nullptr;
      std::uint64_t k = 0;
      for (std::uint64_t i = 0; i < position; ++i) k += names[i] == name ? 1 : 0;
      if (k >= it->second.size()) return nullptr;
      const std::uint64_t p = it->second[k];
      return p < entries.size() ? &entries[p].column : nullptr;
    }
  }
  auto name = column_name_at(frame, position);
  if (!name) return nullptr;
  return column_lookup(frame.store, *name);
}

const EagerParts& frame_column_store(const DataFrame& frame) { return column_store_eager_view(frame.store); }

std::uint64_t column_name_count(const DataFrame& frame, std::string_view name) {
  return column_store_name_count(frame.store, name);
}

std::uint64_t frame_row_count(const DataFrame& frame) { return index::index_len(frame.index); }

std::pair<std::uint64_t, std::uint64_t> frame_shape(const DataFrame& frame) {
  return {frame_row_count(frame), column_store_len(frame.store)};
}

const index::MultiIndex* frame_row_multiindex(const DataFrame& frame) {
  if (frame.row_multiindex) return &*frame.row_multiindex;
  return frame.index.row_multiindex().get();
}

}  // namespace qv::frame
