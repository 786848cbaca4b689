#include "frame/reductions/mode_series.h"

#include <absl/container/flat_hash_map.h>
#include <absl/hash/hash.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "columnar/sort/position_sort.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "index/index_build.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace mode_series_local {

using types::NullKind;
using types::Scalar;
using types::ScalarTag;

struct Entry {
  Scalar value;
  std::uint64_t count;
};

// Counts by a typed key, first occurrence kept.
template <class Key, class Hash = absl::Hash<Key>, class Eq = std::equal_to<Key>>
class Tally {
 public:
  void add(const Key& key, const auto& make_value) {
    const auto [it, fresh] = position_.try_emplace(key, entries_.size());
    if (fresh) {
      entries_.push_back({make_value(), 1});
    } else {
      ++entries_[it->second].count;
    }
  }
  std::vector<Entry> take() { return std::move(entries_); }

 private:
  absl::flat_hash_map<Key, std::size_t, Hash, Eq> position_;
  std::vector<Entry> entries_;
};

std::vector<Entry> count_floats(std::span<const double> values, const columnar::ValidityMask& validity) {
  Tally<std::uint64_t> tally;
  const bool all_valid = columnar::validity_all_valid(validity);
  for (std::uint64_t i = 0; i < values.size(); ++i) {
    const double x = values[i];
    if (std::isnan(x) || (!all_valid && !columnar::validity_is_valid(validity, i))) continue;
    tally.add(std::bit_cast<std::uint64_t>(x == 0.0 ? 0.0 : x), [x] { return Scalar::float64(x); });
  }
  return tally.take();
}

std::vector<Entry> count_ints(std::span<const std::int64_t> values) {
  Tally<std::int64_t> tally;
  for (const std::int64_t v : values) tally.add(v, [v] { return Scalar::int64(v); });
  return tally.take();
}

std::vector<Entry> count_scalars(std::span<const Scalar> values, bool dropna) {
  Tally<types::ScalarKey, types::ScalarKeyHash> tally;
  for (const Scalar& v : values) {
    if (dropna && v.is_missing()) continue;
    tally.add(types::scalar_key(v), [&v] { return v; });
  }
  return tally.take();
}

Scalar normalised(const Scalar& v) {
  switch (v.tag()) {
    case ScalarTag::Float64:
      if (std::isnan(v.as_f64())) return Scalar::null(NullKind::NaN);
      return v.as_f64() == 0.0 ? Scalar::float64(0.0) : v;
    case ScalarTag::Timedelta64:
    case ScalarTag::Datetime64:
    case ScalarTag::Period: return v.is_missing() ? Scalar::null(NullKind::NaT) : v;
    default: return v;
  }
}

std::vector<Entry> count_series(const Series& series, bool dropna) {
  const Column& column = series.values;
  if (column.dtype().is(types::DTypeKind::Float64)) {
    if (const auto floats = columnar::column_f64_with_validity(column)) {
      if (dropna || columnar::validity_all_valid(*floats->validity)) return count_floats(floats->values, *floats->validity);
    }
  }
  if (const auto ints = columnar::column_i64_slice(column)) return count_ints(*ints);
  return count_scalars(columnar::column_values(column), dropna);
}

// The source's dtype when the modes fit it, else the dtype they infer.
Column mode_column(const types::DType& dtype, std::vector<Scalar> modes) {
  try {
    return columnar::column_new(dtype, modes);
  } catch (const qv::Error&) {
    return columnar::column_from_scalars(std::move(modes));
  }
}

}  // namespace mode_series_local
}  // namespace

namespace msl = mode_series_local;

bool mode_value_less(const types::Scalar& a, const types::Scalar& b) {
  const types::Scalar x = msl::normalised(a);
  const types::Scalar y = msl::normalised(b);
  const bool x_null = x.is(types::ScalarTag::Null);
  const bool y_null = y.is(types::ScalarTag::Null);
  if (x_null || y_null) {
    if (x_null && y_null) return x.null_kind() < y.null_kind();
    return y_null;
  }
  return types::scalar_partial_order(x, y) == std::partial_ordering::less;
}

Series series_mode(const Series& series, bool dropna) {
  std::vector<msl::Entry> entries = msl::count_series(series, dropna);
  std::uint64_t top = 0;
  for (const auto& e : entries) top = std::max(top, e.count);
  std::vector<std::uint64_t> order;
  for (std::uint64_t i = 0; i < entries.size(); ++i) {
    if (top != 0 && entries[i].count == top) order.push_back(i);
  }
  const auto less = [&entries](std::uint64_t a, std::uint64_t b) {
    return mode_value_less(entries[a].value, entries[b].value);
  };
  columnar::stable_sort_positions(order, less);
  std::vector<types::Scalar> modes;
  modes.reserve(order.size());
  for (const std::uint64_t i : order) modes.push_back(std::move(entries[i].value));
  const auto k = static_cast<std::int64_t>(modes.size());
  return series_new(series.name, index::default_range_index(k), msl::mode_column(series.values.dtype(), std::move(modes)));
}

}  // namespace qv::frame
