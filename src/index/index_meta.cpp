#include "index/index_meta.h"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "index/index_internal.h"
#include "index/index_errors.h"
#include "types/error.h"
#include "types/zone.h"

namespace qv::index {

namespace {

using i128 = __int128;
using types::kNaT;
using types::label_cmp;
using types::label_eq;
using types::NullKind;

constexpr std::size_t kCacheLimit = 4095;

// A process-wide map keyed by index ids. The lock is held only to look up, insert or
// clear, never while labels are scanned.
template <class Key, class Value>
class IdCache {
 public:
  std::optional<Value> find(const Key& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = map_.find(key);
    if (it == map_.end()) return std::nullopt;
    return it->second;
  }
  void store(const Key& key, Value value) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Emptied whole: no bookkeeping per entry, and capacity is kept.
    if (map_.size() > kCacheLimit) map_.erase(map_.begin(), map_.end());
    map_.insert_or_assign(key, value);
  }
 private:
  std::mutex mutex_;
  absl::flat_hash_map<Key, Value> map_;
};

IdCache<std::uint64_t, LabelKindSet>& label_kinds_cache() {
  static IdCache<std::uint64_t, LabelKindSet> cache;
  return cache;
}

IdCache<std::pair<std::uint64_t, std::uint64_t>, bool>& equality_cache() {
  static IdCache<std::pair<std::uint64_t, std::uint64_t>, bool> cache;
  return cache;
}

// Whether the arithmetic run (start, step, len) holds the value.
bool run_holds(std::int64_t start, std::int64_t step, std::uint64_t len, std::int64_t value) {
  if (len == 0) return false;
  if (step == 0) return len == 1 && value == start;
  const i128 d = static_cast<i128>(value) - start;
  if (d % step != 0) return false;
  const i128 q = d / step;
  return q >= 0 && q < static_cast<i128>(len);
}

bool is_datetime_or_nat(const IndexLabel& l) {
  return l.is(IndexLabelKind::Datetime64) || (l.is(IndexLabelKind::Null) && l.null_kind() == NullKind::NaT);
}

// Every label a Datetime64 or a NaT null (vacuously for no labels).
bool all_datetime_or_nat(const Index& index) {
  const IndexLabels& labels = index.labels();
  if (labels.len() == 0 || labels.source_as<DatetimeRangeSource>()) return true;
  if (labels.is_int64_source() || labels.source_as<Utf8BufferSource>()) return false;
  for (const IndexLabel& l : labels.values())
    if (!is_datetime_or_nat(l)) return false;
  return true;
}

// Every label missing or among the categories.
bool labels_fit_categories(const Index& index, const IndexCategories& categories) {
  if (index_is_empty(index)) return true;
  absl::flat_hash_set<const IndexLabel*, IndexLabelRefHash, IndexLabelRefEq> members;
  members.reserve(categories.labels.size());
  for (const IndexLabel& c : categories.labels) members.insert(&c);
  for (const IndexLabel& l : index_values_slice(index))
    if (!types::label_is_missing(l) && !members.contains(&l)) return false;
  return true;
}

DtypeHint hint_of_dtype_name(std::string_view name) {
  if (name == "object") return DtypeHint::Object;
  if (name == "int64") return DtypeHint::Int64;
  if (name == "int32") return DtypeHint::Int32;
  if (name == "float64") return DtypeHint::Float64;
  if (name == "bool") return DtypeHint::Bool;
  if (name == "datetime64[ns]") return DtypeHint::Datetime64;
  if (name == "timedelta64[ns]") return DtypeHint::Timedelta64;
  return DtypeHint::None;
}

// Non-decreasing (or non-increasing) values.
template <class T, class Less>
bool run_is_monotonic(std::span<const T> v, bool increasing, Less less) {
  for (std::size_t i = 1; i < v.size(); ++i)
    if (increasing ? less(v[i], v[i - 1]) : less(v[i - 1], v[i])) return false;
  return true;
}

bool compute_monotonic(const Index& index, bool increasing) {
  const IndexLabels& labels = index.labels();
  const std::optional<std::span<const IndexLabel>> available = labels.values_if_available();
  // Datetime labels that are already at hand answer directly.
  if (available) {
    bool all_datetime = true;
    for (const IndexLabel& l : *available)
      if (!l.is(IndexLabelKind::Datetime64)) {
        all_datetime = false;
        break;
      }
    if (all_datetime) {
      const std::span<const IndexLabel> v = *available;
      for (std::size_t i = 0; i < v.size(); ++i) {
        const std::int64_t ns = v[i].as_datetime_ns();
        if (ns == kNaT) return false;
        if (i > 0 && (increasing ? ns < v[i - 1].as_datetime_ns() : ns > v[i - 1].as_datetime_ns())) return false;
      }
      if (increasing && !v.empty()) label_kinds_cache().store(index.id(), kKindDatetime64);
      return true;
    }
  }
  // A NaT instant is neither before nor after anything.
  if (const auto* dt = labels.source_as<DatetimeRangeSource>()) {
    if (run_holds(dt->start, dt->step, dt->len, kNaT)) return false;
  } else if (available) {
    for (const IndexLabel& l : *available)
      if (l.is(IndexLabelKind::Datetime64) && l.as_datetime_ns() == kNaT) return false;
  }
  if (labels.len() < 2) return true;
  if (labels.source_as<UnitRangeSource>()) return increasing;
  if (const auto* affine = labels.source_as<AffineRangeSource>()) return increasing ? affine->step >= 0 : affine->step <= 0;
  if (const auto* dt = labels.source_as<DatetimeRangeSource>()) return increasing ? dt->step >= 0 : dt->step <= 0;
  if (const SharedI64 values = labels.int64_values())
    return run_is_monotonic<std::int64_t>(*values, increasing, std::less<std::int64_t>());
  return run_is_monotonic<IndexLabel>(labels.values(), increasing,
                                      [](const IndexLabel& a, const IndexLabel& b) { return label_cmp(a, b) < 0; });
}

SortedKind sorted_kind_of(IndexLabelKind kind) {
  switch (kind) {
    case IndexLabelKind::Int64: return SortedKind::Int64;
    case IndexLabelKind::Utf8: return SortedKind::Utf8;
    case IndexLabelKind::Timedelta64: return SortedKind::Timedelta64;
    case IndexLabelKind::Datetime64: return SortedKind::Datetime64;
    default: return SortedKind::None;
  }
}

SortedKind compute_sorted_kind(const Index& index) {
  const IndexLabels& labels = index.labels();
  // A range answers from its step: a descending one is never expanded to learn it.
  if (const std::optional<AffineRun> run = int64_range_of(labels))
    return run->step > 0 || run->len < 2 ? SortedKind::Int64 : SortedKind::None;
  if (const SharedI64 values = labels.int64_values()) {
    const std::vector<std::int64_t>& v = *values;
    for (std::size_t i = 1; i < v.size(); ++i)
      if (v[i] <= v[i - 1]) return SortedKind::None;
    return SortedKind::Int64;
  }
  if (const auto* dt = labels.source_as<DatetimeRangeSource>())
    return dt->step > 0 || dt->len < 2 ? SortedKind::Datetime64 : SortedKind::None;
  const std::span<const IndexLabel> v = labels.values();
  if (v.empty()) return SortedKind::Int64;
  const SortedKind kind = sorted_kind_of(v[0].kind());
  if (kind == SortedKind::None) return kind;
  for (std::size_t i = 1; i < v.size(); ++i)
    if (v[i].kind() != v[0].kind() || label_cmp(v[i - 1], v[i]) >= 0) return SortedKind::None;
  return kind;
}

// Label sequences equal under label_eq, whatever holds them.
bool label_sequences_equal(const IndexLabels& a, const IndexLabels& b) {
  const std::uint64_t n = a.len();
  if (n != b.len()) return false;
  if (n == 0) return true;
  const std::optional<AffineRun> ra = int64_range_of(a);
  const std::optional<AffineRun> rb = int64_range_of(b);
  if (ra && rb) return ra->start == rb->start && (n == 1 || ra->step == rb->step);
  if (ra || rb) {
    const AffineRun run = ra ? *ra : *rb;
    const IndexLabels& other = ra ? b : a;
    if (int64_backed(other)) {
      const SharedI64 values = other.int64_values();
      const std::vector<std::int64_t>& v = *values;
      std::int64_t expect = run.start;
      for (std::uint64_t i = 0; i < n; ++i) {
        if (i > 0) expect += run.step;  // within the validated range
        if (v[i] != expect) return false;
      }
      return true;
    }
    const std::span<const IndexLabel> v = other.values();
    std::int64_t expect = run.start;
    for (std::uint64_t i = 0; i < n; ++i) {
      if (i > 0) expect += run.step;
      if (types::label_as_exact_i64(v[i]) != std::optional<std::int64_t>(expect)) return false;
    }
    return true;
  }
  if (int64_backed(a) && int64_backed(b)) return *a.int64_values() == *b.int64_values();
  const std::span<const IndexLabel> x = a.values();
  const std::span<const IndexLabel> y = b.values();
  for (std::uint64_t i = 0; i < n; ++i)
    if (!label_eq(x[i], y[i])) return false;
  return true;
}

std::uint64_t saturating_add_u64(std::uint64_t a, std::uint64_t b) {
  std::uint64_t s = 0;
  return __builtin_add_overflow(a, b, &s) ? UINT64_MAX : s;
}

}  // namespace

