#include "index/value_counts.h"

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <string_view>

#include "index/index_internal.h"
#include "index/index_meta.h"
#include "index/uniqueness.h"

namespace qv::index {

namespace {

void sort_groups(std::vector<LabelCount>& groups, bool ascending) {
  // Counts are plain integers, a strict weak order: std::stable_sort is safe here.
  if (ascending)
    std::stable_sort(groups.begin(), groups.end(), [](const LabelCount& a, const LabelCount& b) { return a.count < b.count; });
  else
    std::stable_sort(groups.begin(), groups.end(), [](const LabelCount& a, const LabelCount& b) { return a.count > b.count; });
}

LabelCounts count_texts(std::span<const IndexLabel> labels) {
  absl::flat_hash_map<std::string_view, std::uint64_t> counts;
  std::vector<std::string_view> first_seen;
  for (const IndexLabel& l : labels) {
    auto [it, fresh] = counts.try_emplace(l.as_utf8(), 0);
    if (fresh) first_seen.push_back(it->first);
    ++it->second;
  }
  LabelCounts out;
  out.total = labels.size();
  out.groups.reserve(first_seen.size());
  for (const std::string_view text : first_seen)
    out.groups.push_back(LabelCount{IndexLabel::utf8(std::string(text)), counts.find(text)->second});
  return out;
}

LabelCounts count_labels(std::span<const IndexLabel> labels, bool dropna) {
  absl::flat_hash_map<const IndexLabel*, std::uint64_t, IndexLabelRefHash, IndexLabelRefEq> counts;
  std::vector<const IndexLabel*> first_seen;
  LabelCounts out;
  for (const IndexLabel& l : labels) {
    if (dropna && types::label_is_missing(l)) continue;
    auto [it, fresh] = counts.try_emplace(&l, 0);
    if (fresh) first_seen.push_back(&l);
    ++it->second;
    ++out.total;
  }
  out.groups.reserve(first_seen.size());
  for (const IndexLabel* l : first_seen) out.groups.push_back(LabelCount{*l, counts.find(l)->second});
  return out;
}

}  // namespace

LabelCounts int64_value_counts(std::span<const std::int64_t> keys, bool sort, bool ascending) {
  LabelCounts out;
  out.total = keys.size();
  std::vector<std::int64_t> first_seen;
  if (const std::optional<DenseKeyRange> dense = dense_key_range(keys)) {
    std::vector<std::uint64_t> counts(dense->span, 0);
    const auto slot = [&](std::int64_t k) {
      return static_cast<std::uint64_t>(k) - static_cast<std::uint64_t>(dense->min);
    };
    for (const std::int64_t k : keys) {
      std::uint64_t& c = counts[slot(k)];
      if (c == 0) first_seen.push_back(k);
      ++c;
    }
    out.groups.reserve(first_seen.size());
    for (const std::int64_t k : first_seen) out.groups.push_back(LabelCount{IndexLabel::int64(k), counts[slot(k)]});
  } else {
    absl::flat_hash_map<std::int64_t, std::uint64_t> counts;
    counts.reserve(keys.size());
    for (const std::int64_t k : keys) {
      auto [it, fresh] = counts.try_emplace(k, 0);
      if (fresh) first_seen.push_back(k);
      ++it->second;
    }
    out.groups.reserve(first_seen.size());
    for (const std::int64_t k : first_seen) out.groups.push_back(LabelCount{IndexLabel::int64(k), counts.find(k)->second});
  }
  if (sort) sort_groups(out.groups, ascending);
  return out;
}

LabelCounts index_label_counts(const Index& index, bool sort, bool ascending, bool dropna) {
  if (const SharedI64 values = index_int64_values(index)) return int64_value_counts(*values, sort, ascending);
  for (const IndexLabelKind kind : {IndexLabelKind::Datetime64, IndexLabelKind::Timedelta64}) {
    const std::optional<std::vector<std::int64_t>> ns = index_nat_free_ns(index, kind);
    if (!ns) continue;
    LabelCounts out = int64_value_counts(*ns, sort, ascending);
    for (LabelCount& g : out.groups) {
      const std::int64_t v = g.label.as_int64();
      g.label = kind == IndexLabelKind::Datetime64 ? IndexLabel::datetime64(v) : IndexLabel::timedelta64(v);
    }
    return out;
  }
  const std::span<const IndexLabel> labels = index_values_slice(index);
  LabelCounts out = all_utf8(labels) ? count_texts(labels) : count_labels(labels, dropna);
  if (sort) sort_groups(out.groups, ascending);
  return out;
}

std::vector<std::pair<IndexLabel, types::Scalar>> index_value_counts(const Index& index, bool normalize, bool sort,
                                                                   bool ascending, bool dropna) {
  LabelCounts counts = index_label_counts(index, sort, ascending, dropna);
  std::vector<std::pair<IndexLabel, types::Scalar>> out;
  out.reserve(counts.groups.size());
  const auto total = static_cast<double>(counts.total);
  for (LabelCount& g : counts.groups) {
    types::Scalar value = normalize ? types::Scalar::float64(static_cast<double>(g.count) / total)
                                    : types::Scalar::int64(static_cast<std::int64_t>(g.count));
    out.emplace_back(std::move(g.label), std::move(value));
  }
  return out;
}

}  // namespace qv::index
