#include "frame/reductions/value_count_kernels.h"

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "columnar/parallel/fan_out.h"
#include "columnar/parallel/fan_out_texts.h"
#include "columnar/parallel/worker_pool.h"
#include "types/error.h"
#include "types/float_text.h"
#include "types/index_label.h"
#include "types/time_text.h"

namespace qv::frame {

namespace {
namespace value_count_kernels_local {

constexpr std::uint64_t kSampleCap = 2048;

std::uint64_t fmix64(std::uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdULL;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ULL;
  k ^= k >> 33;
  return k;
}

void place(F64CountTable& table, std::uint64_t key, std::uint64_t payload) {
  const std::uint64_t mask = table.slots - 1;
  for (std::uint64_t slot = fmix64(key) & mask;; slot = (slot + 1) & mask) {
    if (table.payloads[slot] == kF64CountEmpty) {
      table.keys[slot] = key;
      table.payloads[slot] = payload;
      return;
    }
  }
}

// Number of equal neighbours after sorting the bit patterns.
std::uint64_t sorted_repeats(std::vector<std::uint64_t>& bits) {
  std::sort(bits.begin(), bits.end());
  std::uint64_t repeats = 0;
  for (std::size_t i = 1; i < bits.size(); ++i) repeats += bits[i] == bits[i - 1] ? 1 : 0;
  return repeats;
}

std::uint64_t sample_stride(std::uint64_t n) { return n >= kSampleCap ? n / kSampleCap : 1; }

}  // namespace value_count_kernels_local
}  // namespace

namespace vck = value_count_kernels_local;

F64CountTable f64_count_table_new(std::uint64_t slots) {
  QV_CHECK(slots != 0 && std::has_single_bit(slots), "count table slots are a power of two");
  F64CountTable table;
  table.keys.assign(slots, 0);
  table.payloads.assign(slots, kF64CountEmpty);
  table.slots = slots;
  return table;
}

std::optional<std::uint64_t> f64_count_table_find(const F64CountTable& table, std::uint64_t key) {
  const std::uint64_t mask = table.slots - 1;
  for (std::uint64_t slot = vck::fmix64(key) & mask;; slot = (slot + 1) & mask) {
    if (table.payloads[slot] == kF64CountEmpty) return std::nullopt;
    if (table.keys[slot] == key) return slot;
  }
}

void f64_count_table_insert(F64CountTable& table, std::uint64_t key, std::uint64_t payload) {
  if (table.slots < 2 * table.entries + 2) {
    F64CountTable grown = f64_count_table_new(table.slots * 2);
    for (std::uint64_t s = 0; s < table.slots; ++s) {
      if (table.payloads[s] != kF64CountEmpty) vck::place(grown, table.keys[s], table.payloads[s]);
    }
    grown.entries = table.entries;
    table = std::move(grown);
  }
  vck::place(table, key, payload);
  ++table.entries;
}

std::uint64_t canonical_f64_bits(double x) { return std::bit_cast<std::uint64_t>(x == 0.0 ? 0.0 : x); }

std::vector<I64CountPair> count_i64_first_seen(std::span<const std::int64_t> values) {
  absl::flat_hash_map<std::int64_t, std::size_t> position;
  position.reserve(values.size());
  std::vector<I64CountPair> out;
  for (const std::int64_t v : values) {
    if (v == types::kNaT) continue;
    const auto [it, fresh] = position.try_emplace(v, out.size());
    if (fresh) {
      out.push_back({v, 1});
    } else {
      ++out[it->second].count;
    }
  }
  return out;
}

bool f64_sample_low_cardinality(std::span<const double> values) {
  const std::uint64_t m = std::min<std::uint64_t>(values.size(), vck::kSampleCap);
  F64CountTable table = f64_count_table_new(4096);
  for (std::uint64_t i = 0; i < m; ++i) {
    if (std::isnan(values[i])) continue;
    const std::uint64_t key = canonical_f64_bits(values[i]);
    if (!f64_count_table_find(table, key)) f64_count_table_insert(table, key, 0);
  }
  return m >= 4 * table.entries;
}

std::optional<std::vector<F64CountEntry>> value_counts_f64_all_unique(std::span<const double> values) {
  const std::uint64_t n = values.size();
  if (n <= 127) return std::nullopt;
  const std::uint64_t stride = vck::sample_stride(n);
  const std::uint64_t samples = std::min<std::uint64_t>(vck::kSampleCap, (n - 1) / stride + 1);
  std::vector<std::uint64_t> bits;
  bits.reserve(samples);
  for (std::uint64_t k = 0; k < samples; ++k) bits.push_back(canonical_f64_bits(values[k * stride]));
  if (bits.size() < 64 * vck::sorted_repeats(bits)) return std::nullopt;

  std::vector<F64CountEntry> entries;
  entries.reserve(n);
  bits.clear();
  bits.reserve(n);
  for (const double x : values) {
    const std::uint64_t key = canonical_f64_bits(x);
    entries.push_back({std::bit_cast<double>(key), x, 1});
    bits.push_back(key);
  }
  if (vck::sorted_repeats(bits) != 0) return std::nullopt;
  return entries;
}

std::optional<std::vector<F64CountEntry>> value_counts_f64_all_unique_masked(std::span<const double> values,
                                                                             const columnar::ValidityMask& validity) {
  const std::uint64_t n = values.size();
  if (n <= 127) return std::nullopt;
  const std::uint64_t stride = vck::sample_stride(n);
  std::vector<std::uint64_t> bits;
  for (std::uint64_t i = 0; i < n && bits.size() < vck::kSampleCap; i += stride) {
    if (columnar::validity_is_valid(validity, i)) bits.push_back(canonical_f64_bits(values[i]));
  }
  if (bits.size() < 128) return std::nullopt;
  if (bits.size() < 64 * vck::sorted_repeats(bits)) return std::nullopt;

  std::vector<F64CountEntry> entries;
  bits.clear();
  for (std::uint64_t i = 0; i < n; ++i) {
    if (!columnar::validity_is_valid(validity, i)) continue;
    const std::uint64_t key = canonical_f64_bits(values[i]);
    entries.push_back({std::bit_cast<double>(key), values[i], 1});
    bits.push_back(key);
  }
  if (vck::sorted_repeats(bits) != 0) return std::nullopt;
  return entries;
}

void sort_counts_descending(std::vector<F64CountEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const F64CountEntry& a, const F64CountEntry& b) { return a.count > b.count; });
}

