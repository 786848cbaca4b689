// The record a CategoricalIndex keeps beside its generic Index, and its operations.
//
// The record caches the category position of every value (when every value is a
// category), so deduplication and counting run over small integers and bitsets; the
// label hash is used only for values outside the categories. Every operation returns
// a new record.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "index/index.h"
#include "index/label_name.h"
#include "index/uniqueness.h"

namespace qv::index {

struct CategoricalIndex {
  LabelVec values;
  LabelVec categories;
  std::optional<LabelName> name;
  // Per value, the first position of the category equal to it; absent as soon as one
  // value equals no category. Present and empty without values.
  std::optional<std::vector<std::uint64_t>> codes;
  bool ordered = false;
};

CategoricalIndex categorical_index_new(LabelVec values, LabelVec categories, bool ordered,
                                       std::optional<LabelName> name);
CategoricalIndex categorical_index_copy(const CategoricalIndex& record);
CategoricalIndex categorical_index_as_ordered(const CategoricalIndex& record);
CategoricalIndex categorical_index_as_unordered(const CategoricalIndex& record);

// Values equal to none of the new categories become missing (a NaN null).
CategoricalIndex categorical_index_set_categories(const CategoricalIndex& record, LabelVec categories,
                                                  bool ordered);
// Throws IndexEngineError InvalidArgument naming the first removal that is not a category.
CategoricalIndex categorical_index_remove_categories(const CategoricalIndex& record,
                                                     std::span<const IndexLabel> removals);
CategoricalIndex categorical_index_remove_unused_categories(const CategoricalIndex& record);

// Throws IndexEngineError OutOfBounds for a position at or past the value count.
CategoricalIndex categorical_index_take(const CategoricalIndex& record, std::span<const std::uint64_t> positions);
CategoricalIndex categorical_index_repeat(const CategoricalIndex& record, std::uint64_t repeats);
CategoricalIndex categorical_index_dropna(const CategoricalIndex& record);
// Throws IndexEngineError InvalidArgument when the fill is neither missing nor a category.
CategoricalIndex categorical_index_fillna(const CategoricalIndex& record, const IndexLabel& value);

// One byte per value.
std::vector<std::uint8_t> categorical_index_isna(const CategoricalIndex& record);
std::vector<std::uint8_t> categorical_index_notna(const CategoricalIndex& record);

// Values, categories (in order) and the ordered flag; names and codes are not compared.
bool categorical_index_equals(const CategoricalIndex& a, const CategoricalIndex& b);
DuplicateMask categorical_index_duplicated(const CategoricalIndex& record, DuplicateKeep keep);
CategoricalIndex categorical_index_unique(const CategoricalIndex& record);
// Distinct values that are not missing.
std::uint64_t categorical_index_nunique(const CategoricalIndex& record);
// Per value, its category position, or -1 when it equals no category.
std::vector<std::int64_t> categorical_value_codes(const CategoricalIndex& record);

// The duplicate mask of any run of labels, by hashing.
DuplicateMask label_slice_duplicated(std::span<const IndexLabel> labels, DuplicateKeep keep);

}  // namespace qv::index
