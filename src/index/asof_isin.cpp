#include "index/asof_isin.h"

#include <absl/container/flat_hash_set.h>

#include <algorithm>

#include "index/index_errors.h"
#include "index/index_meta.h"

namespace qv::index {

namespace {

using types::label_cmp;
using types::label_is_missing;

// The typed values of an index known to be Int64 without reading labels other than
// through a range that does not rise: ranges, two-run and strided sources, and typed
// values already built (built now for the sources).
SharedI64 known_int64_values(const Index& index, bool rising_ranges_too) {
  const IndexLabels& labels = index.labels();
  const bool range = labels.source_as<UnitRangeSource>() || labels.source_as<AffineRangeSource>();
  if ((range && rising_ranges_too) || (!range && labels.is_int64_source())) return labels.int64_values();
  if (range) {
    const auto* a = labels.source_as<AffineRangeSource>();
    if (a && a->step <= 0) return labels.int64_values();
  }
  const std::optional<SharedI64> built = labels.int64_values_if_built();
  return built ? *built : nullptr;
}

std::optional<IndexLabel> range_asof(std::int64_t start, std::int64_t step, std::uint64_t len, std::int64_t v,
                                     bool& answered) {
  answered = true;
  if (len == 0) return std::nullopt;
  if (len == 1) return v < start ? std::nullopt : std::optional<IndexLabel>(IndexLabel::int64(start));
  if (step <= 0) {
    answered = false;
    return std::nullopt;
  }
  if (v < start) return std::nullopt;
  const __int128 k = std::min<__int128>(static_cast<__int128>(len) - 1, (static_cast<__int128>(v) - start) / step);
  if (k > INT64_MAX) QV_PANIC("validated Int64 affine range length");
  const __int128 label = static_cast<__int128>(start) + static_cast<__int128>(step) * k;
  if (label < INT64_MIN || label > INT64_MAX) QV_PANIC("validated Int64 affine range end");
  return IndexLabel::int64(static_cast<std::int64_t>(label));
}

bool non_decreasing(std::span<const std::int64_t> v) {
  for (std::size_t i = 1; i < v.size(); ++i)
    if (v[i] < v[i - 1]) return false;
  return true;
}

bool usable(std::optional<std::span<const std::uint8_t>> mask, std::uint64_t i) {
  return !mask || i >= mask->size() || (*mask)[i] != 0;
}

std::vector<std::int64_t> typed_asof_positions(std::span<const std::int64_t> a, std::span<const std::int64_t> w,
                                               std::optional<std::span<const std::uint8_t>> mask) {
  std::vector<std::int64_t> out(w.size(), -1);
  const std::uint64_t n = a.size();
  if (!mask && non_decreasing(a) && non_decreasing(w)) {
    std::uint64_t j = 0;
    for (std::size_t k = 0; k < w.size(); ++k) {
      while (j < n && a[j] <= w[k]) ++j;
      out[k] = static_cast<std::int64_t>(j) - 1;
    }
    return out;
  }
  if (!mask) {
    // Bisection as if ascending; written out because the values need not be sorted.
    for (std::size_t k = 0; k < w.size(); ++k) {
      std::uint64_t lo = 0;
      std::uint64_t hi = n;
      while (lo < hi) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        if (a[mid] <= w[k])
          lo = mid + 1;
        else
          hi = mid;
      }
      out[k] = static_cast<std::int64_t>(lo) - 1;
    }
    return out;
  }
  for (std::size_t k = 0; k < w.size(); ++k) {
    std::int64_t last = -1;
    for (std::uint64_t i = 0; i < n; ++i) {
      if (!usable(mask, i)) continue;
      if (a[i] > w[k]) break;
      last = static_cast<std::int64_t>(i);
    }
    out[k] = last;
  }
  return out;
}

}  // namespace

