// Matching values or labels against a set of labels, for reindex, drop, rename,
// searchsorted, map, filter and groupby of Series.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nanobind/nanobind.h>

#include "frame/model/series.h"
#include "index/label_name.h"
#include "python/convert/value_builders.h"  // series_from_label_vectors
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

using LabelSet = std::unordered_set<types::IndexLabel, types::IndexLabelHash, types::IndexLabelEq>;
using LabelMap = std::unordered_map<types::IndexLabel, types::IndexLabel, types::IndexLabelHash, types::IndexLabelEq>;
// (labels not found, labels found), each in input order with repeats kept.
using LabelPartition = std::pair<std::vector<types::IndexLabel>, std::vector<types::IndexLabel>>;

// Per row: a row without an old position takes `fill` when its reindexed value is missing;
// a row with one takes the old value there unless `keep`. A position past the old values
// is a broken invariant (panic).
std::vector<types::Scalar> reindex_fill_values(std::span<const types::Scalar> reindexed,
                                               std::span<const std::optional<std::uint64_t>> indexer,
                                               std::span<const types::Scalar> old, const types::Scalar& fill,
                                               bool keep);

LabelPartition partition_labels_by_set(std::span<const types::IndexLabel> labels, const LabelSet& set);
LabelPartition partition_labels_by_list(std::span<const types::IndexLabel> labels,
                                        std::span<const types::IndexLabel> list);

// A later pair with an equal label replaces the earlier value.
LabelMap label_map_from_pairs(std::span<const std::pair<types::IndexLabel, types::IndexLabel>> pairs);

// The insertion position of every item of the iterable ("left" when no side is given);
// the first conversion, iteration or engine error is raised.
std::vector<std::uint64_t> searchsorted_positions(const frame::Series& series, nb::handle values,
                                                  std::optional<std::string_view> side);

// The table entry at v - min_key when that offset (wrapping, unsigned) is below `span`;
// none otherwise. A span past the table is a broken invariant (panic).
std::vector<std::optional<std::uint64_t>> dense_int_lookup(std::span<const std::int64_t> values, std::int64_t min_key,
                                                           std::uint64_t span,
                                                           std::span<const std::optional<std::uint64_t>> table);

// Value k is bytes [offsets[k], offsets[k + 1]) of the buffer, looked up by exact bytes:
// (found, entry). Offsets that decrease or pass the buffer are a broken invariant (panic).
std::vector<std::pair<bool, std::optional<std::uint64_t>>> text_key_lookup(
    std::string_view buffer, std::span<const std::uint64_t> offsets,
    const std::unordered_map<std::string, std::uint64_t>& map);

}  // namespace qv::py
