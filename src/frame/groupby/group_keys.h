// The engine grouping of a DataFrame by key columns and its groups in group order.
//
// Every grouped operation builds a FrameGrouping, then GroupKeys (or a dense coding of
// fast_grouping.h) from it; nothing is cached between operations. The general strategy
// of group_frame_by_keys defines the result; the fast strategies must agree with it.
#pragma once

#include <absl/container/flat_hash_map.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frame/model/data_frame.h"
#include "index/label_name.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::frame {

// Which frame is grouped, by which key columns, with which flags. Borrows the frame.
struct FrameGrouping {
  std::vector<std::string> keys;               // at least one, in the order given
  // One per key; absent for a key without a name (it shows no name, never its column's).
  std::vector<std::optional<index::LabelName>> key_names;
  const DataFrame* frame = nullptr;
  bool as_index = true;
  bool sort = true;
  bool dropna = true;

  const DataFrame& df() const { return *frame; }
};

// One ScalarKey per key column, in key order. Keys borrow texts and host objects from
// the grouped frame's columns (their materialised values); they live no longer than it.
using KeyTuple = std::vector<types::ScalarKey>;

struct KeyTupleHash {
  std::size_t operator()(const KeyTuple& t) const;
};
struct KeyTupleEq {
  bool operator()(const KeyTuple& a, const KeyTuple& b) const;
};

// The groups in group order. `rows[g]` holds group g's ascending row positions;
// `group_of` maps a key tuple to its group number (the row map of the key).
struct GroupKeys {
  std::vector<KeyTuple> keys;
  std::vector<std::vector<std::uint64_t>> rows;
  absl::flat_hash_map<KeyTuple, std::uint64_t, KeyTupleHash, KeyTupleEq> group_of;

  std::uint64_t group_count() const { return keys.size(); }
  // The rows of the group with this key; a key of no group is the panic
  // "no entry found for key".
  const std::vector<std::uint64_t>& rows_of(const KeyTuple& key) const;
  // Group g's first row (a broken invariant panics).
  std::uint64_t first_row(std::uint64_t g) const;
};

// Fails (CompatibilityRejected), in order: observed false "groupby(..., observed=false)
// requires dataframe categorical metadata"; no key "groupby: must specify at least one
// column"; an absent key "missing column: <key>".
FrameGrouping frame_grouping_new(const DataFrame& frame, std::vector<std::string> keys, bool as_index, bool sort,
                                 bool dropna, bool observed);
// frame_grouping_new with observed true.
FrameGrouping frame_groupby(const DataFrame& frame, std::vector<std::string> keys, bool as_index, bool sort,
                            bool dropna);

// The column of key k (the first column bearing its name).
const Column& grouping_key_column(const FrameGrouping& grouping, std::size_t k);

// The groups: fast strategies first (fast_key_strategies.h), else the general one.
GroupKeys group_frame_by_keys(const FrameGrouping& grouping);
// The general strategy alone: the definition every other strategy must match.
GroupKeys group_frame_by_keys_general(const FrameGrouping& grouping);
// Reorders the groups (keys, and rows when filled) by key, categorical keys by category
// position, stably; group_of is rebuilt to match.
void sort_group_keys(const FrameGrouping& grouping, GroupKeys& groups);
// Rebuilds group_of from keys after the key list was filled or reordered.
void rebuild_group_map(GroupKeys& groups);

// The label of the key at one row: the value itself for one key; with several keys a
// Utf8 text of the parts joined by "|" (Int64 digits, text itself, others in debug form).
types::IndexLabel group_key_value(const FrameGrouping& grouping, std::uint64_t row);
types::IndexLabel key_label_from_scalar(const types::Scalar& value);

}  // namespace qv::frame
