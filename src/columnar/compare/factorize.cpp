#include "columnar/compare/factorize.h"

#include <absl/container/flat_hash_map.h>
#include <absl/numeric/int128.h>
#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_storage.h"
#include "columnar/storage/column_views.h"
#include "columnar/sort/position_sort.h"
#include "columnar/storage/storage_checks.h"
#include "columnar/storage/validity.h"
#include "types/error.h"

namespace qv::columnar {

using types::DType;
using types::DTypeKind;
using types::Scalar;
using types::ScalarKey;
using types::ScalarTag;

namespace {

constexpr std::int64_t kMinI64 = std::numeric_limits<std::int64_t>::min();
constexpr std::uint64_t kDenseSpanLimit = std::uint64_t{1} << 24;
constexpr std::uint64_t kOpenTableLimit = std::uint64_t{1} << 32;
constexpr std::uint64_t kMaxInitialSlots = 1024;

// Open-addressing table from int64 to a 32-bit code with linear probing. kMinI64
// marks an empty slot, so that value never enters the table (I64Coder keeps its code
// apart).
class OpenCodeTable {
 public:
  explicit OpenCodeTable(std::uint64_t n) {
    const std::uint64_t cap = n < 2 ? 2 : std::min(std::bit_ceil(n + n / 2), kMaxInitialSlots);
    reset(cap);
  }

  // The code of `v`, or `next` stored as its code; the flag says whether it is new.
  std::pair<std::uint64_t, bool> code_of(std::int64_t v, std::uint64_t next) {
    if (stored_ >= grow_at_) [[unlikely]]
      grow();
    for (std::uint64_t h = home(v, shift_);; h = (h + 1) & mask_) {
      if (keys_[h] == v) return {codes_[h], false};
      if (keys_[h] == kMinI64) {
        keys_[h] = v;
        codes_[h] = static_cast<std::uint32_t>(next);
        ++stored_;
        return {next, true};
      }
    }
  }

  // Codes values[i] into out[i] in order; a value new to the table takes `next` (then
  // counted up) and is passed to on_new. kMinI64 keeps its code in `min_code`. The hot
  // state lives in locals here, which stores into `out` cannot alias. Growing right
  // after the insert that reaches the load limit is the same as growing before the
  // next lookup.
  template <class OnNew>
  void code_all(std::span<const std::int64_t> values, std::int64_t* out, std::uint64_t& next,
                std::optional<std::uint64_t>& min_code, OnNew&& on_new) {
    std::int64_t* keys = keys_.data();
    std::uint32_t* codes = codes_.data();
    std::uint64_t mask = mask_, grow_at = grow_at_;
    unsigned shift = shift_;
    std::uint64_t stored = stored_;
    const std::uint64_t n = values.size();
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::int64_t v = values[i];
      if (v == kMinI64) [[unlikely]] {
        if (!min_code) {
          min_code = next++;
          on_new(v);
        }
        out[i] = static_cast<std::int64_t>(*min_code);
        continue;
      }
      for (std::uint64_t h = home(v, shift);; h = (h + 1) & mask) {
        if (keys[h] == v) {
          out[i] = codes[h];
          break;
        }
        if (keys[h] == kMinI64) {
          keys[h] = v;
          codes[h] = static_cast<std::uint32_t>(next);
          out[i] = static_cast<std::int64_t>(next++);
          on_new(v);
          if (++stored >= grow_at) [[unlikely]] {
            stored_ = stored;
            grow();
            keys = keys_.data();
            codes = codes_.data();
            mask = mask_;
            grow_at = grow_at_;
            shift = shift_;
          }
          break;
        }
      }
    }
    stored_ = stored;
  }

 private:
  void reset(std::uint64_t cap) {
    keys_.assign(cap, kMinI64);
    codes_.assign(cap, 0);
    mask_ = cap - 1;
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(cap));
    // Grow before a lookup once stored * 10 >= capacity * 7.
    grow_at_ = (cap * 7 + 9) / 10;
    stored_ = 0;
  }

  // The top log2(capacity) bits of a Fibonacci hash.
  static std::uint64_t home(std::int64_t v, unsigned shift) {
    return (static_cast<std::uint64_t>(v) * 0x9E3779B97F4A7C15ULL) >> shift;
  }

  void grow() {
    const std::vector<std::int64_t> old_keys = std::move(keys_);
    const std::vector<std::uint32_t> old_codes = std::move(codes_);
    reset(old_keys.size() * 2);
    for (std::uint64_t i = 0; i < old_keys.size(); ++i) {
      if (old_keys[i] == kMinI64) continue;
      std::uint64_t h = home(old_keys[i], shift_);
      while (keys_[h] != kMinI64) h = (h + 1) & mask_;
      keys_[h] = old_keys[i];
      codes_[h] = old_codes[i];
      ++stored_;
    }
  }