std::optional<IndexLabel> index_asof_label(const Index& index, const IndexLabel& key) {
  const IndexLabels& labels = index.labels();
  if (key.is(IndexLabelKind::Int64)) {
    const std::int64_t v = key.as_int64();
    bool answered = false;
    std::optional<IndexLabel> found;
    if (const auto* r = labels.source_as<UnitRangeSource>())
      found = range_asof(r->start, 1, r->len, v, answered);
    else if (const auto* a = labels.source_as<AffineRangeSource>())
      found = range_asof(a->start, a->step, a->len, v, answered);
    if (answered) return found;
    if (const SharedI64 typed = known_int64_values(index, false)) {
      const std::vector<std::int64_t>& a = *typed;
      if (a.empty() || v < a[0]) return std::nullopt;
      std::size_t i = 0;
      while (i + 1 < a.size() && a[i + 1] <= v) ++i;
      return IndexLabel::int64(a[i]);
    }
  }
  // Walk the labels, reading lazy sources one label at a time.
  const std::optional<std::span<const IndexLabel>> span = labels.values_if_available();
  const std::uint64_t n = index_len(index);
  std::optional<IndexLabel> last;
  for (std::uint64_t i = 0; i < n; ++i) {
    const IndexLabel* label = nullptr;
    IndexLabel owned;
    if (span) {
      label = &(*span)[i];
    } else {
      owned = labels.label_at(i);
      label = &owned;
    }
    if (label_is_missing(*label)) continue;
    if (label_cmp(*label, key) > 0) break;
    last = *label;
  }
  return last;
}

std::vector<std::int64_t> index_asof_positions(const Index& index, const Index& where,
                                               std::optional<std::span<const std::uint8_t>> mask) {
  const std::uint64_t m = index_len(where);
  check_index_output_size(m, sizeof(std::int64_t));
  const SharedI64 a = known_int64_values(index, true);
  const SharedI64 w = a ? known_int64_values(where, true) : nullptr;
  if (a && w) return typed_asof_positions(*a, *w, mask);

  const std::span<const IndexLabel> labels = index_values_slice(index);
  const std::span<const IndexLabel> targets = index_values_slice(where);
  std::vector<std::int64_t> out(m, -1);
  for (std::uint64_t k = 0; k < m; ++k) {
    std::int64_t last = -1;
    for (std::uint64_t i = 0; i < labels.size(); ++i) {
      if (!usable(mask, i) || label_is_missing(labels[i])) continue;
      if (label_cmp(labels[i], targets[k]) > 0) break;
      last = static_cast<std::int64_t>(i);
    }
    out[k] = last;
  }
  return out;
}

std::vector<std::uint8_t> index_isin_mask(const Index& index, std::span<const IndexLabel> values) {
  const std::uint64_t n = index_len(index);
  check_index_output_size(n, 1);
  std::vector<std::uint8_t> out(n, 0);
  if (const SharedI64 typed = index_int64_values(index)) {
    std::vector<std::int64_t> keys;
    keys.reserve(values.size());
    for (const IndexLabel& v : values)
      if (v.is(IndexLabelKind::Int64) || v.is(IndexLabelKind::Float64))
        if (const auto k = types::label_as_exact_i64(v)) keys.push_back(*k);
    if (keys.empty()) return out;
    const std::vector<std::int64_t>& labels = *typed;
    if (const auto dense = dense_key_range(keys)) {
      std::vector<std::uint64_t> bits((dense->span + 63) / 64, 0);
      const auto slot = [&](std::int64_t v) {
        return static_cast<std::uint64_t>(v) - static_cast<std::uint64_t>(dense->min);  // wraps for v < min
      };
      for (const std::int64_t k : keys) bits[slot(k) >> 6] |= std::uint64_t{1} << (slot(k) & 63);
      for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t s = slot(labels[i]);
        out[i] = (labels[i] >= dense->min && s < dense->span && (bits[s >> 6] >> (s & 63) & 1)) ? 1 : 0;
      }
      return out;
    }
    const absl::flat_hash_set<std::int64_t> set(keys.begin(), keys.end());
    for (std::uint64_t i = 0; i < n; ++i) out[i] = set.contains(labels[i]) ? 1 : 0;
    return out;
  }
  absl::flat_hash_set<const IndexLabel*, IndexLabelRefHash, IndexLabelRefEq> set;
  set.reserve(values.size());
  for (const IndexLabel& v : values) set.insert(&v);
  const std::span<const IndexLabel> labels = index_values_slice(index);
  for (std::uint64_t i = 0; i < n; ++i) out[i] = set.contains(&labels[i]) ? 1 : 0;
  return out;
}

}  // namespace qv::index