// ---- derived indexes ----

Index index_inherit_metadata(const Index& source, Index new_index) {
  new_index.set_name(source.name());
  if (source.tz() && all_datetime_or_nat(new_index)) new_index.set_tz(source.tz());
  if (source.categories() && labels_fit_categories(new_index, *source.categories()))
    new_index.set_categories(source.categories());
  return index_inherit_dtype_hint(source, std::move(new_index));
}

Index index_from_labels_like(const Index& source, LabelVec labels) {
  return index_inherit_metadata(source, index_new(std::move(labels)));
}

Index index_inherit_dtype_hint(const Index& source, Index new_index) {
  if (new_index.dtype_hint() != DtypeHint::None) return new_index;
  const DtypeHint hint = source.dtype_hint();
  if (hint == DtypeHint::Object) {
    new_index.set_dtype_hint(hint);
  } else if (hint == DtypeHint::Int32 && !index_is_empty(new_index)) {
    bool ints = new_index.labels().is_int64_source();
    if (!ints) {
      ints = true;
      for (const IndexLabel& l : index_values_slice(new_index))
        if (!l.is(IndexLabelKind::Int64) && !types::label_is_missing(l)) {
          ints = false;
          break;
        }
    }
    if (ints) new_index.set_dtype_hint(hint);
  } else if (index_is_empty(new_index)) {
    new_index.set_dtype_hint(hint != DtypeHint::None ? hint : hint_of_dtype_name(index_dtype_name(source)));
  }
  return new_index;
}

