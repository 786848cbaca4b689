// Sorted union of two indexes without repeated labels. This alignment runs on every
// operation between unequal operands, so it picks the cheapest strategy the input
// allows; every strategy gives the same labels, positions and name.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string_view>

#include "columnar/sort/position_sort.h"
#include "columnar/sort/sort_perm.h"
#include "columnar/sort/text_sort.h"
#include "frame/binary/alignment.h"
#include "index/index_build.h"
#include "index/index_errors.h"
#include "index/index_meta.h"

namespace qv::frame {

namespace {
namespace outer_union_local {

using index::IndexLabelKind;
using index::kAbsentPosition;
using index::PositionVec;
using types::IndexLabel;

// Dense tables address at most this many slots per side, and at most 16 per label.
constexpr std::uint64_t kDenseMaxSpan = 16'777'215;
constexpr std::uint64_t kDenseSlotsPerLabel = 16;
// Row numbers of the sort buffers and dense tables are 32-bit.
constexpr std::uint64_t kRowLimit = std::uint64_t{1} << 32;
constexpr std::uint32_t kEmptySlot = 0xFFFF'FFFFu;

// ---- the joined index ----

Index finish(Index joined, const Index& left, const Index& right) {
  joined.has_duplicates_cell().set(false);
  joined.set_name(alignment_result_name(left, right));
  joined.set_tz(index::combined_tz(left, right));
  return joined;
}

// Ascending distinct values: the facts are known, so nothing rescans them later.
Index sorted_values_index(std::vector<std::int64_t> values, IndexLabelKind kind) {
  if (kind == IndexLabelKind::Datetime64) {
    Index out = index::index_from_datetime_ns(std::move(values));
    out.sorted_kind_cell().set(index::SortedKind::Datetime64);
    return out;
  }
  Index out = index::index_from_int64_vec(std::move(values));
  out.sorted_kind_cell().set(index::SortedKind::Int64);
  return out;
}

// ---- merging two ascending sequences ----

struct JoinedValues {
  std::vector<std::int64_t> values;
  PositionVec left;
  PositionVec right;
};

// Rows in order: value k at row k, read from typed values or, for a range, computed
// (a range's values are never built just to be merged).
struct InOrder {
  std::span<const std::int64_t> v;
  std::optional<index::AffineRun> run;
  std::uint64_t size() const { return run ? run->len : v.size(); }
  std::int64_t value(std::uint64_t k) const {
    if (run)
      return static_cast<std::int64_t>(static_cast<std::uint64_t>(run->start) +
                                       k * static_cast<std::uint64_t>(run->step));
    return v[k];
  }
  std::int64_t row(std::uint64_t k) const { return static_cast<std::int64_t>(k); }
};

// The Int64 range a storage holds, when it is one.
std::optional<index::AffineRun> int64_run_of(const Index& index) {
  if (const auto* u = index.labels().source_as<index::UnitRangeSource>()) return index::AffineRun{u->start, 1, u->len};
  if (const auto* a = index.labels().source_as<index::AffineRangeSource>())
    return index::AffineRun{a->start, a->step, a->len};
  return std::nullopt;
}

// n + m, saturating: lazy ranges can be longer than memory could ever hold.
std::uint64_t combined_len(std::uint64_t n, std::uint64_t m) {
  std::uint64_t total = 0;
  return __builtin_add_overflow(n, m, &total) ? UINT64_MAX : total;
}

// Sorted keys ((value - base) << row_bits) | row, with 0 < row_bits < 64.
struct PackedKeys {
  std::span<const std::uint64_t> keys;
  std::int64_t base;
  unsigned row_bits;
  std::uint64_t size() const { return keys.size(); }
  std::int64_t value(std::uint64_t k) const {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(base) + (keys[k] >> row_bits));
  }
  std::int64_t row(std::uint64_t k) const {
    return static_cast<std::int64_t>(keys[k] & ((std::uint64_t{1} << row_bits) - 1));
  }
};

// Rows listed in value order.
struct Permuted {
  std::span<const std::int64_t> v;
  std::span<const std::uint64_t> order;
  std::uint64_t size() const { return order.size(); }
  std::int64_t value(std::uint64_t k) const { return v[order[k]]; }
  std::int64_t row(std::uint64_t k) const { return static_cast<std::int64_t>(order[k]); }
};

// Buffers for up to `capacity` joined labels, trimmed once the merge knows the count.
void size_for(JoinedValues& out, std::uint64_t capacity) {
  out.values.resize(capacity);
  out.left.resize(capacity);
  out.right.resize(capacity);
}

// Merges two ascending sequences into buffers sized for both, then trims them.
template <class L, class R>
void merge_into(const L& l, const R& r, JoinedValues& out) {
  const std::uint64_t n = l.size();
  const std::uint64_t m = r.size();
  if (out.values.size() < n + m || out.left.size() < n + m || out.right.size() < n + m)
    QV_PANIC("merge buffers sized for both sides");
  std::int64_t* const v = out.values.data();
  std::int64_t* const lp = out.left.data();
  std::int64_t* const rp = out.right.data();
  std::uint64_t i = 0;
  std::uint64_t j = 0;
  std::uint64_t k = 0;
  // Branch-free: on shuffled input which side comes next is a coin toss.
  while (i < n && j < m) {
    const std::int64_t a = l.value(i);
    const std::int64_t b = r.value(j);
    const bool take_left = a <= b;
    const bool take_right = b <= a;
    v[k] = take_left ? a : b;
    lp[k] = take_left ? l.row(i) : kAbsentPosition;
    rp[k] = take_right ? r.row(j) : kAbsentPosition;
    i += take_left;
    j += take_right;
    ++k;
  }
  for (; i < n; ++i, ++k) {
    v[k] = l.value(i);
    lp[k] = l.row(i);
    rp[k] = kAbsentPosition;
  }
  for (; j < m; ++j, ++k) {
    v[k] = r.value(j);
    lp[k] = kAbsentPosition;
    rp[k] = r.row(j);
  }
  out.values.resize(k);
  out.left.resize(k);
  out.right.resize(k);
}

template <class L, class R>
JoinedValues merge_values(const L& l, const R& r) {
  JoinedValues out;
  size_for(out, l.size() + r.size());
  merge_into(l, r, out);
  return out;
}

IndexAlignment values_alignment(JoinedValues joined, IndexLabelKind kind, const Index& left, const Index& right) {
  return IndexAlignment{finish(sorted_values_index(std::move(joined.values), kind), left, right),
                        std::move(joined.left), std::move(joined.right)};
}

std::pair<std::int64_t, std::int64_t> min_max(std::span<const std::int64_t> a, std::span<const std::int64_t> b) {
  std::int64_t lo = INT64_MAX;
  std::int64_t hi = INT64_MIN;
  for (const std::int64_t v : a) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  for (const std::int64_t v : b) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  return {lo, hi};
}

// Both sides' integer values when they are of one kind.
std::optional<std::pair<I64LabelValues, I64LabelValues>> integer_pair(const Index& left, const Index& right) {
  std::optional<I64LabelValues> l = index_i64_label_values(left);
  if (!l) return std::nullopt;
  std::optional<I64LabelValues> r = index_i64_label_values(right);
  if (!r || r->kind != l->kind) return std::nullopt;
  return std::pair{*std::move(l), *std::move(r)};
}

// ---- 1: two unit ranges that overlap or touch ----

struct UnitRanges {
  __int128 left_start, left_end, right_start, right_end;  // ends exclusive
};

std::optional<UnitRanges> prepare_unit_ranges(const Index& left, const Index& right) {
  const auto* l = left.labels().source_as<index::UnitRangeSource>();
  const auto* r = right.labels().source_as<index::UnitRangeSource>();
  if (l == nullptr || r == nullptr || l->len == 0 || r->len == 0) return std::nullopt;
  if (!index::index_is_strictly_increasing(left) || !index::index_is_strictly_increasing(right)) return std::nullopt;
  const UnitRanges u{l->start, static_cast<__int128>(l->start) + l->len, r->start,
                     static_cast<__int128>(r->start) + r->len};
  if (std::min(u.left_end, u.right_end) < std::max(u.left_start, u.right_start)) return std::nullopt;
  // A joined run too long to describe is left to the general strategies (whose output
  // size check refuses it).
  if (std::max(u.left_end, u.right_end) - std::min(u.left_start, u.right_start) > INT64_MAX) return std::nullopt;
  return u;
}

// Positions of one side over the joined run: absent, then 0..len-1, then absent.
PositionVec run_positions(__int128 joined_start, std::uint64_t total, __int128 start, __int128 end) {
  PositionVec out(total, kAbsentPosition);
  const auto offset = static_cast<std::uint64_t>(start - joined_start);
  const auto len = static_cast<std::uint64_t>(end - start);
  std::int64_t* p = out.data() + offset;
  for (std::uint64_t k = 0; k < len; ++k) p[k] = static_cast<std::int64_t>(k);
  return out;
}

IndexAlignment build_unit_ranges(const UnitRanges& u, const Index& left, const Index& right) {
  const __int128 start = std::min(u.left_start, u.right_start);
  const auto total = static_cast<std::uint64_t>(std::max(u.left_end, u.right_end) - start);
  index::check_index_output_size(total, 2 * sizeof(std::int64_t));
  Index joined = index::index_from_unit_range(static_cast<std::int64_t>(start), static_cast<std::int64_t>(total));
  return IndexAlignment{finish(std::move(joined), left, right),
                        run_positions(start, total, u.left_start, u.left_end),
                        run_positions(start, total, u.right_start, u.right_end)};
}

// ---- 2: two strictly increasing indexes ----

IndexAlignment merge_labels(std::span<const IndexLabel> l, std::span<const IndexLabel> r, const Index& left,
                            const Index& right) {
  const std::uint64_t n = l.size();
  const std::uint64_t m = r.size();
  index::LabelVec labels;
  PositionVec lp;
  PositionVec rp;
  labels.reserve(n + m);
  lp.reserve(n + m);
  rp.reserve(n + m);
  std::uint64_t i = 0;
  std::uint64_t j = 0;
  while (i < n || j < m) {
    const int c = i == n ? 1 : j == m ? -1 : types::label_cmp(l[i], r[j]);
    if (c < 0) {
      labels.push_back(l[i]);
      lp.push_back(static_cast<std::int64_t>(i++));
      rp.push_back(kAbsentPosition);
    } else if (c > 0) {
      labels.push_back(r[j]);
      lp.push_back(kAbsentPosition);
      rp.push_back(static_cast<std::int64_t>(j++));
    } else {
      labels.push_back(l[i]);
      lp.push_back(static_cast<std::int64_t>(i++));
      rp.push_back(static_cast<std::int64_t>(j++));
    }
  }
  return IndexAlignment{finish(index::index_from_unique_labels(std::move(labels)), left, right), std::move(lp),
                        std::move(rp)};
}

bool both_strictly_increasing(const Index& left, const Index& right) {
  return index::index_is_strictly_increasing(left) && index::index_is_strictly_increasing(right);
}

IndexAlignment build_sorted_merge(const Index& left, const Index& right) {
  index::check_index_output_size(combined_len(index::index_len(left), index::index_len(right)),
                                 sizeof(IndexLabel) + 2 * sizeof(std::int64_t));
  const std::optional<index::AffineRun> lrun = int64_run_of(left);
  const std::optional<index::AffineRun> rrun = int64_run_of(right);
  if (lrun || rrun) {
    const index::SharedI64 l = lrun ? nullptr : index::index_int64_values(left);
    const index::SharedI64 r = rrun ? nullptr : index::index_int64_values(right);
    if ((lrun || l) && (rrun || r))
      return values_alignment(merge_values(InOrder{columnar::span_of(l), lrun}, InOrder{columnar::span_of(r), rrun}),
                              IndexLabelKind::Int64, left, right);
  }
  if (const auto ints = integer_pair(left, right)) {
    const auto& [l, r] = *ints;
    return values_alignment(merge_values(InOrder{*l.values, std::nullopt}, InOrder{*r.values, std::nullopt}), l.kind, left,
                            right);
  }
  return merge_labels(index::index_values_slice(left), index::index_values_slice(right), left, right);
}

// ---- 3: Int64 values within a small span ----

struct DenseInput {
  index::SharedI64 left, right;
  std::int64_t lo;
  std::uint64_t span;
};

std::optional<DenseInput> prepare_dense(const Index& left, const Index& right) {
  const std::uint64_t n = index::index_len(left);
  const std::uint64_t m = index::index_len(right);
  if (n >= kRowLimit || m >= kRowLimit || n + m == 0) return std::nullopt;
  index::SharedI64 l = index::index_int64_values(left);
  if (!l) return std::nullopt;
  index::SharedI64 r = index::index_int64_values(right);
  if (!r) return std::nullopt;
  const auto [lo, hi] = min_max(*l, *r);
  const std::uint64_t span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
  if (span > kDenseMaxSpan || span >= kDenseSlotsPerLabel * (n + m)) return std::nullopt;
  return DenseInput{std::move(l), std::move(r), lo, span};
}

// Slot v - lo holds the first row with value v.
std::vector<std::uint32_t> dense_table(std::span<const std::int64_t> values, std::int64_t lo, std::uint64_t span) {
  std::vector<std::uint32_t> table(span + 1, kEmptySlot);
  for (std::uint64_t p = 0; p < values.size(); ++p) {
    std::uint32_t& slot = table[static_cast<std::uint64_t>(values[p]) - static_cast<std::uint64_t>(lo)];
    if (slot == kEmptySlot) slot = static_cast<std::uint32_t>(p);
  }
  return table;
}

IndexAlignment build_dense(const DenseInput& d, const Index& left, const Index& right) {
  const std::uint64_t total = d.left->size() + d.right->size();
  const std::vector<std::uint32_t> lt = dense_table(*d.left, d.lo, d.span);
  const std::vector<std::uint32_t> rt = dense_table(*d.right, d.lo, d.span);
  JoinedValues out;
  size_for(out, total);
  std::int64_t* const v = out.values.data();
  std::int64_t* const lp = out.left.data();
  std::int64_t* const rp = out.right.data();
  std::uint64_t k = 0;
  for (std::uint64_t t = 0; t <= d.span; ++t) {
    const std::uint32_t a = lt[t];
    const std::uint32_t b = rt[t];
    if ((a & b) == kEmptySlot) continue;  // both empty
    // At most `total` slots are filled, so k stays within the buffers.
    v[k] = static_cast<std::int64_t>(static_cast<std::uint64_t>(d.lo) + t);
    lp[k] = a == kEmptySlot ? kAbsentPosition : static_cast<std::int64_t>(a);
    rp[k] = b == kEmptySlot ? kAbsentPosition : static_cast<std::int64_t>(b);
    ++k;
  }
  out.values.resize(k);
  out.left.resize(k);
  out.right.resize(k);
  return values_alignment(std::move(out), IndexLabelKind::Int64, left, right);
}

// ---- 4: Int64 or Datetime64 values: sort (value, row), then merge ----

std::optional<std::pair<I64LabelValues, I64LabelValues>> prepare_integer_pairs(const Index& left,
                                                                               const Index& right) {
  if (index::index_len(left) >= kRowLimit || index::index_len(right) >= kRowLimit) return std::nullopt;
  return integer_pair(left, right);
}

// Stable LSD radix sort of keys by their bits [low, low + bits); keys equal in those
// bits keep their order. `scratch` holds at least as many keys; the sorted keys end in
// `keys`.
void radix_sort_bits(std::span<std::uint64_t> keys, std::uint64_t* scratch, unsigned low, unsigned bits) {
  const std::uint64_t n = keys.size();
  if (n < 2 || bits == 0) return;
  constexpr unsigned kMaxDigit = 11;
  const unsigned passes = (bits + kMaxDigit - 1) / kMaxDigit;
  const unsigned digit = (bits + passes - 1) / passes;
  const std::uint64_t buckets = std::uint64_t{1} << digit;
  const std::uint64_t mask = buckets - 1;
  // Every pass's counts in one read of the keys.
  std::vector<std::uint64_t> counts(passes * buckets, 0);
  for (const std::uint64_t k : keys)
    for (unsigned p = 0; p < passes; ++p) ++counts[p * buckets + ((k >> (low + p * digit)) & mask)];
  std::uint64_t* src = keys.data();
  std::uint64_t* dst = scratch;
  for (unsigned p = 0; p < passes; ++p) {
    std::uint64_t* c = counts.data() + p * buckets;
    const unsigned shift = low + p * digit;
    // A digit every key shares moves nothing.
    if (c[(src[0] >> shift) & mask] == n) continue;
    std::uint64_t sum = 0;
    for (std::uint64_t b = 0; b < buckets; ++b) {
      const std::uint64_t count = c[b];
      c[b] = sum;
      sum += count;
    }
    for (std::uint64_t k = 0; k < n; ++k) {
      const std::uint64_t key = src[k];
      dst[c[(key >> shift) & mask]++] = key;
    }
    std::swap(src, dst);
  }
  if (src != keys.data()) std::memcpy(keys.data(), src, n * sizeof(std::uint64_t));
}

IndexAlignment build_integer_pairs(const I64LabelValues& l, const I64LabelValues& r, const Index& left,
                                   const Index& right) {
  const std::span<const std::int64_t> lv = *l.values;
  const std::span<const std::int64_t> rv = *r.values;
  const std::uint64_t n = lv.size();
  const std::uint64_t m = rv.size();
  index::check_index_output_size(n + m, 3 * sizeof(std::int64_t));  // both below 2^32
  if (n + m == 0) return values_alignment(JoinedValues{}, l.kind, left, right);
  const auto [lo, hi] = min_max(lv, rv);
  const std::uint64_t span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
  const auto value_bits = static_cast<unsigned>(std::bit_width(span));
  const auto row_bits = static_cast<unsigned>(std::bit_width(std::max(n, m)));
  JoinedValues out;
  size_for(out, n + m);
  if (value_bits + row_bits <= 64) {
    // One 64-bit key per row: the value's offset above the row number. The rows start in
    // order and the sort is stable, so sorting the value bits alone orders by (value, row).
    // The sort borrows a position buffer of the result as its scratch: its pages are
    // needed anyway, and fresh pages cost more than the sort itself.
    const auto pack = [lo, row_bits, value_bits](std::span<const std::int64_t> v, PositionVec& scratch) {
      auto keys = std::make_unique_for_overwrite<std::uint64_t[]>(v.size());
      for (std::uint64_t i = 0; i < v.size(); ++i)
        keys[i] = ((static_cast<std::uint64_t>(v[i]) - static_cast<std::uint64_t>(lo)) << row_bits) | i;
      radix_sort_bits({keys.get(), v.size()}, reinterpret_cast<std::uint64_t*>(scratch.data()), row_bits, value_bits);
      return keys;
    };
    const auto lk = pack(lv, out.left);
    const auto rk = pack(rv, out.right);
    merge_into(PackedKeys{{lk.get(), n}, lo, row_bits}, PackedKeys{{rk.get(), m}, lo, row_bits}, out);
    return values_alignment(std::move(out), l.kind, left, right);
  }
  // Values too spread to share a word with the row: sort the rows by value instead.
  const auto order = [](std::span<const std::int64_t> v, std::vector<std::uint64_t>& perm) {
    std::vector<std::uint64_t> keys(v.size());
    for (std::uint64_t i = 0; i < v.size(); ++i) keys[i] = columnar::i64_sort_key(v[i], true);
    perm = columnar::radix_sort_permutation(keys);
  };
  std::vector<std::uint64_t> lperm;
  std::vector<std::uint64_t> rperm;
  order(lv, lperm);
  order(rv, rperm);
  merge_into(Permuted{lv, lperm}, Permuted{rv, rperm}, out);
  return values_alignment(std::move(out), l.kind, left, right);
}

// ---- 5: only texts: sort (text, row) byte-wise, then merge ----

struct TextInput {
  std::vector<std::string_view> left, right;
};

// The texts of an index whose every label is a Utf8 one; they live as long as its labels.
std::optional<std::vector<std::string_view>> utf8_views(const Index& index) {
  const std::span<const IndexLabel> labels = index::index_values_slice(index);
  std::vector<std::string_view> out;
  out.reserve(labels.size());
  for (const IndexLabel& label : labels) {
    if (!label.is(IndexLabelKind::Utf8)) return std::nullopt;
    out.emplace_back(label.as_utf8());
  }
  return out;
}

std::optional<TextInput> prepare_text_pairs(const Index& left, const Index& right) {
  if (index::index_len(left) >= kRowLimit || index::index_len(right) >= kRowLimit) return std::nullopt;
  std::optional<std::vector<std::string_view>> l = utf8_views(left);
  if (!l) return std::nullopt;
  std::optional<std::vector<std::string_view>> r = utf8_views(right);
  if (!r) return std::nullopt;
  return TextInput{*std::move(l), *std::move(r)};
}

IndexAlignment build_text_pairs(const TextInput& t, const Index& left, const Index& right) {
  const std::uint64_t n = t.left.size();
  const std::uint64_t m = t.right.size();
  index::check_index_output_size(n + m, sizeof(IndexLabel) + 2 * sizeof(std::int64_t));
  // Stable: equal texts keep row order.
  const std::vector<std::uint64_t> lo = columnar::column_argsort(t.left, true);
  const std::vector<std::uint64_t> ro = columnar::column_argsort(t.right, true);
  index::LabelVec labels;
  PositionVec lp;
  PositionVec rp;
  labels.reserve(n + m);
  lp.reserve(n + m);
  rp.reserve(n + m);
  std::uint64_t i = 0;
  std::uint64_t j = 0;
  while (i < n || j < m) {
    // string_view compares bytes as unsigned, a proper prefix first.
    const int c = i == n ? 1 : j == m ? -1 : t.left[lo[i]].compare(t.right[ro[j]]);
    if (c < 0) {
      labels.push_back(IndexLabel::utf8(std::string(t.left[lo[i]])));
      lp.push_back(static_cast<std::int64_t>(lo[i++]));
      rp.push_back(kAbsentPosition);
    } else if (c > 0) {
      labels.push_back(IndexLabel::utf8(std::string(t.right[ro[j]])));
      lp.push_back(kAbsentPosition);
      rp.push_back(static_cast<std::int64_t>(ro[j++]));
    } else {
      labels.push_back(IndexLabel::utf8(std::string(t.left[lo[i]])));
      lp.push_back(static_cast<std::int64_t>(lo[i++]));
      rp.push_back(static_cast<std::int64_t>(ro[j++]));
    }
  }
  return IndexAlignment{finish(index::index_from_unique_labels(std::move(labels)), left, right), std::move(lp),
                        std::move(rp)};
}

// ---- 6: any labels ----

IndexAlignment build_general(const Index& left, const Index& right) {
  const std::span<const IndexLabel> l = index::index_values_slice(left);
  const std::span<const IndexLabel> r = index::index_values_slice(right);
  const std::uint64_t n = l.size();
  const std::uint64_t total = n + r.size();
  index::check_index_output_size(total, sizeof(IndexLabel) + 3 * sizeof(std::int64_t));
  const auto label = [&](std::uint64_t p) -> const IndexLabel& { return p < n ? l[p] : r[p - n]; };
  // Every label of both sides by label_cmp; stable, so a left label comes before an
  // equal right one. label_cmp is not a strict weak order over every kind, hence the
  // project's merge sort.
  std::vector<std::uint64_t> order(total);
  for (std::uint64_t p = 0; p < total; ++p) order[p] = p;
  columnar::stable_sort_positions(order, [&](std::uint64_t a, std::uint64_t b) {
    return types::label_cmp(label(a), label(b)) < 0;
  });
  // A run of labels equal to their predecessor is one joined label (the run's first);
  // each side's row is taken from the run itself, so no row can be lost to a lookup.
  index::LabelVec labels;
  PositionVec lp;
  PositionVec rp;
  for (std::uint64_t k = 0; k < total; ++k) {
    const std::uint64_t p = order[k];
    if (k == 0 || types::label_cmp(label(order[k - 1]), label(p)) != 0) {
      labels.push_back(label(p));
      lp.push_back(kAbsentPosition);
      rp.push_back(kAbsentPosition);
    }
    if (p < n) {
      if (lp.back() == kAbsentPosition) lp.back() = static_cast<std::int64_t>(p);
    } else if (rp.back() == kAbsentPosition) {
      rp.back() = static_cast<std::int64_t>(p - n);
    }
  }
  return IndexAlignment{finish(index::index_from_unique_labels(std::move(labels)), left, right), std::move(lp),
                        std::move(rp)};
}

}  // namespace outer_union_local
}  // namespace