  // Keys and codes apart: the probes touch only the keys.
  std::vector<std::int64_t> keys_;
  std::vector<std::uint32_t> codes_;
  std::uint64_t mask_ = 0;
  unsigned shift_ = 63;
  std::uint64_t grow_at_ = 0;
  std::uint64_t stored_ = 0;
};

// First-appearance codes of int64 keys: the open table below 2^32 keys, a general
// map beyond (the table's codes are 32 bits).
class I64Coder {
 public:
  explicit I64Coder(std::uint64_t n) {
    if (n < kOpenTableLimit) {
      table_.emplace(n);
    } else {
      map_.emplace();
    }
  }

  std::pair<std::uint64_t, bool> code_of(std::int64_t v, std::uint64_t next) {
    if (map_) [[unlikely]] {
      const auto [it, inserted] = map_->try_emplace(v, next);
      return {it->second, inserted};
    }
    if (v == kMinI64) [[unlikely]] {
      if (min_code_) return {*min_code_, false};
      min_code_ = next;
      return {next, true};
    }
    return table_->code_of(v, next);
  }

  // Codes every value in order into `out`; new values are appended to `uniques`.
  void code_all(std::span<const std::int64_t> values, std::int64_t* out, std::vector<std::int64_t>& uniques) {
    std::uint64_t next = uniques.size();
    if (table_) {
      table_->code_all(values, out, next, min_code_, [&](std::int64_t v) { uniques.push_back(v); });
      return;
    }
    for (std::uint64_t i = 0; i < values.size(); ++i) {
      const auto [code, inserted] = code_of(values[i], next);
      if (inserted) {
        ++next;
        uniques.push_back(values[i]);
      }
      out[i] = static_cast<std::int64_t>(code);
    }
  }

 private:
  std::optional<OpenCodeTable> table_;
  std::optional<absl::flat_hash_map<std::int64_t, std::uint64_t>> map_;
  std::optional<std::uint64_t> min_code_;
};

// Rank of each old code once the uniques at `order` are in sorted order.
std::vector<std::int64_t> rank_of_codes(std::span<const std::uint64_t> order) {
  std::vector<std::int64_t> rank(order.size());
  for (std::uint64_t r = 0; r < order.size(); ++r) rank[checked_at(order, r)] = static_cast<std::int64_t>(r);
  return rank;
}

// Renumbers every code but -1 to the sorted position of its unique.
void remap_codes(std::vector<std::int64_t>& codes, std::span<const std::int64_t> rank) {
  const auto k = static_cast<std::int64_t>(rank.size());
  for (std::int64_t& c : codes) {
    if (c == -1) continue;
    if (c < 0 || c >= k) [[unlikely]]
      QV_PANIC(fmt::format("factorize code {} lies outside {} uniques", c, k));
    c = rank[static_cast<std::size_t>(c)];
  }
}

std::vector<std::uint64_t> iota_positions(std::uint64_t k) {
  std::vector<std::uint64_t> order(k);
  for (std::uint64_t i = 0; i < k; ++i) order[i] = i;
  return order;
}

// Sorts the uniques with `sort_positions` and renumbers the codes to match.
template <class T, class SortPositions>
void sort_uniques(std::vector<T>& uniques, std::vector<std::int64_t>& codes, SortPositions sort_positions) {
  std::vector<std::uint64_t> order = iota_positions(uniques.size());
  sort_positions(std::span<std::uint64_t>(order), std::span<const T>(uniques));
  std::vector<T> sorted;
  sorted.reserve(uniques.size());
  for (std::uint64_t p : order) sorted.push_back(std::move(uniques[p]));
  uniques = std::move(sorted);
  remap_codes(codes, rank_of_codes(order));
}

Column codes_column(std::vector<std::int64_t> codes) { return column_from_i64_vec(std::move(codes)); }

// The key of the general route: kind first, then the payload; -0.0 bounds of an
// interval count as +0.0, as ScalarKey already does for a float.
struct FactorizeKey {
  ScalarKey key;
};

double canonical_zero(double x) { return x == 0.0 ? 0.0 : x; }

FactorizeKey factorize_key(const Scalar& v) {
  ScalarKey k = types::scalar_key(v);
  if (k.tag == ScalarTag::Interval) {
    k.word = std::bit_cast<std::uint64_t>(canonical_zero(std::bit_cast<double>(k.word)));
    k.word2 = std::bit_cast<std::uint64_t>(canonical_zero(std::bit_cast<double>(k.word2)));
  }
  return FactorizeKey{k};
}

