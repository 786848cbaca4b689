#include "index/index_edit.h"

#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "index/index_internal.h"
#include "index/index_build.h"
#include "index/index_errors.h"
#include "index/index_meta.h"
#include "index/index_slice.h"
#include "index/multi_index.h"
#include "types/error.h"

namespace qv::index {

namespace {

using i128 = __int128;


std::optional<std::int64_t> edit_run_value(std::int64_t start, std::int64_t step, std::uint64_t len,
                                           std::uint64_t pos) {
  if (pos >= len) return std::nullopt;
  const i128 v = static_cast<i128>(start) + static_cast<i128>(step) * pos;
  if (!fits_i64(v)) return std::nullopt;
  return static_cast<std::int64_t>(v);
}

// A range stays a range when the positions form an arithmetic progression inside it.
std::optional<Index> take_range(const IndexLabels& labels, std::span<const std::uint64_t> p) {
  std::int64_t s = 0;
  std::int64_t d = 1;
  std::uint64_t len = 0;
  if (const auto* unit = labels.source_as<UnitRangeSource>()) {
    s = unit->start;
    len = unit->len;
  } else if (const auto* affine = labels.source_as<AffineRangeSource>()) {
    s = affine->start;
    d = affine->step;
    len = affine->len;
  } else {
    return std::nullopt;
  }
  const std::uint64_t n = p.size();
  if (n == 0) return range_index_storage_index(s, d, 0);
  const std::optional<std::int64_t> first = edit_run_value(s, d, len, p[0]);
  if (!first) return std::nullopt;
  if (n == 1) return range_index_storage_index(*first, d, 1);
  if (p[1] == p[0] || p[n - 1] >= len || n > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  const i128 diff = static_cast<i128>(p[1]) - static_cast<i128>(p[0]);
  for (std::size_t i = 2; i < n; ++i)
    if (static_cast<i128>(p[i]) - static_cast<i128>(p[i - 1]) != diff) return std::nullopt;
  const i128 step = diff * d;
  if (!fits_i64(step)) return std::nullopt;
  return range_index_storage_index(*first, static_cast<std::int64_t>(step), static_cast<std::int64_t>(n));
}

template <class ValueAt>
std::optional<std::vector<std::int64_t>> gather_values(std::span<const std::uint64_t> p, ValueAt value_at) {
  check_index_output_size(p.size(), sizeof(std::int64_t));
  std::vector<std::int64_t> out;
  out.reserve(p.size());
  for (const std::uint64_t pos : p) {
    const std::optional<std::int64_t> v = value_at(pos);
    if (!v) return std::nullopt;
    out.push_back(*v);
  }
  return out;
}

// The Int64 values at the positions when the source gives them without building labels;
// none when a position or an intermediate leaves the source.
std::optional<std::vector<std::int64_t>> take_int64(const IndexLabels& labels, std::span<const std::uint64_t> p) {
  if (const auto* unit = labels.source_as<UnitRangeSource>())
    return gather_values(p, [&](std::uint64_t pos) { return edit_run_value(unit->start, 1, unit->len, pos); });
  if (const auto* affine = labels.source_as<AffineRangeSource>())
    return gather_values(p, [&](std::uint64_t pos) { return edit_run_value(affine->start, affine->step, affine->len, pos); });
  if (const auto* two = labels.source_as<TwoRunSource>()) {
    std::uint64_t total = 0;
    if (__builtin_add_overflow(two->first.len, two->second.len, &total)) QV_PANIC("validated two-run Int64 index length");
    return gather_values(p, [&](std::uint64_t pos) -> std::optional<std::int64_t> {
      if (pos < two->first.len) return edit_run_value(two->first.start, two->first.step, two->first.len, pos);
      return edit_run_value(two->second.start, two->second.step, two->second.len, pos - two->first.len);
    });
  }
  if (const auto* strided = labels.source_as<StridedViewSource>())
    return gather_values(p, [&](std::uint64_t pos) -> std::optional<std::int64_t> {
      std::uint64_t skip = 0;
      std::uint64_t at = 0;
      if (pos >= strided->count || __builtin_mul_overflow(pos, strided->stride, &skip) ||
          __builtin_add_overflow(strided->offset, skip, &at) || at >= strided->values->size())
        return std::nullopt;
      return (*strided->values)[at];
    });
  if (const std::optional<SharedI64> typed = labels.int64_values_if_built(); typed && *typed) {
    const std::vector<std::int64_t>& v = **typed;
    return gather_values(p, [&](std::uint64_t pos) -> std::optional<std::int64_t> {
      if (pos >= v.size()) return std::nullopt;
      return v[pos];
    });
  }
  return std::nullopt;
}

bool consecutive(std::span<const std::uint64_t> p) {
  for (std::size_t i = 1; i < p.size(); ++i)
    if (p[i - 1] == UINT64_MAX || p[i] != p[i - 1] + 1) return false;
  return true;
}

// Copies of the labels to keep, for sources that are not Int64.
LabelVec kept_labels(std::span<const IndexLabel> source, std::span<const IndexLabel> drop) {
  LabelVec out;
  if (drop.size() > 7) {
    absl::flat_hash_set<const IndexLabel*, IndexLabelRefHash, IndexLabelRefEq> set;
    set.reserve(drop.size());
    for (const IndexLabel& l : drop) set.insert(&l);
    for (const IndexLabel& l : source)
      if (!set.contains(&l)) out.push_back(l);
    return out;
  }
  for (const IndexLabel& l : source) {
    const bool dropped =
        std::any_of(drop.begin(), drop.end(), [&](const IndexLabel& d) { return types::label_eq(l, d); });
    if (!dropped) out.push_back(l);
  }
  return out;
}

}  // namespace

Index index_take(const Index& index, std::span<const std::uint64_t> positions) {
  const IndexLabels& labels = index.labels();
  Index out = [&]() -> Index {
    if (std::optional<Index> range = take_range(labels, positions))
      return index_inherit_metadata(index, *std::move(range));
    if (std::optional<std::vector<std::int64_t>> values = take_int64(labels, positions))
      return index_inherit_metadata(index, index_from_int64_vec(*std::move(values)));
    // Checked before the labels are built: a bad position must not cost a materialisation.
    const std::uint64_t len = labels.len();
    for (const std::uint64_t pos : positions)
      if (pos >= len) QV_PANIC(fmt::format("index take position {} out of bounds for length {}", pos, len));
    check_index_output_size(positions.size(), sizeof(IndexLabel));
    const std::span<const IndexLabel> all = labels.values();
    LabelVec taken;
    taken.reserve(positions.size());
    for (const std::uint64_t pos : positions) taken.push_back(all[pos]);
    return index_from_labels_like(index, std::move(taken));
  }();
  if (positions.size() == 1 || (positions.size() >= 2 && consecutive(positions))) out.set_freq(index.freq());
  if (const std::shared_ptr<const MultiIndex>& mi = index.row_multiindex()) {
    std::optional<MultiIndex> rows;
    try {
      rows = multiindex_take(*mi, positions);
    } catch (const IndexEngineError&) {
      // The record lacks those rows: the result carries none.
    }
    if (rows) out = index_replace_row_multiindex(std::move(out), *std::move(rows));
  }
  return out;
}

Index index_repeat(const Index& index, std::uint64_t count) {
  if (count == 1) return index_clone(index);
  std::uint64_t total = 0;
  // A count no memory can hold is the caller's MemoryError, not a broken invariant.
  if (__builtin_mul_overflow(index_len(index), count, &total))
    throw qv::Error(ErrorCategory::MemoryError, "index repeat output length overflow");
  check_index_output_size(total, sizeof(std::int64_t));
  if (const SharedI64 values = index_int64_values(index)) {
    std::vector<std::int64_t> out;
    out.reserve(total);
    for (const std::int64_t v : *values) out.insert(out.end(), count, v);
    return index_inherit_metadata(index, index_from_int64_vec(std::move(out)));
  }
  check_index_output_size(total, sizeof(IndexLabel));
  LabelVec out;
  out.reserve(total);
  for (const IndexLabel& l : index_values_slice(index)) out.insert(out.end(), count, l);
  return index_from_labels_like(index, std::move(out));
}

Index index_append(const Index& self, const Index& other) {
  std::uint64_t total = 0;
  // Two lazy ranges can pass 2^64 labels together: no memory holds that.
  if (__builtin_add_overflow(index_len(self), index_len(other), &total))
    check_index_output_size(UINT64_MAX, sizeof(std::int64_t));
  if (const SharedI64 a = index_int64_values(self))
    if (const SharedI64 b = index_int64_values(other)) {
      check_index_output_size(total, sizeof(std::int64_t));
      std::vector<std::int64_t> values;
      values.reserve(total);
      values.insert(values.end(), a->begin(), a->end());
      values.insert(values.end(), b->begin(), b->end());
      return index_inherit_metadata(self, index_from_int64_vec(std::move(values)));
    }
  check_index_output_size(total, sizeof(IndexLabel));
  const std::span<const IndexLabel> left = index_values_slice(self);
  const std::span<const IndexLabel> right = index_values_slice(other);
  LabelVec labels;
  labels.reserve(total);
  labels.insert(labels.end(), left.begin(), left.end());
  labels.insert(labels.end(), right.begin(), right.end());
  Index out = index_from_labels_like(self, std::move(labels));
  if (self.tz() != other.tz()) out.set_tz(std::nullopt);
  return out;
}

Index index_drop(const Index& index, std::span<const IndexLabel> labels) {
  if (const SharedI64 values = index_int64_values(index)) {
    // Only Int64 labels are considered: a Float64 2.0 does not remove the Int64 2.
    std::vector<std::int64_t> drop;
    for (const IndexLabel& l : labels)
      if (l.is(IndexLabelKind::Int64)) drop.push_back(l.as_int64());
    const std::vector<std::int64_t>& v = *values;
    std::vector<std::int64_t> kept;
    if (drop.empty()) {
      kept = v;
    } else if (std::is_sorted(v.begin(), v.end())) {
      std::sort(drop.begin(), drop.end());
      drop.erase(std::unique(drop.begin(), drop.end()), drop.end());
      std::size_t j = 0;
      for (const std::int64_t x : v) {
        while (j < drop.size() && drop[j] < x) ++j;
        if (j == drop.size() || drop[j] != x) kept.push_back(x);
      }
    } else {
      const absl::flat_hash_set<std::int64_t> set(drop.begin(), drop.end());
      for (const std::int64_t x : v)
        if (!set.contains(x)) kept.push_back(x);
    }
    return index_inherit_metadata(index, index_from_int64_vec(std::move(kept)));
  }
  return index_from_labels_like(index, kept_labels(index_values_slice(index), labels));
}

Index index_from_strings(std::vector<std::string> texts) {
  LabelVec labels;
  labels.reserve(texts.size());
  for (std::string& t : texts) labels.push_back(IndexLabel::utf8(std::move(t)));
  return index_new(std::move(labels));
}

std::vector<std::uint64_t> index_positions_of_label(const Index& index, const IndexLabel& label) {
  std::vector<std::uint64_t> out;
  const IndexLabels& labels = index.labels();
  const std::optional<SharedI64> built = labels.int64_values_if_built();
  if (labels.is_int64_source() || (built && *built)) {
    // Int64 labels equal exactly the labels that name the same integer.
    const std::optional<std::int64_t> key = types::label_as_exact_i64(label);
    if (!key) return out;
    const SharedI64 values = labels.int64_values();
    for (std::uint64_t i = 0; i < values->size(); ++i)
      if ((*values)[i] == *key) out.push_back(i);
    return out;
  }
  const std::span<const IndexLabel> v = labels.values();
  for (std::uint64_t i = 0; i < v.size(); ++i)
    if (types::label_eq(v[i], label)) out.push_back(i);
  return out;
}

}  // namespace qv::index