std::pair<std::vector<types::IndexLabel>, std::vector<types::Scalar>> value_count_pairs_f64(
    std::vector<F64CountEntry> entries) {
  using Pairs = std::pair<std::vector<types::IndexLabel>, std::vector<types::Scalar>>;
  const auto build = [&entries](std::uint64_t start, std::uint64_t end) {
    Pairs out;
    out.first.reserve(end - start);
    out.second.reserve(end - start);
    for (std::uint64_t i = start; i < end; ++i) {
      constexpr std::uint64_t kMax = std::numeric_limits<std::int64_t>::max();
      out.first.push_back(types::IndexLabel::float64(entries[i].value));
      out.second.push_back(types::Scalar::int64(static_cast<std::int64_t>(std::min(entries[i].count, kMax))));
    }
    return out;
  };
  const std::uint64_t k = entries.size();
  const std::uint64_t pool = columnar::worker_pool_size();
  if (k < 16384 || pool < 2) return build(0, k);
  const std::uint64_t workers = std::min<std::uint64_t>(pool, 8);
  std::vector<Pairs> chunks = columnar::par_chunk_results_or_reject(
      k, columnar::ceil_div(k, workers), build, columnar::fan_out_text::kValueCounts);
  Pairs out;
  out.first.reserve(k);
  out.second.reserve(k);
  for (auto& chunk : chunks) {
    std::move(chunk.first.begin(), chunk.first.end(), std::back_inserter(out.first));
    std::move(chunk.second.begin(), chunk.second.end(), std::back_inserter(out.second));
  }
  return out;
}

types::IndexLabel scalar_to_label(const types::Scalar& value) {
  using types::IndexLabel;
  using types::ScalarTag;
  switch (value.tag()) {
    case ScalarTag::Bool: return IndexLabel::utf8(value.as_bool() ? "True" : "False");
    case ScalarTag::Int64: return IndexLabel::int64(value.as_int64());
    case ScalarTag::Float64: return IndexLabel::utf8(types::float_debug_text(value.as_f64()));
    case ScalarTag::Utf8: return IndexLabel::utf8(value.as_utf8());
    case ScalarTag::Timedelta64: return IndexLabel::utf8(types::format_timedelta_ns(value.as_timedelta_ns()));
    case ScalarTag::Datetime64: return IndexLabel::utf8(types::format_datetime_ns(value.as_datetime_ns()));
    case ScalarTag::Period: return IndexLabel::period(value.as_period());
    case ScalarTag::Interval: return IndexLabel::interval(value.as_interval());
    case ScalarTag::Object: return IndexLabel::object(value.as_object());
    case ScalarTag::Null: break;
  }
  return IndexLabel::null(value.null_kind() == types::NullKind::NaT ? types::NullKind::NaT : types::NullKind::NaN);
}

}  // namespace qv::frame