bool factorize_key_eq(const FactorizeKey& a, const FactorizeKey& b) { return a.key == b.key; }

struct FactorizeKeyHash {
  std::size_t operator()(const FactorizeKey& k) const { return static_cast<std::size_t>(types::hash_label(k.key)); }
};
struct FactorizeKeyEq {
  bool operator()(const FactorizeKey& a, const FactorizeKey& b) const { return factorize_key_eq(a, b); }
};

// ---- routes ----

// Route 2: contiguous text whose Scalars do not exist yet, hashed by its bytes.
std::optional<Factorized> factorize_contiguous_utf8(const Column& column) {
  if (!column.dtype().is(DTypeKind::Utf8)) return std::nullopt;
  const auto* b = column.storage().get_if<Utf8Buffer>();
  if (!b || b->scalars.get() != nullptr || !b->bytes || !b->offsets) return std::nullopt;
  const std::span<const char> bytes(*b->bytes);
  const std::span<const std::uint64_t> offsets(*b->offsets);
  const std::uint64_t n = offsets.empty() ? 0 : offsets.size() - 1;
  const ValidityMask& mask = column.validity();
  const bool all_valid = validity_all_valid(mask);
  std::vector<std::int64_t> codes(n);
  std::vector<char> unique_bytes;
  std::vector<std::uint64_t> unique_offsets{0};
  // Keys borrow the column's bytes, which outlive the map.
  absl::flat_hash_map<std::string_view, std::int64_t> seen;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (!all_valid && !validity_is_valid(mask, i)) {
      codes[i] = -1;
      continue;
    }
    const std::string_view text = checked_text(bytes, offsets[i], offsets[i + 1]);
    const auto [it, inserted] = seen.try_emplace(text, static_cast<std::int64_t>(unique_offsets.size() - 1));
    if (inserted) {
      unique_bytes.insert(unique_bytes.end(), text.begin(), text.end());
      unique_offsets.push_back(unique_bytes.size());
    }
    codes[i] = it->second;
  }
  Column uniques = column_from_engine_utf8(std::move(unique_bytes), std::move(unique_offsets));
  return Factorized{codes_column(std::move(codes)), std::move(uniques)};
}

// Route 4: Datetime64 nanoseconds, every row valid and none NaT; the uniques keep the
// column's dtype (its zone).
std::optional<Factorized> factorize_datetime(const Column& column, bool sort) {
  if (!column.dtype().is(DTypeKind::Datetime64)) return std::nullopt;
  const std::uint64_t n = column_len(column);
  if (validity_count_valid(column.validity()) < n) return std::nullopt;
  const auto values = column_datetime_i64_slice(column);
  if (!values || values->size() != n) return std::nullopt;
  for (std::int64_t v : *values)
    if (v == types::kNaT) return std::nullopt;
  I64Factorized f = factorize_i64_values(*values, sort);
  ColumnParts p = column_from_datetime_vec(std::move(f.uniques)).into_parts();
  p.dtype = column.dtype();
  return Factorized{codes_column(std::move(f.codes)), Column(std::move(p))};
}

// Route 5: Float64 values keyed by their bits, -0.0 as +0.0; the first value seen
// (with its own sign of zero) is the unique.
std::optional<Factorized> factorize_f64(const Column& column, bool sort, bool use_na_sentinel) {
  const auto view = column_f64_with_validity(column);
  if (!view) return std::nullopt;
  const std::span<const double> values = view->values;
  const ValidityMask& mask = *view->validity;
  const bool all_valid = validity_all_valid(mask);
  if (!use_na_sentinel) {
    // Without the sentinel no row may need a missing code.
    if (!all_valid) return std::nullopt;
    for (double x : values)
      if (x != x) return std::nullopt;
  }
  const std::uint64_t n = values.size();
  std::vector<std::int64_t> codes(n);
  std::vector<double> uniques;
  I64Coder coder(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const double x = values[i];
    if (x != x || (!all_valid && !validity_is_valid(mask, i))) {
      codes[i] = -1;
      continue;
    }
    const auto bits = std::bit_cast<std::int64_t>(canonical_zero(x));
    const auto [code, inserted] = coder.code_of(bits, uniques.size());
    if (inserted) uniques.push_back(x);
    codes[i] = static_cast<std::int64_t>(code);
  }
  if (sort) sort_uniques(uniques, codes, sort_positions_by_f64);
  bool all_finite = true;
  for (double x : uniques) all_finite &= std::isfinite(x);
  Column uniques_col = column_from_f64_vec_flagged(std::move(uniques), false, all_finite);
  return Factorized{codes_column(std::move(codes)), std::move(uniques_col)};
}

