#include "frame/select/row_duplicates.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "columnar/parallel/fan_out.h"
#include "columnar/parallel/worker_pool.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "frame/select/key_table.h"
#include "frame/select/series_duplicates.h"
#include "types/scalar_keys.h"
#include "types/dtype.h"

namespace qv::frame {

namespace {
namespace row_duplicates_local {

using index::DuplicateKeep;
using RkKind = RowKeyColumns::Kind;

constexpr std::uint64_t kRdNoRow = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kRdSerialRows = 8191;
// Kind markers mixed before each value, so a missing value never hashes like a present one.
constexpr std::uint64_t kRdMissingMark = 0x6d697373696e6721ULL;

std::uint64_t rd_mix(std::uint64_t h, std::uint64_t v) { return splitmix64_mix(h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2))); }

std::uint64_t rd_fnv1a(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

std::string_view rd_utf8_at(const columnar::Utf8View& v, std::uint64_t row) {
  const std::uint64_t begin = v.offsets[row];
  return {v.bytes.data() + begin, v.offsets[row + 1] - begin};
}

bool rd_f64_present(const RowKeyColumns::Key& key, std::uint64_t row) {
  const double x = key.f64[row];
  return x == x && (key.validity == nullptr || columnar::validity_is_valid(*key.validity, row));
}

// Rows in scan order, each compared only against the distinct rows of its own hash. The
// table maps a hash to the first distinct row; later distinct rows of that hash chain on.
// Calls on_row(row, representative) with the equal row met first in scan order.
template <class OnRow>
void rd_scan_distinct(const RowKeyColumns& columns, std::span<const std::uint64_t> hashes,
                   std::span<const std::uint64_t> rows, const OnRow& on_row) {
  KeyTable table(rows.size(), /*with_payload=*/true);
  std::unordered_map<std::uint64_t, std::uint64_t> next;  // chain links, only on hash collisions
  for (std::uint64_t row : rows) {
    bool inserted = false;
    // The payload is the first distinct row of this hash, plus one (0: none yet).
    std::uint64_t* head = table.find_or_insert(hashes[row], inserted);
    std::uint64_t rep = *head == 0 ? kRdNoRow : *head - 1;
    std::uint64_t last = kRdNoRow;
    while (rep != kRdNoRow && !frame_rows_equal(columns, rep, row)) {
      last = rep;
      auto it = next.find(rep);
      rep = it == next.end() ? kRdNoRow : it->second;
    }
    if (rep == kRdNoRow) {
      if (last == kRdNoRow) {
        *head = row + 1;
      } else {
        next.emplace(last, row);
      }
      on_row(row, row);
    } else {
      on_row(row, rep);
    }
  }
}

std::vector<std::uint64_t> rd_all_rows(std::uint64_t n, bool backward) {
  std::vector<std::uint64_t> rows(n);
  for (std::uint64_t k = 0; k < n; ++k) rows[k] = backward ? n - 1 - k : k;
  return rows;
}

std::vector<std::uint8_t> rd_hashed_row_flags(const RowKeyColumns& columns, std::uint64_t n, DuplicateKeep keep) {
  const std::uint64_t workers = n <= kRdSerialRows ? 1 : std::min(columnar::worker_pool_size(), n);
  std::vector<std::uint64_t> hashes(n);
  if (workers > 1) {
    const std::uint64_t chunk = (n + workers - 1) / workers;
    columnar::par_chunks_indexed(std::span<std::uint64_t>(hashes), chunk,
                                 [&columns](std::span<std::uint64_t> out, std::uint64_t index, std::uint64_t len) {
                                   frame_row_hash_chunk(columns, index * len, out);
                                 });
  } else {
    frame_row_hash_chunk(columns, 0, hashes);
  }
  std::vector<std::uint8_t> flags(n, 0);
  if (keep == DuplicateKeep::Neither) {
    std::vector<std::uint64_t> rep_of(n);
    std::vector<std::uint8_t> seen_twice(n, 0);
    const std::vector<std::uint64_t> rows = rd_all_rows(n, false);
    rd_scan_distinct(columns, hashes, rows, [&](std::uint64_t row, std::uint64_t rep) {
      rep_of[row] = rep;
      if (rep != row) seen_twice[rep] = 1;
    });
    for (std::uint64_t i = 0; i < n; ++i) flags[i] = seen_twice[rep_of[i]];
    return flags;
  }
  const bool backward = keep == DuplicateKeep::Last;
  if (workers > 1 && !backward) {
    // Equal rows hash equal, so each hash partition finds its repeats on its own.
    std::vector<std::vector<std::uint64_t>> parts(workers);
    for (std::uint64_t i = 0; i < n; ++i) parts[hashes[i] % workers].push_back(i);
    const auto found = columnar::par_partitions_scope(
        std::span<const std::vector<std::uint64_t>>(parts),
        [&](const std::vector<std::uint64_t>& part) { return frame_dedup_partition(part, hashes, columns); },
        "duplicated");
    for (const auto& list : found) {
      for (std::uint64_t row : list) flags[row] = 1;
    }
    return flags;
  }
  const std::vector<std::uint64_t> rows = rd_all_rows(n, backward);
  rd_scan_distinct(columns, hashes, rows, [&](std::uint64_t row, std::uint64_t rep) { flags[row] = rep != row ? 1 : 0; });
  return flags;
}

std::vector<std::uint8_t> rd_single_f64_flags(const columnar::F64WithValidity& view, DuplicateKeep keep) {
  // The NaN key stands for every missing row: no present value has it.
  const bool all_valid = columnar::validity_all_valid(*view.validity);
  std::vector<std::uint64_t> keys(view.values.size());
  for (std::uint64_t i = 0; i < keys.size(); ++i) {
    const bool valid = all_valid || columnar::validity_is_valid(*view.validity, i);
    keys[i] = valid ? canonical_f64_key(view.values[i]) : kCanonicalNanKey;
  }
  return duplicated_flags_from_keys(keys, keep);
}

// Several int64 columns of small spans: one mixed-radix key per row, or none when a span
// or the product of spans is too large.
std::optional<std::vector<std::uint64_t>> rd_dense_row_keys(std::span<const std::span<const std::int64_t>> columns,
                                                         std::uint64_t n) {
  const std::uint64_t span_cap = dense_span_cap(n);
  std::vector<std::int64_t> mins;
  std::vector<std::uint64_t> spans;
  std::int64_t product = 1;
  for (const auto values : columns) {
    const std::optional<Int64Span> range = int64_small_span(values.first(n), span_cap);
    if (!range) return std::nullopt;
    if (__builtin_mul_overflow(product, static_cast<std::int64_t>(range->span), &product)) return std::nullopt;
    mins.push_back(range->min);
    spans.push_back(range->span);
  }
  std::vector<std::uint64_t> keys(n, 0);
  for (std::uint64_t j = 0; j < columns.size(); ++j) {
    const auto values = columns[j];
    const std::uint64_t radix = spans[j];
    const auto lo = static_cast<std::uint64_t>(mins[j]);
    for (std::uint64_t i = 0; i < n; ++i) keys[i] = keys[i] * radix + (static_cast<std::uint64_t>(values[i]) - lo);
  }
  return keys;
}

}  // namespace row_duplicates_local
}  // namespace