// ---- once-computed facts ----

bool index_is_monotonic_increasing(const Index& index) {
  return index.monotonic().increasing.get_or_init([&] { return compute_monotonic(index, true); });
}

bool index_is_monotonic_decreasing(const Index& index) {
  return index.monotonic().decreasing.get_or_init([&] { return compute_monotonic(index, false); });
}

bool index_has_duplicates(const Index& index) {
  if (is_unit_or_affine(index.labels())) return false;
  return index.has_duplicates_cell().get_or_init([&] { return index_compute_has_duplicates(index); });
}

bool index_compute_has_duplicates(const Index& index) {
  const IndexLabels& labels = index.labels();
  if (labels.source_as<UnitRangeSource>()) return false;
  if (const auto* affine = labels.source_as<AffineRangeSource>(); affine && (affine->step > 0 || affine->len < 2))
    return false;
  if (index_sorted_kind(index) != SortedKind::None) return false;
  if (labels.source_as<DatetimeRangeSource>()) return false;  // a non-zero step never repeats
  if (const SharedI64 values = labels.int64_values()) return int64_has_duplicate(*values);
  const std::span<const IndexLabel> v = labels.values();
  absl::flat_hash_set<const IndexLabel*, IndexLabelRefHash, IndexLabelRefEq> seen;
  seen.reserve(v.size());
  for (const IndexLabel& l : v)
    if (!seen.insert(&l).second) return true;
  return false;
}

