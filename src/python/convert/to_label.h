// Python values to index labels and label names, and the position orderings built on labels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <nanobind/nanobind.h>

#include "frame/model/data_frame.h"
#include "index/label_name.h"
#include "types/index_label.h"
#include "types/scalar.h"

namespace qv::py {

namespace nb = nanobind;

// ---- conversions ----

// One Python value as a label; values that fit no kind are kept as Object labels.
// TypeError "Cannot convert {} to IndexLabel" when an item() unwrapping fails.
types::IndexLabel py_to_index_label(nb::handle obj);
// The label of the same kind as the scalar; missing scalars give Null labels. Never fails.
// Call it qualified (py::): argument lookup also finds the engine's version, which refuses
// missing values.
types::IndexLabel scalar_to_index_label(const types::Scalar& value);
// The name of an index, level, Series or column; falls back to str() of the object.
index::LabelName py_to_label_name(nb::handle obj);
// One optional name per item of an iterable (None gives an absent name).
std::vector<std::optional<index::LabelName>> py_names_to_label_names(nb::handle iterable);
// Each name passed through a Python callable (absent names as None; None results absent).
std::vector<std::optional<index::LabelName>> map_label_names(
    std::span<const std::optional<index::LabelName>> names, nb::handle mapper);

// One key per level of a tuple key of loc on a MultiIndex.
struct LabelRange {
  std::optional<types::IndexLabel> start;
  std::optional<types::IndexLabel> stop;
};
using LevelKey = std::variant<types::IndexLabel, std::vector<types::IndexLabel>, LabelRange>;
std::vector<LevelKey> tuple_key_to_level_keys(nb::handle tuple);

// Debug text of a label: Int64(5), Utf8("a"), Float64(OrderedF64(1.5)), Null(NaN).
void index_label_debug(const types::IndexLabel& label, std::string& out);
std::string index_label_debug(const types::IndexLabel& label);

// ---- column keys and name lists ----

// A column-name argument as name texts: none or None give no names, a str one name, a
// non-iterable its str(), an iterable the text of each item.
std::vector<std::string> extract_column_names(std::optional<nb::handle> arg);
// The same for an argument that may be missing (an invalid handle).
std::vector<std::string> extract_given_column_names(nb::handle arg);
// A dict keyed by column labels re-keyed by the matching columns' name texts (str keys and
// keys matching no column stay as they are); values are the same objects.
nb::dict normalize_column_dict_keys(const frame::DataFrame& frame, nb::handle dict);
// The name an Index, DatetimeIndex, TimedeltaIndex, CategoricalIndex or Series carries.
// Never raises: mismatches and refused borrows give none.
std::optional<index::LabelName> name_of_index_or_series(nb::handle obj);
std::vector<std::optional<index::LabelName>> label_names_to_vec(
    std::span<const std::optional<index::LabelName>> names);
// The position of the column a tuple key names in the frame's MultiIndex columns. Never raises.
std::optional<std::uint64_t> column_tuple_key(const frame::DataFrame& frame, nb::handle key);
// The name text of the column a key designates (str keys by text, others as labels, a whole
// Float64 also as Int64 and back). Never raises.
std::optional<std::string> py_to_label(const frame::DataFrame& frame, nb::handle key);

// ---- orderings of positions ----
// Each is a "goes before" test over two positions for columnar::stable_sort_positions (the
// project's stable merge sort): the label orders are not strict weak orders, so they are
// never handed to std::sort. The sort_* helpers sort `positions` in place with them.

struct OrderPositionsByKey {
  std::span<const std::uint64_t> keys;
  bool operator()(std::uint64_t i, std::uint64_t j) const;
};
struct OrderPositionsByLabel {
  std::span<const types::IndexLabel> labels;
  bool operator()(std::uint64_t i, std::uint64_t j) const;
};
struct LevelSortKey {
  std::uint64_t level = 0;
  bool ascending = true;
};
struct OrderRowsByLevels {
  std::span<const LevelSortKey> keys;
  std::span<const std::vector<types::IndexLabel>> levels;
  bool na_first = false;  // na_position "first"
  bool operator()(std::uint64_t i, std::uint64_t j) const;
};
struct OrderLabelsByValueOrder {
  std::span<const types::IndexLabel> labels;
  const std::vector<types::Scalar>* value_order = nullptr;  // none: label order only
  bool operator()(std::uint64_t i, std::uint64_t j) const;
};
using NameTable = absl::flat_hash_map<std::string, std::uint64_t>;
struct OrderPositionsByNameTable {
  std::span<const types::IndexLabel> labels;
  const NameTable* table = nullptr;
  bool operator()(std::uint64_t i, std::uint64_t j) const;
};

// Stable sorts of positions (ties keep input order). The key-based ones sort precomputed
// keys, which is cheaper than re-deriving a key per comparison and gives the same order.
void sort_positions_by_key(std::span<std::uint64_t> positions, std::span<const std::uint64_t> keys);
void sort_positions_by_label(std::span<std::uint64_t> positions,
                             std::span<const types::IndexLabel> labels);
void sort_rows_by_levels(std::span<std::uint64_t> positions, const OrderRowsByLevels& order);
void sort_labels_by_value_order(std::span<std::uint64_t> positions,
                                std::span<const types::IndexLabel> labels,
                                const std::vector<types::Scalar>* value_order);
void sort_positions_by_name_table(std::span<std::uint64_t> positions,
                                  std::span<const types::IndexLabel> labels,
                                  const NameTable& table);

// ---- factorize table ----
struct FloatBits {
  std::uint64_t bits;
};
struct FactorizeKey {
  std::variant<types::IndexLabel, FloatBits, std::int64_t, std::string> value;
  std::uint64_t hash = 0;  // computed by the caller
};
struct FactorizeKeyHash {
  std::size_t operator()(const FactorizeKey& k) const { return static_cast<std::size_t>(k.hash); }
};
// Same kind and equal: labels by label_eq, texts by bytes, float bits and integers by word.
struct FactorizeKeyEq {
  bool operator()(const FactorizeKey& a, const FactorizeKey& b) const;
};
using FactorizeTable = absl::flat_hash_map<FactorizeKey, std::uint64_t, FactorizeKeyHash, FactorizeKeyEq>;
// The entry of an equal key, or a new entry (value 0) for it; `inserted` tells which.
std::pair<FactorizeTable::iterator, bool> factorize_key_lookup(FactorizeTable& table, FactorizeKey key);

}  // namespace qv::py
