// Reading and rebuilding the column side of a frame: columns by name, by store
// position and by frame position (names may repeat), lazy stores made eager, column
// labels kept in step with the name texts, and the finish every derived frame gets.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "frame/model/column_labels.h"
#include "frame/model/column_store.h"
#include "frame/model/data_frame.h"
#include "index/label_name.h"

namespace qv::frame {

// The leftmost column bearing the name, or null.
const Column* column_store_get(const EagerParts& store, std::string_view name);

// The distinct names in map order with their positions, plus the number of entries.
struct ColumnStoreNames {
  const NameIndex* map = nullptr;
  std::uint64_t entry_count = 0;
  NameIndex::const_iterator begin() const { return map->begin(); }
  NameIndex::const_iterator end() const { return map->end(); }
  std::uint64_t distinct() const { return map->size(); }
  bool has_repeats() const { return map->size() < entry_count; }
};
ColumnStoreNames column_store_iter(const EagerParts& store);

// Some column bears the name; a lazy store builds its eager form (once) to answer.
bool column_store_contains(const ColumnStore& store, std::string_view name);
bool store_handles_contain(const EagerParts& store, std::string_view name);

// The column at a store position, on an entry list no other frame shares; null past
// the end.
Column* store_column_mut(EagerParts& store, std::uint64_t position);

// Makes the frame's store eager, then replaces every column of the name by a copy of
// `column`, or appends it as a new entry.
void frame_store_set_column(DataFrame& frame, std::string_view name, Column column);

// The eager handles of the store; a lazy one hands out its built form or builds it.
EagerParts column_store_into_eager(ColumnStore store);

// The column at a position of a lazy plan, its page built on first access.
const Column& lazy_plan_column_at(const TransposePlan& plan, std::uint64_t position);

// The names in column order (range names rendered once and kept).
const NameList& column_label_texts(const ColumnLabels& labels);

// The store entry of the column at frame position p: the k-th column of a name in
// label order is the k-th entry of that name in the store. None when out of range.
std::optional<std::uint64_t> store_position_of_column(const DataFrame& frame, const EagerParts& store,
                                                      std::uint64_t position);

index::LabelName column_label_name(const DataFrame& frame, std::string_view name);

bool frame_has_duplicate_column_names(const DataFrame& frame);

DataFrame frame_with_two_column_labels(DataFrame frame, IndexLabel first, IndexLabel second);

// Checks column lengths, the row MultiIndex height, the template's names against the
// store and the column MultiIndex width, in that order; the labels' range, axis name,
// cached text and typed-label map come from the template.
DataFrame frame_from_handles_with_labels(Index index, OptMultiIndex row_multiindex, EagerParts store,
                                         const ColumnLabels& labels, OptMultiIndex column_multiindex);

// The source's duplicate-label flag, column metadata for the columns still present,
// and its range hint when the new frame has none.
DataFrame finish_derived_frame(DataFrame derived, const DataFrame& source);

}  // namespace qv::frame