std::optional<DenseKeyRange> dense_key_range_of(std::int64_t min, std::int64_t max, std::uint64_t count) {
  const i128 span = static_cast<i128>(max) - min + 1;
  if (span <= 0 || span > static_cast<i128>(kDenseKeyMaxSpan) ||
      span > static_cast<i128>(count) * static_cast<i128>(kDenseKeySpanFactor))
    return std::nullopt;
  return DenseKeyRange{min, static_cast<std::uint64_t>(span)};
}

std::optional<DenseKeyRange> dense_key_range(std::span<const std::int64_t> keys) {
  if (keys.empty()) return std::nullopt;
  std::int64_t lo = keys[0];
  std::int64_t hi = keys[0];
  for (const std::int64_t k : keys) {
    lo = k < lo ? k : lo;
    hi = k > hi ? k : hi;
  }
  return dense_key_range_of(lo, hi, keys.size());
}

bool int64_has_duplicate(std::span<const std::int64_t> keys) {
  if (keys.size() < 2) return false;
  if (const std::optional<DenseKeyRange> dense = dense_key_range(keys)) {
    std::vector<std::uint64_t> bits((dense->span + 63) / 64, 0);
    for (const std::int64_t k : keys) {
      const auto slot = static_cast<std::uint64_t>(k) - static_cast<std::uint64_t>(dense->min);
      std::uint64_t& word = bits[slot >> 6];
      const std::uint64_t bit = std::uint64_t{1} << (slot & 63);
      if (word & bit) return true;
      word |= bit;
    }
    return false;
  }
  absl::flat_hash_set<std::int64_t> seen;
  seen.reserve(keys.size());
  for (const std::int64_t k : keys)
    if (!seen.insert(k).second) return true;
  return false;
}

SortedKind index_sorted_kind(const Index& index) {
  return index.sorted_kind_cell().get_or_init([&] { return compute_sorted_kind(index); });
}

bool index_hasnans(const Index& index) {
  if (int64_backed(index.labels())) return false;
  if (const auto* dt = index.labels().source_as<DatetimeRangeSource>()) return run_holds(dt->start, dt->step, dt->len, kNaT);
  for (const IndexLabel& l : index_values_slice(index))
    if (types::label_is_missing(l)) return true;
  return false;
}

LabelKindSet label_kind_bit(const IndexLabel& label) {
  switch (label.kind()) {
    case IndexLabelKind::Int64: return kKindInt64;
    case IndexLabelKind::Utf8: return kKindUtf8;
    case IndexLabelKind::Timedelta64: return kKindTimedelta64;
    case IndexLabelKind::Datetime64: return kKindDatetime64;
    case IndexLabelKind::Float64: return kKindFloat64;
    case IndexLabelKind::Bool: return kKindBool;
    case IndexLabelKind::Object: return kKindObject;
    case IndexLabelKind::Period: return kKindPeriod;
    case IndexLabelKind::Interval: return kKindInterval;
    case IndexLabelKind::Null: return label.null_kind() == NullKind::NaT ? kKindNaTNull : kKindOtherNull;
  }
  return 0;
}

LabelKindSet index_label_kinds(const Index& index) {
  const IndexLabels& labels = index.labels();
  if (labels.len() == 0) return 0;
  if (int64_backed(labels)) return kKindInt64;
  if (labels.source_as<DatetimeRangeSource>()) return kKindDatetime64;
  if (const std::optional<LabelKindSet> cached = label_kinds_cache().find(index.id())) return *cached;
  LabelKindSet kinds = 0;
  for (const IndexLabel& l : labels.values()) kinds |= label_kind_bit(l);
  label_kinds_cache().store(index.id(), kinds);
  return kinds;
}

// ---- equality ----

bool index_labels_equal(const Index& a, const Index& b) {
  if (index_len(a) != index_len(b)) return false;
  // Equal zones make index_equals exactly this question, answered from its cache.
  if (a.tz() == b.tz()) return index_equals(a, b);
  const auto la = index_values_slice(a);
  const auto lb = index_values_slice(b);
  for (std::size_t i = 0; i < la.size(); ++i)
    if (!types::label_eq(la[i], lb[i])) return false;
  return true;
}