using namespace row_duplicates_local;

std::vector<std::uint64_t> resolve_subset_positions(const DataFrame& frame,
                                                    const std::optional<std::vector<std::string>>& names) {
  const std::vector<std::string_view> all = frame_column_names(frame);
  std::vector<std::uint64_t> out;
  if (!names) {
    for (std::uint64_t j = 0; j < all.size(); ++j) out.push_back(j);
    return out;
  }
  std::unordered_set<std::string_view> met;
  for (const std::string& name : *names) {
    const bool first_time = met.insert(name).second;
    bool found = false;
    for (std::uint64_t j = 0; j < all.size(); ++j) {
      if (all[j] != name) continue;
      found = true;
      if (first_time) out.push_back(j);
    }
    if (!found) throw FrameError::compatibility_rejected(fmt::format("column '{}' not found", name));
  }
  return out;
}

std::vector<std::uint8_t> duplicated_flags_from_keys(std::span<const std::uint64_t> keys, index::DuplicateKeep keep) {
  switch (keep) {
    case DuplicateKeep::First: return mark_repeated_keys(keys, false);
    case DuplicateKeep::Last: return mark_repeated_keys(keys, true);
    case DuplicateKeep::Neither: return mark_shared_keys(keys);
  }
  QV_PANIC("keep mode in range");
}

RowKeyColumns row_key_columns(std::span<const Column* const> columns) {
  RowKeyColumns out;
  out.keys.resize(columns.size());
  bool typed = true;
  for (std::uint64_t j = 0; j < columns.size() && typed; ++j) {
    const Column& column = *columns[j];
    RowKeyColumns::Key& key = out.keys[j];
    if (auto f = columnar::column_f64_with_validity(column)) {
      key.kind = RkKind::F64;
      key.f64 = f->values;
      key.validity = columnar::validity_all_valid(*f->validity) ? nullptr : f->validity;
    } else if (auto i = columnar::column_i64_slice(column)) {
      key.kind = RkKind::I64;
      key.i64 = *i;
    } else if (auto u = columnar::column_utf8_view(column)) {
      key.kind = RkKind::Utf8;
      key.utf8 = *u;
    } else {
      typed = false;
    }
  }
  if (!typed) {
    for (std::uint64_t j = 0; j < columns.size(); ++j) {
      out.keys[j] = RowKeyColumns::Key{};
      out.keys[j].kind = RkKind::Generic;
      out.keys[j].values = columnar::column_values(*columns[j]);
    }
  }
  return out;
}

