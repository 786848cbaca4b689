#include "frame/select/column_store_access.h"

#include <absl/container/flat_hash_set.h>

#include <string>
#include <utility>

#include "frame/model/column_meta.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace column_store_access_local {

const std::vector<std::uint64_t>* positions_of(const EagerParts& store, std::string_view name) {
  if (!store.name_index) return nullptr;
  auto it = store.name_index->find(name);
  if (it == store.name_index->end()) return nullptr;
  QV_CHECK(!it->second.empty(), "column store name without positions");
  return &it->second;
}

}  // namespace column_store_access_local
}  // namespace

const Column* column_store_get(const EagerParts& store, std::string_view name) {
  const auto* pos = column_store_access_local::positions_of(store, name);
  if (!pos) return nullptr;
  QV_CHECK(pos->front() < store.entries->size(), "column store position out of bounds");
  return &(*store.entries)[pos->front()].column;
}

ColumnStoreNames column_store_iter(const EagerParts& store) {
  static const NameIndex kEmpty;
  return ColumnStoreNames{store.name_index ? store.name_index.get() : &kEmpty,
                          store.entries ? store.entries->size() : 0};
}

bool column_store_contains(const ColumnStore& store, std::string_view name) {
  return store_handles_contain(column_store_eager_view(store), name);
}

bool store_handles_contain(const EagerParts& store, std::string_view name) {
  return column_store_access_local::positions_of(store, name) != nullptr;
}

Column* store_column_mut(EagerParts& store, std::uint64_t position) {
  if (!store.entries || position >= store.entries->size()) return nullptr;
  // Another frame may share the list: write only on our own copy.
  return &column_store_entries_mut(store)[position].column;
}

void frame_store_set_column(DataFrame& frame, std::string_view name, Column column) {
  column_store_set_all(column_store_materialize(frame.store), name, std::move(column));
}

EagerParts column_store_into_eager(ColumnStore store) {
  if (EagerParts* eager = store.eager()) return std::move(*eager);
  // A built form is shared between the holders of the plan's store; handing out its
  // handles shares the lists, and a later writer copies them.
  return std::move(column_store_materialize(store));
}

const Column& lazy_plan_column_at(const TransposePlan& plan, std::uint64_t position) {
  QV_CHECK(position < plan.count, "lazy column position outside its plan");
  return transpose_plan_column(plan, position);
}

const NameList& column_label_texts(const ColumnLabels& labels) {
  if (const auto* texts = std::get_if<TextNames>(&labels.names)) return **texts;
  const auto& range = std::get<RangeNames>(labels.names);
  return *range.rendered.get_or_init(
      [&] { return make_text_names(render_range_labels(range.base, 0, range.count)); });
}

std::optional<std::uint64_t> store_position_of_column(const DataFrame& frame, const EagerParts& store,
                                                      std::uint64_t position) {
  if (position >= column_labels_len(frame.columns)) return std::nullopt;
  // Texts are read in place; only unrendered range names are formed one at a time.
  const auto* range = std::get_if<RangeNames>(&frame.columns.names);
  std::optional<std::string> formed;
  if (range && !range->rendered.get()) formed = column_name_at(frame, position);
  const std::string& name = formed ? *formed : column_label_texts(frame.columns)[position];
  const EntryList* entries = store.entries.get();
  if (entries && position < entries->size() && (*entries)[position].name == name) return position;
  const auto* listed = column_store_access_local::positions_of(store, name);
  if (!listed) return std::nullopt;
  // Only a repeated name pays for the scan of the names before it.
  const NameList& names = column_label_texts(frame.columns);
  std::uint64_t k = 0;
  for (std::uint64_t i = 0; i < position; ++i) k += names[i] == name ? 1 : 0;
  if (k >= listed->size()) return std::nullopt;
  return (*listed)[k];
}

index::LabelName column_label_name(const DataFrame& frame, std::string_view name) {
  return index::label_name_from_label(column_label_by_name(frame.columns, name));
}

bool frame_has_duplicate_column_names(const DataFrame& frame) {
  const NameList& names = column_label_texts(frame.columns);
  absl::flat_hash_set<std::string_view> seen;
  seen.reserve(names.size());
  for (const std::string& name : names)
    if (!seen.insert(name).second) return true;
  return false;
}

DataFrame frame_with_two_column_labels(DataFrame frame, IndexLabel first, IndexLabel second) {
  std::vector<IndexLabel> labels;
  labels.reserve(2);
  labels.push_back(std::move(first));
  labels.push_back(std::move(second));
  rebuild_column_label_map(frame.columns, std::move(labels));
  return frame;
}

DataFrame frame_from_handles_with_labels(Index index, OptMultiIndex row_multiindex, EagerParts store,
                                         const ColumnLabels& labels, OptMultiIndex column_multiindex) {
  return frame_from_store_with_labels(std::move(index), std::move(row_multiindex),
                                      column_store_from_parts(std::move(store)), column_labels_clone(labels),
                                      std::move(column_multiindex));
}

DataFrame finish_derived_frame(DataFrame derived, const DataFrame& source) {
  derived.allows_duplicate_labels = source.allows_duplicate_labels;
  return inherit_frame_metadata(std::move(derived), source);
}

}  // namespace qv::frame
