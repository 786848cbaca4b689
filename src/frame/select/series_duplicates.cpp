#include "frame/select/series_duplicates.h"

#include <algorithm>

#include "columnar/gather/gather.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/series_utils.h"
#include "frame/select/column_membership.h"
#include "frame/select/key_table.h"
#include "index/index_meta.h"
#include "types/error.h"
#include "types/scalar_keys.h"

namespace qv::frame {

namespace {
namespace series_duplicates_local {

using types::Scalar;
using types::ScalarKey;
using types::ScalarKeyHash;

// Int64 with a span too wide for a direct table: the hashed rule.
DuplicateFlags sd_hashed(std::span<const std::int64_t> values, DuplicateKeep keep) {
  switch (keep) {
    case DuplicateKeep::First: return mark_repeated_keys(values, false);
    case DuplicateKeep::Last: return mark_repeated_keys(values, true);
    case DuplicateKeep::Neither: return mark_shared_keys(values);
  }
  QV_PANIC("keep mode in range");
}

// Nanoseconds, every row valid and none NaT: eight values per step, so the common
// all-present column costs one light pass.
bool sd_any_nat(std::span<const std::int64_t> values) {
  const std::uint64_t n = values.size();
  std::uint64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    bool hit = false;
    for (std::uint64_t k = 0; k < 8; ++k) hit |= values[i + k] == types::kNaT;
    if (hit) return true;
  }
  for (; i < n; ++i) {
    if (values[i] == types::kNaT) return true;
  }
  return false;
}

std::optional<DuplicateFlags> sd_time_flags(const Series& series, DuplicateKeep keep, bool datetime) {
  if (series.categorical || series.values.categories()) return std::nullopt;
  const auto values = datetime ? columnar::column_datetime_i64_slice(series.values)
                               : columnar::column_timedelta_i64_slice(series.values);
  if (!values || !columnar::validity_all_valid(series.values.validity()) || sd_any_nat(*values)) return std::nullopt;
  return hashed_int64_duplicate_flags(*values, keep);
}

std::string_view sd_text_at(const columnar::Utf8View& v, std::uint64_t row) {
  const std::uint64_t begin = v.offsets[row];
  return {v.bytes.data() + begin, v.offsets[row + 1] - begin};
}

}  // namespace series_duplicates_local
}  // namespace

DuplicateFlags text_duplicate_flags(const columnar::Utf8View& view, DuplicateKeep keep) {
  using series_duplicates_local::sd_text_at;
  const std::uint64_t n = view.rows();
  DuplicateFlags flags(n, 0);
  if (keep == DuplicateKeep::Neither) {
    TextCounts counts;
    counts.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) ++counts[sd_text_at(view, i)];
    for (std::uint64_t i = 0; i < n; ++i) flags[i] = text_count_flag(counts, sd_text_at(view, i)) ? 1 : 0;
    return flags;
  }
  TextSeenSet seen;
  seen.reserve(n);
  const bool backward = keep == DuplicateKeep::Last;
  for (std::uint64_t k = 0; k < n; ++k) {
    const std::uint64_t i = backward ? n - 1 - k : k;
    flags[i] = text_seen_flag(seen, sd_text_at(view, i)) ? 1 : 0;
  }
  return flags;
}

namespace {
namespace series_duplicates_local {

// Every value through its key: missing kinds stay apart, periods keep their frequency.
DuplicateFlags sd_general_flags(std::span<const Scalar> values, DuplicateKeep keep) {
  const std::uint64_t n = values.size();
  DuplicateFlags flags(n, 0);
  if (keep == DuplicateKeep::Neither) {
    absl::flat_hash_map<ScalarKey, std::uint64_t, ScalarKeyHash> counts;
    counts.reserve(n);
    for (const Scalar& v : values) ++counts[types::scalar_key(v)];
    for (std::uint64_t i = 0; i < n; ++i) flags[i] = counts.find(types::scalar_key(values[i]))->second >= 2 ? 1 : 0;
    return flags;
  }
  absl::flat_hash_set<ScalarKey, ScalarKeyHash> seen;
  seen.reserve(n);
  const bool backward = keep == DuplicateKeep::Last;
  for (std::uint64_t k = 0; k < n; ++k) {
    const std::uint64_t i = backward ? n - 1 - k : k;
    flags[i] = seen.insert(types::scalar_key(values[i])).second ? 0 : 1;
  }
  return flags;
}

bool sd_is_categorical(const Series& series) { return series.categorical.has_value() || series.values.categories() != nullptr; }

// The values of a categorical Series as plain values, so equal categories meet.
Series sd_decoded(const Series& series) {
  if (series.categorical) return series_decode_categories(series);
  Series tmpl = series_clone(series);
  tmpl.categorical = *series.values.categories();
  return series_decode_categories(tmpl);
}

// The first path that reads the values directly, else the general one.
DuplicateFlags sd_flags(const Series& series, DuplicateKeep keep) {
  if (sd_is_categorical(series)) return sd_flags(sd_decoded(series), keep);
  const Column& column = series.values;
  if (const auto ints = columnar::column_i64_slice(column)) return int64_duplicate_flags(*ints, keep);
  if (auto flags = datetime_duplicate_flags(series, keep)) return std::move(*flags);
  if (auto flags = timedelta_duplicate_flags(series, keep)) return std::move(*flags);
  if (column_is_all_text(column)) {
    if (const auto view = columnar::column_utf8_view(column)) return text_duplicate_flags(*view, keep);
  }
  if (const auto floats = columnar::column_f64_with_validity(column)) {
    return f64_duplicated_marks(floats->values, floats->values.size(), *floats->validity, keep);
  }
  return sd_general_flags(columnar::column_values(column), keep);
}

}  // namespace series_duplicates_local
}  // namespace