bool index_equals(const Index& a, const Index& b) {
  if (a.tz() != b.tz()) return false;
  if (a.id() == b.id()) return true;
  const std::uint64_t x = a.id();
  const std::uint64_t y = b.id();
  const std::pair<std::uint64_t, std::uint64_t> pair{std::min(x, y), std::max(x, y)};
  if (const std::optional<bool> cached = equality_cache().find(pair)) return *cached;
  const bool equal = label_sequences_equal(a.labels(), b.labels());
  equality_cache().store(pair, equal);
  return equal;
}

bool index_identical(const Index& a, const Index& b) {
  if (!index_equals(a, b)) return false;
  if (a.name().has_value() != b.name().has_value()) return false;
  return !a.name() || label_name_eq(*a.name(), *b.name());
}

// ---- dtype and size ----

std::string_view index_dtype_name(const Index& index) {
  switch (index.dtype_hint()) {
    case DtypeHint::Object: return "object";
    case DtypeHint::Int64: return "int64";
    case DtypeHint::Int32: return "int32";
    case DtypeHint::Float64: return "float64";
    case DtypeHint::Bool: return "bool";
    case DtypeHint::Datetime64: return "datetime64[ns]";
    case DtypeHint::Timedelta64: return "timedelta64[ns]";
    case DtypeHint::None: break;
  }
  if (index.stored_range_span()) return "int64";
  const std::string_view inferred = index_inferred_type(index);
  if (inferred == "integer") return "int64";
  if (inferred == "boolean") return "bool";
  if (inferred == "floating") return "float64";
  if (inferred == "datetime64") return "datetime64[ns]";
  if (inferred == "timedelta64") return "timedelta64[ns]";
  return "object";
}

std::string_view index_inferred_type(const Index& index) {
  const IndexLabels& labels = index.labels();
  if (labels.len() == 0) return "empty";
  if (int64_backed(labels)) return "integer";
  if (labels.source_as<Utf8BufferSource>()) return "string";  // texts are never missing
  if (labels.source_as<DatetimeRangeSource>()) return "datetime64";  // NaT included
  const std::span<const IndexLabel> v = labels.values();
  const IndexLabel* first = nullptr;
  bool any_missing = false;
  for (const IndexLabel& l : v) {
    if (types::label_is_missing(l)) {
      any_missing = true;
      continue;
    }
    if (l.is(IndexLabelKind::Object)) return "mixed";
    if (first == nullptr) {
      first = &l;
    } else if (l.kind() != first->kind() ||
               (l.is(IndexLabelKind::Period) && !(l.as_period().freq == first->as_period().freq))) {
      return "mixed";
    }
  }
  if (first != nullptr) {
    switch (first->kind()) {
      case IndexLabelKind::Int64: return "integer";
      case IndexLabelKind::Float64: return "floating";
      case IndexLabelKind::Timedelta64: return "timedelta64";
      case IndexLabelKind::Datetime64: return "datetime64";
      case IndexLabelKind::Period: return "period";
      case IndexLabelKind::Interval: return "interval";
      case IndexLabelKind::Utf8: return any_missing ? "mixed" : "string";
      case IndexLabelKind::Bool: return any_missing ? "mixed" : "boolean";
      default: return "mixed";
    }
  }
  // Every label is missing.
  const auto all = [&](auto pred) {
    for (const IndexLabel& l : v)
      if (!pred(l)) return false;
    return true;
  };
  if (all(is_datetime_or_nat)) return "datetime64";
  if (all([](const IndexLabel& l) { return l.is(IndexLabelKind::Timedelta64); })) return "timedelta64";
  if (all([](const IndexLabel& l) { return l.is(IndexLabelKind::Period); })) return "period";
  bool any_nan = false;
  for (const IndexLabel& l : v)
    if (l.is(IndexLabelKind::Float64) || (l.is(IndexLabelKind::Null) && l.null_kind() == NullKind::NaN)) any_nan = true;
  if (any_nan && all([](const IndexLabel& l) {
        return l.is(IndexLabelKind::Float64) || (l.is(IndexLabelKind::Null) && l.null_kind() != NullKind::NaT);
      }))
    return "floating";
  return "mixed";
}