// Route 6: any column, through its Scalars.
Factorized factorize_scalars(const Column& column, bool sort, bool use_na_sentinel) {
  const auto values = column_storage_values(column.storage());
  const std::uint64_t n = values.size();
  std::vector<std::int64_t> codes(n);
  std::vector<Scalar> uniques;
  std::optional<std::int64_t> missing_code;
  {
    // Keys borrow texts and objects from `values`, which outlive the map.
    absl::flat_hash_map<FactorizeKey, std::int64_t, FactorizeKeyHash, FactorizeKeyEq> seen;
    for (std::uint64_t i = 0; i < n; ++i) {
      const Scalar& v = values[i];
      if (v.is_missing()) {
        if (use_na_sentinel) {
          codes[i] = -1;
        } else {
          if (!missing_code) {
            missing_code = static_cast<std::int64_t>(uniques.size());
            uniques.push_back(v);
          }
          codes[i] = *missing_code;
        }
        continue;
      }
      const auto [it, inserted] = seen.try_emplace(factorize_key(v), static_cast<std::int64_t>(uniques.size()));
      if (inserted) uniques.push_back(v);
      codes[i] = it->second;
    }
  }
  if (sort) sort_uniques(uniques, codes, sort_positions_by_scalar);
  Column uniques_col = column_new(column.dtype(), std::move(uniques));
  return Factorized{codes_column(std::move(codes)), std::move(uniques_col)};
}

}  // namespace

I64Factorized factorize_i64_values(std::span<const std::int64_t> values, bool sort) {
  I64Factorized out;
  const std::uint64_t n = values.size();
  if (n == 0) return out;
  out.codes.resize(n);
  std::int64_t lo = values[0], hi = values[0];
  for (std::int64_t v : values) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  const absl::int128 span = absl::int128(hi) - absl::int128(lo) + 1;
  if (span <= absl::int128(kDenseSpanLimit) && absl::int128(n) * 16 >= span) {
    // A small range: index a table by value instead of hashing.
    std::vector<std::int32_t> table(static_cast<std::size_t>(span), -1);
    const auto base = static_cast<std::uint64_t>(lo);
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::int64_t v = values[i];
      std::int32_t& entry = table[static_cast<std::uint64_t>(v) - base];
      if (entry < 0) {
        entry = static_cast<std::int32_t>(out.uniques.size());
        out.uniques.push_back(v);
      }
      out.codes[i] = entry;
    }
  } else {
    I64Coder coder(n);
    coder.code_all(values, out.codes.data(), out.uniques);
  }
  if (sort) sort_uniques(out.uniques, out.codes, sort_positions_by_i64);
  return out;
}

std::optional<Factorized> factorize_dictionary_utf8(const Column& column) {
  if (!column.dtype().is(DTypeKind::Utf8) || !validity_all_valid(column.validity())) return std::nullopt;
  const auto* b = column.storage().get_if<Utf8Buffer>();
  if (!b || !b->facts) return std::nullopt;
  const Utf8Dictionary* dict = b->facts->dictionary.get();
  if (!dict || !dict->codes || !dict->unique_bytes || !dict->unique_offsets) return std::nullopt;
  const std::uint64_t n = column_len(column);
  if (dict->codes->size() != n || dict->unique_offsets->empty()) return std::nullopt;
  const std::uint64_t k = dict->unique_offsets->size() - 1;
  // The codes change type (unsigned to signed), so they are copied; the texts are shared.
  std::vector<std::int64_t> codes(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t c = (*dict->codes)[i];
    if (c >= k) [[unlikely]]
      QV_PANIC(fmt::format("factorize code {} lies outside {} uniques", c, k));
    codes[i] = static_cast<std::int64_t>(c);
  }
  Column uniques(DType(DTypeKind::Utf8),
                 make_storage(Utf8Buffer{.bytes = dict->unique_bytes, .offsets = dict->unique_offsets}),
                 validity_new_all_valid(k));
  return Factorized{codes_column(std::move(codes)), std::move(uniques)};
}

Factorized column_factorize(const Column& column, bool sort, bool use_na_sentinel) {
  if (use_na_sentinel && !sort) {
    if (auto f = factorize_dictionary_utf8(column)) return std::move(*f);
    if (auto f = factorize_contiguous_utf8(column)) return std::move(*f);
  }
  if (auto values = column_i64_slice(column)) {
    I64Factorized f = factorize_i64_values(*values, sort);
    return Factorized{codes_column(std::move(f.codes)), column_from_i64_vec(std::move(f.uniques))};
  }
  if (auto f = factorize_datetime(column, sort)) return std::move(*f);
  if (auto f = factorize_f64(column, sort, use_na_sentinel)) return std::move(*f);
  return factorize_scalars(column, sort, use_na_sentinel);
}

}  // namespace qv::columnar