std::optional<I64LabelValues> index_i64_label_values(const Index& index) {
  using index::IndexLabelKind;
  if (index::SharedI64 ints = index::index_int64_values(index)) return I64LabelValues{std::move(ints), IndexLabelKind::Int64};
  const index::IndexLabels& labels = index.labels();
  if (const auto* range = labels.source_as<index::DatetimeRangeSource>()) {
    std::vector<std::int64_t> values(range->len);
    // The range was validated when it was built: every value fits.
    for (std::uint64_t i = 0; i < range->len; ++i)
      values[i] = static_cast<std::int64_t>(static_cast<std::uint64_t>(range->start) +
                                            i * static_cast<std::uint64_t>(range->step));
    return I64LabelValues{columnar::share_vec(std::move(values)), IndexLabelKind::Datetime64};
  }
  const std::span<const types::IndexLabel> values = index::index_values_slice(index);
  std::vector<std::int64_t> out;
  out.reserve(values.size());
  for (const types::IndexLabel& label : values) {
    if (!label.is(IndexLabelKind::Datetime64)) return std::nullopt;
    out.push_back(label.as_datetime_ns());
  }
  return I64LabelValues{columnar::share_vec(std::move(out)), IndexLabelKind::Datetime64};
}

OuterUnionStrategy outer_union_strategy(const Index& left, const Index& right) {
  using namespace outer_union_local;
  if (both_strictly_increasing(left, right))
    return prepare_unit_ranges(left, right) ? OuterUnionStrategy::UnitRanges : OuterUnionStrategy::SortedMerge;
  if (prepare_dense(left, right)) return OuterUnionStrategy::DenseTable;
  if (prepare_integer_pairs(left, right)) return OuterUnionStrategy::IntegerPairs;
  if (prepare_text_pairs(left, right)) return OuterUnionStrategy::TextPairs;
  return OuterUnionStrategy::General;
}