std::uint64_t index_memory_usage(const Index& index, bool deep) {
  const IndexLabels& labels = index.labels();
  if (int64_backed(labels) || labels.source_as<DatetimeRangeSource>()) {
    std::uint64_t bytes = 0;
    return __builtin_mul_overflow(labels.len(), std::uint64_t{8}, &bytes) ? UINT64_MAX : bytes;
  }
  std::uint64_t total = 0;
  for (const IndexLabel& l : labels.values()) {
    std::uint64_t size = 8;
    if (l.is(IndexLabelKind::Bool)) size = 1;
    if (l.is(IndexLabelKind::Utf8)) size = deep ? saturating_add_u64(24, l.as_utf8().size()) : 24;
    total = saturating_add_u64(total, size);
  }
  return total;
}

// ---- time zone, frequency, categories ----

std::optional<std::string> index_tz(const Index& index) { return index.tz(); }
std::optional<std::string> index_freq(const Index& index) { return index.freq(); }

Index index_with_tz(Index index, std::optional<std::string_view> tz) {
  if (!tz) {
    index.set_tz(std::nullopt);
    return index;
  }
  // The zone text is checked against the zone list before anything else sees it.
  try {
    (void)types::parse_zone_text(*tz);
  } catch (types::TzError& err) {
    throw IndexEngineError::time_zone(std::move(err));
  }
  if (!all_datetime_or_nat(index))
    throw IndexEngineError::invalid_argument(
        fmt::format("a time zone ('{}') describes datetime labels only", *tz));
  index.set_tz(std::string(*tz));
  return index;
}

std::optional<std::string> combined_tz(const Index& a, const Index& b) {
  if (!a.tz() || !b.tz()) return std::nullopt;
  if (*a.tz() == *b.tz()) return a.tz();
  return std::string("UTC");
}

Index index_with_freq(Index index, std::optional<std::string> freq) {
  index.set_freq(std::move(freq));
  return index;
}

std::optional<std::string> freq_after_take(const std::optional<std::string>& freq,
                                           std::span<const std::int64_t> positions) {
  if (!freq) return std::nullopt;
  if (positions.empty()) return freq;
  std::int64_t step = 1;
  if (positions.size() >= 2) {
    for (const std::int64_t p : positions)
      if (p < 0) return std::nullopt;
    step = positions[1] - positions[0];  // both non-negative: no overflow
    for (std::size_t i = 2; i < positions.size(); ++i)
      if (positions[i] - positions[i - 1] != step) return std::nullopt;
  }
  if (step == 0) return std::nullopt;
  return scale_freq_text(*freq, step);
}

std::optional<std::string> scale_freq_text(std::string_view freq, std::int64_t factor) {
  const std::optional<FreqMultiplier> split = split_freq_multiplier(freq);
  if (!split) return std::nullopt;
  std::int64_t product = 0;
  if (__builtin_mul_overflow(split->multiplier, factor, &product)) return std::nullopt;
  if (product == 1) return split->unit;
  return fmt::format("{}{}", product, split->unit);
}

std::optional<FreqMultiplier> split_freq_multiplier(std::string_view freq) {
  std::size_t i = 0;
  bool negative = false;
  if (i < freq.size() && (freq[i] == '+' || freq[i] == '-')) {
    negative = freq[i] == '-';
    ++i;
  }
  const std::size_t digits_start = i;
  i128 magnitude = 0;
  while (i < freq.size() && freq[i] >= '0' && freq[i] <= '9') {
    magnitude = magnitude * 10 + (freq[i] - '0');
    if (magnitude > static_cast<i128>(INT64_MAX) + 1) return std::nullopt;
    ++i;
  }
  std::int64_t multiplier = negative ? -1 : 1;
  if (i > digits_start) {
    const i128 value = negative ? -magnitude : magnitude;
    if (value > INT64_MAX) return std::nullopt;
    multiplier = static_cast<std::int64_t>(value);
  }
  if (i >= freq.size()) return std::nullopt;  // empty text or empty unit
  return FreqMultiplier{multiplier, std::string(freq.substr(i))};
}

Index index_with_categories(Index index, std::optional<IndexCategories> categories) {
  if (!categories) {
    index.set_categories(nullptr);
    return index;
  }
  if (!labels_fit_categories(index, *categories))
    throw IndexEngineError::invalid_argument("a categorical index's labels must be among its categories");
  index.set_categories(std::make_shared<const IndexCategories>(*std::move(categories)));
  return index;
}

}  // namespace qv::index
