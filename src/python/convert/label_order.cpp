// Orderings of positions by labels and label-derived keys, and the factorize key table.
//
// The label orders are not strict weak orders (object cells, NaN interval bounds, value
// orders that leave labels out), so positions are only ever sorted with the project's stable
// merge sort, which stays in bounds and returns a permutation whatever the order says.
#include <limits>

#include "columnar/sort/position_sort.h"
#include "python/convert/to_label.h"
#include "types/error.h"

namespace qv::py {

using types::IndexLabel;

namespace {

constexpr std::uint64_t kUnranked = std::numeric_limits<std::uint64_t>::max();

template <class T>
const T& at(std::span<const T> s, std::uint64_t i) {
  QV_CHECK(i < s.size(), "ordered position in bounds");
  return s[i];
}

void check_positions(std::span<const std::uint64_t> positions, std::uint64_t len) {
  for (std::uint64_t p : positions) QV_CHECK(p < len, "ordered position in bounds");
}

}  // namespace

bool OrderPositionsByKey::operator()(std::uint64_t i, std::uint64_t j) const {
  return at(keys, i) < at(keys, j);
}

bool OrderPositionsByLabel::operator()(std::uint64_t i, std::uint64_t j) const {
  return types::label_cmp_forward(at(labels, i), at(labels, j)) < 0;
}

bool OrderRowsByLevels::operator()(std::uint64_t i, std::uint64_t j) const {
  for (const LevelSortKey& key : keys) {
    QV_CHECK(key.level < levels.size(), "sort level in bounds");
    const auto& level = levels[key.level];
    const IndexLabel& a = at(std::span<const IndexLabel>(level), i);
    const IndexLabel& b = at(std::span<const IndexLabel>(level), j);
    const bool am = types::label_is_missing(a);
    const bool bm = types::label_is_missing(b);
    if (am && bm) continue;
    if (am) return na_first;
    if (bm) return !na_first;
    const int c = key.ascending ? types::label_cmp(a, b) : types::label_cmp(b, a);
    if (c != 0) return c < 0;
  }
  return false;
}

namespace {

// The first position in the value order whose label equals `label`; kUnranked when absent.
std::uint64_t value_order_rank(const IndexLabel& label, const std::vector<types::Scalar>& order) {
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (types::label_eq(py::scalar_to_index_label(order[k]), label)) return k;
  }
  return kUnranked;
}

bool by_rank_or_label(std::uint64_t ra, std::uint64_t rb, const IndexLabel& a, const IndexLabel& b) {
  if (ra != kUnranked && rb != kUnranked) return ra < rb;
  return types::label_cmp(a, b) < 0;
}

}  // namespace

bool OrderLabelsByValueOrder::operator()(std::uint64_t i, std::uint64_t j) const {
  const IndexLabel& a = at(labels, i);
  const IndexLabel& b = at(labels, j);
  if (value_order == nullptr) return types::label_cmp(a, b) < 0;
  return by_rank_or_label(value_order_rank(a, *value_order), value_order_rank(b, *value_order), a, b);
}

namespace {

std::uint64_t name_table_key(const IndexLabel& label, const NameTable& table) {
  if (table.empty()) return kUnranked;
  std::string text;
  types::label_display(label, text);
  auto it = table.find(text);
  return it == table.end() ? kUnranked : it->second;
}

}  // namespace

bool OrderPositionsByNameTable::operator()(std::uint64_t i, std::uint64_t j) const {
  QV_CHECK(table != nullptr, "name table present");
  return name_table_key(at(labels, i), *table) < name_table_key(at(labels, j), *table);
}

void sort_positions_by_key(std::span<std::uint64_t> positions, std::span<const std::uint64_t> keys) {
  check_positions(positions, keys.size());
  const OrderPositionsByKey order{keys};
  columnar::stable_sort_positions(positions, order);
}

void sort_positions_by_label(std::span<std::uint64_t> positions, std::span<const IndexLabel> labels) {
  check_positions(positions, labels.size());
  const OrderPositionsByLabel order{labels};
  columnar::stable_sort_positions(positions, order);
}

void sort_rows_by_levels(std::span<std::uint64_t> positions, const OrderRowsByLevels& order) {
  for (const LevelSortKey& key : order.keys) {
    QV_CHECK(key.level < order.levels.size(), "sort level in bounds");
    check_positions(positions, order.levels[key.level].size());
  }
  columnar::stable_sort_positions(positions, order);
}

void sort_labels_by_value_order(std::span<std::uint64_t> positions, std::span<const IndexLabel> labels,
                                const std::vector<types::Scalar>* value_order) {
  check_positions(positions, labels.size());
  if (value_order == nullptr) {
    sort_positions_by_label(positions, labels);
    return;
  }
  // One search per label instead of two per comparison.
  std::vector<std::uint64_t> ranks(labels.size(), kUnranked);
  for (std::uint64_t p : positions) ranks[p] = value_order_rank(labels[p], *value_order);
  auto order = [&](std::uint64_t i, std::uint64_t j) {
    return by_rank_or_label(ranks[i], ranks[j], labels[i], labels[j]);
  };
  columnar::stable_sort_positions(positions, order);
}

void sort_positions_by_name_table(std::span<std::uint64_t> positions, std::span<const IndexLabel> labels,
                                  const NameTable& table) {
  check_positions(positions, labels.size());
  std::vector<std::uint64_t> keys(labels.size(), kUnranked);
  for (std::uint64_t p : positions) keys[p] = name_table_key(labels[p], table);
  sort_positions_by_key(positions, keys);
}

bool FactorizeKeyEq::operator()(const FactorizeKey& a, const FactorizeKey& b) const {
  if (a.value.index() != b.value.index()) return false;
  switch (a.value.index()) {
    case 0: return types::label_eq(std::get<0>(a.value), std::get<0>(b.value));
    case 1: return std::get<1>(a.value).bits == std::get<1>(b.value).bits;
    case 2: return std::get<2>(a.value) == std::get<2>(b.value);
    case 3: return std::get<3>(a.value) == std::get<3>(b.value);
  }
  return false;
}

std::pair<FactorizeTable::iterator, bool> factorize_key_lookup(FactorizeTable& table, FactorizeKey key) {
  return table.try_emplace(std::move(key), 0);
}

}  // namespace qv::py