std::optional<IndexAlignment> align_outer_union_by(OuterUnionStrategy strategy, const Index& left,
                                                   const Index& right) {
  using namespace outer_union_local;
  switch (strategy) {
    case OuterUnionStrategy::UnitRanges:
      if (const auto u = prepare_unit_ranges(left, right)) return build_unit_ranges(*u, left, right);
      return std::nullopt;
    case OuterUnionStrategy::SortedMerge:
      if (!both_strictly_increasing(left, right)) return std::nullopt;
      return build_sorted_merge(left, right);
    case OuterUnionStrategy::DenseTable:
      if (const auto d = prepare_dense(left, right)) return build_dense(*d, left, right);
      return std::nullopt;
    case OuterUnionStrategy::IntegerPairs:
      if (const auto p = prepare_integer_pairs(left, right)) return build_integer_pairs(p->first, p->second, left, right);
      return std::nullopt;
    case OuterUnionStrategy::TextPairs:
      if (const auto t = prepare_text_pairs(left, right)) return build_text_pairs(*t, left, right);
      return std::nullopt;
    case OuterUnionStrategy::General: return build_general(left, right);
  }
  return std::nullopt;
}

IndexAlignment align_outer_union(const Index& left, const Index& right) {
  using namespace outer_union_local;
  if (both_strictly_increasing(left, right)) {
    if (const auto u = prepare_unit_ranges(left, right)) return build_unit_ranges(*u, left, right);
    return build_sorted_merge(left, right);
  }
  if (const auto d = prepare_dense(left, right)) return build_dense(*d, left, right);
  if (const auto p = prepare_integer_pairs(left, right)) return build_integer_pairs(p->first, p->second, left, right);
  if (const auto t = prepare_text_pairs(left, right)) return build_text_pairs(*t, left, right);
  return build_general(left, right);
}

}  // namespace qv::frame