using namespace series_duplicates_local;

DuplicateFlags hashed_int64_duplicate_flags(std::span<const std::int64_t> values, DuplicateKeep keep) {
  return sd_hashed(values, keep);
}

DuplicateFlags int64_duplicate_flags(std::span<const std::int64_t> values, DuplicateKeep keep) {
  const std::uint64_t n = values.size();
  if (n == 0) return {};
  const std::optional<Int64Span> range = int64_small_span(values, dense_span_cap(n));
  if (!range) return sd_hashed(values, keep);
  const auto base = static_cast<std::uint64_t>(range->min);
  // One byte per slot: 0 unseen, 1 seen once, 2 seen again (the last only for Neither).
  std::vector<std::uint8_t> seen(range->span, 0);
  DuplicateFlags flags(n);
  if (keep == DuplicateKeep::Neither) {
    for (std::int64_t v : values) {
      std::uint8_t& c = seen[static_cast<std::uint64_t>(v) - base];
      c = c == 0 ? 1 : 2;
    }
    for (std::uint64_t i = 0; i < n; ++i) flags[i] = seen[static_cast<std::uint64_t>(values[i]) - base] > 1;
    return flags;
  }
  const bool backward = keep == DuplicateKeep::Last;
  for (std::uint64_t k = 0; k < n; ++k) {
    const std::uint64_t i = backward ? n - 1 - k : k;
    std::uint8_t& s = seen[static_cast<std::uint64_t>(values[i]) - base];
    flags[i] = s;
    s = 1;
  }
  return flags;
}

std::optional<DuplicateFlags> datetime_duplicate_flags(const Series& series, DuplicateKeep keep) {
  return sd_time_flags(series, keep, true);
}

std::optional<DuplicateFlags> timedelta_duplicate_flags(const Series& series, DuplicateKeep keep) {
  return sd_time_flags(series, keep, false);
}

bool text_seen_flag(TextSeenSet& seen, std::string_view text) { return !seen.insert(text).second; }

bool text_count_flag(const TextCounts& counts, std::string_view text) {
  const auto it = counts.find(text);
  return it != counts.end() && it->second > 1;
}

std::vector<std::uint64_t> unflagged_positions(std::span<const std::uint8_t> flags) {
  std::vector<std::uint64_t> out;
  out.reserve(flags.size());
  for (std::uint64_t i = 0; i < flags.size(); ++i) {
    if (flags[i] == 0) out.push_back(i);
  }
  return out;
}

std::vector<types::IndexLabel> gather_labels_at(const Index& index, std::span<const std::uint64_t> positions) {
  const std::span<const types::IndexLabel> labels = index::index_values_slice(index);
  std::vector<types::IndexLabel> out;
  out.reserve(positions.size());
  for (std::uint64_t p : positions) {
    if (p >= labels.size()) QV_PANIC("pos in bounds");
    out.push_back(labels[p]);
  }
  return out;
}

Column gather_values_at(const Column& values, std::span<const std::uint64_t> positions) {
  const std::uint64_t n = columnar::column_len(values);
  for (std::uint64_t p : positions) {
    if (p >= n) QV_PANIC("pos in bounds");
  }
  return columnar::column_take(values, positions);
}

Series bool_series_like(const Series& series, DuplicateFlags flags) {
  return series_new(series.name, index_clone(series.index), columnar::column_from_bool_vec(std::move(flags)));
}

Series series_duplicated(const Series& series, DuplicateKeep keep) {
  if (index::index_is_empty(series.index)) return bool_series_like(series, {});
  return bool_series_like(series, sd_flags(series, keep));
}

Series series_drop_duplicates(const Series& series, DuplicateKeep keep) {
  if (index::index_is_empty(series.index)) return series_clone(series);
  const std::vector<std::uint64_t> kept = unflagged_positions(sd_flags(series, keep));
  // The source column at the kept rows keeps the dtype, zone, width and categories that
  // a rebuild from plain values would have to restore.
  Series out = series_new(series.name, index::index_from_labels_like(series.index, gather_labels_at(series.index, kept)),
                          gather_values_at(series.values, kept));
  out.categorical = series.categorical;
  out.sparse = series.sparse;
  return out;
}

}  // namespace qv::frame