bool frame_rows_equal(const RowKeyColumns& columns, std::uint64_t a, std::uint64_t b) {
  for (const RowKeyColumns::Key& key : columns.keys) {
    switch (key.kind) {
      case RkKind::F64: {
        const bool pa = rd_f64_present(key, a);
        const bool pb = rd_f64_present(key, b);
        if (pa != pb) return false;
        if (pa && !(key.f64[a] == key.f64[b])) return false;
        break;
      }
      case RkKind::I64:
        if (key.i64[a] != key.i64[b]) return false;
        break;
      case RkKind::Utf8:
        if (rd_utf8_at(key.utf8, a) != rd_utf8_at(key.utf8, b)) return false;
        break;
      case RkKind::Generic: {
        const types::Scalar& x = key.values[a];
        const types::Scalar& y = key.values[b];
        const bool mx = x.is_missing();
        const bool my = y.is_missing();
        if (mx != my) return false;
        if (!mx && !(types::scalar_key(x) == types::scalar_key(y))) return false;
        break;
      }
    }
  }
  return true;
}

std::uint64_t row_hash(const RowKeyColumns& columns, std::uint64_t row) {
  std::uint64_t h = splitmix64_mix(columns.keys.size() + 0x51ed27ULL);
  for (const RowKeyColumns::Key& key : columns.keys) {
    switch (key.kind) {
      case RkKind::F64:
        h = rd_f64_present(key, row) ? rd_mix(rd_mix(h, 1), canonical_f64_key(key.f64[row])) : rd_mix(h, kRdMissingMark);
        break;
      case RkKind::I64: h = rd_mix(rd_mix(h, 2), static_cast<std::uint64_t>(key.i64[row])); break;
      case RkKind::Utf8: h = rd_mix(rd_mix(h, 3), rd_fnv1a(rd_utf8_at(key.utf8, row))); break;
      case RkKind::Generic: h = mix_scalar_into_row_hash(h, key.values[row]); break;
    }
  }
  return h;
}

std::vector<const Column*> key_columns_at_positions(const DataFrame& frame, std::span<const std::uint64_t> positions) {
  std::vector<const Column*> columns;
  columns.reserve(positions.size());
  for (std::uint64_t j : positions) {
    const Column* column = frame_column_at(frame, j);
    if (column == nullptr) QV_PANIC("selected column must exist");
    columns.push_back(column);
  }
  return columns;
}

std::uint64_t mix_scalar_into_row_hash(std::uint64_t hash, const types::Scalar& value) {
  if (value.is_missing()) return rd_mix(hash, kRdMissingMark);
  return rd_mix(rd_mix(hash, 4), types::hash_label(types::scalar_key(value)));
}

void frame_row_hash_chunk(const RowKeyColumns& columns, std::uint64_t first_row, std::span<std::uint64_t> out) {
  for (std::uint64_t k = 0; k < out.size(); ++k) out[k] = row_hash(columns, first_row + k);
}

std::vector<std::uint64_t> frame_dedup_partition(std::span<const std::uint64_t> partition,
                                                 std::span<const std::uint64_t> hashes, const RowKeyColumns& columns) {
  std::vector<std::uint64_t> repeats;
  rd_scan_distinct(columns, hashes, partition, [&](std::uint64_t row, std::uint64_t rep) {
    if (rep != row) repeats.push_back(row);
  });
  return repeats;
}

std::vector<std::uint8_t> frame_duplicated_flags(const DataFrame& frame,
                                                 const std::optional<std::vector<std::string>>& names,
                                                 index::DuplicateKeep keep) {
  return frame_duplicated(frame, resolve_subset_positions(frame, names), keep);
}

std::vector<std::uint8_t> frame_duplicated(const DataFrame& frame, std::span<const std::uint64_t> positions,
                                           index::DuplicateKeep keep) {
  const std::vector<const Column*> columns = key_columns_at_positions(frame, positions);
  const std::uint64_t n = frame_row_count(frame);
  if (columns.size() == 1) {
    const Column& column = *columns[0];
    if (auto f = columnar::column_f64_with_validity(column)) return rd_single_f64_flags(*f, keep);
    if (auto i = columnar::column_i64_slice(column)) return int64_duplicate_flags(*i, keep);
    if (auto u = columnar::column_utf8_view(column)) return text_duplicate_flags(*u, keep);
  }
  if (columns.size() >= 2) {
    std::vector<std::span<const std::int64_t>> ints;
    for (const Column* column : columns) {
      auto i = columnar::column_i64_slice(*column);
      if (!i) break;
      ints.push_back(*i);
    }
    if (ints.size() == columns.size()) {
      if (auto keys = rd_dense_row_keys(ints, n)) return duplicated_flags_from_keys(*keys, keep);
    }
  }
  return rd_hashed_row_flags(row_key_columns(columns), n, keep);
}

}  // namespace qv::frame
