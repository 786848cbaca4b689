#include "index/get_loc.h"

#include <span>
#include <string_view>

#include "index/index_internal.h"
#include "index/index_meta.h"
#include "index/position_cache.h"
#include "types/error.h"

namespace qv::index {

namespace {

// Standard search of a strictly increasing run for an equal element; cmp(i) orders
// element i against the probe.
template <class Cmp>
std::optional<std::uint64_t> bisect(std::uint64_t n, Cmp cmp) {
  std::uint64_t lo = 0;
  std::uint64_t hi = n;
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    const int c = cmp(mid);
    if (c == 0) return mid;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return std::nullopt;
}

template <class T>
int three_way(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

std::optional<std::uint64_t> scan(std::span<const IndexLabel> labels, const IndexLabel& probe) {
  for (std::uint64_t i = 0; i < labels.size(); ++i)
    if (types::label_eq(labels[i], probe)) return i;
  return std::nullopt;
}

template <class Map, class Key>
std::optional<std::uint64_t> find_in(const Map& map, const Key& key) {
  const auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

// An Int64 probe on an index whose labels are all Int64 values.
std::optional<std::uint64_t> typed_lookup(const Index& index, std::int64_t v) {
  const SharedI64 values = index_int64_values(index);
  if (!values) return std::nullopt;
  if (index_sorted_kind(index) == SortedKind::Int64) return bisect_values(*values, v);
  return find_in(*int64_position_map(index.id(), *values), v);
}

// An unsorted index: a unique index of the probe's keyed kind answers from its shared
// map (one hash probe once the map exists), anything else by a scan.
std::optional<std::uint64_t> unsorted_lookup(const Index& index, const IndexLabel& probe) {
  switch (probe.kind()) {
    case IndexLabelKind::Utf8:
      if (const auto map = utf8_position_map(index)) return find_in(*map, std::string_view(probe.as_utf8()));
      break;
    case IndexLabelKind::Datetime64:
      if (const auto map = datetime_position_map(index)) return find_in(*map, probe.as_datetime_ns());
      break;
    case IndexLabelKind::Timedelta64:
      if (const auto map = timedelta_position_map(index)) return find_in(*map, probe.as_timedelta_ns());
      break;
    default: break;
  }
  return scan(index_values_slice(index), probe);
}

std::optional<std::uint64_t> sorted_lookup(const Index& index, SortedKind kind, const IndexLabel& probe) {
  const std::span<const IndexLabel> labels = index_values_slice(index);
  switch (kind) {
    case SortedKind::Int64: {
      if (!probe.is(IndexLabelKind::Int64)) return std::nullopt;
      if (const SharedI64 values = index_int64_values(index)) return bisect_values(*values, probe.as_int64());
      return bisect(labels.size(), [&](std::uint64_t i) { return three_way(labels[i].as_int64(), probe.as_int64()); });
    }
    case SortedKind::Utf8: {
      if (!probe.is(IndexLabelKind::Utf8)) return std::nullopt;
      const std::string_view p = probe.as_utf8();
      // Bytewise, a proper prefix first: std::string_view compares as unsigned bytes.
      return bisect(labels.size(), [&](std::uint64_t i) {
        const int c = std::string_view(labels[i].as_utf8()).compare(p);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
      });
    }
    case SortedKind::Timedelta64:
      if (!probe.is(IndexLabelKind::Timedelta64)) return std::nullopt;
      return bisect(labels.size(),
                    [&](std::uint64_t i) { return three_way(labels[i].as_timedelta_ns(), probe.as_timedelta_ns()); });
    case SortedKind::Datetime64:
      if (!probe.is(IndexLabelKind::Datetime64)) return std::nullopt;
      return bisect(labels.size(),
                    [&](std::uint64_t i) { return three_way(labels[i].as_datetime_ns(), probe.as_datetime_ns()); });
    case SortedKind::None: break;
  }
  return unsorted_lookup(index, probe);
}

}  // namespace

std::optional<std::uint64_t> index_get_loc(const Index& index, const IndexLabel& label) {
  // An integral float probes as the integer it equals (3.0 as 3, -0.0 as 0).
  IndexLabel converted;
  const IndexLabel* probe = &label;
  if (label.is(IndexLabelKind::Float64))
    if (const std::optional<std::int64_t> i = types::float_to_exact_i64(label.as_f64())) {
      converted = IndexLabel::int64(*i);
      probe = &converted;
    }
  const bool int_probe = probe->is(IndexLabelKind::Int64);
  const IndexLabels& labels = index.labels();

  if (const auto* u = labels.source_as<UnitRangeSource>())
    return int_probe ? range_position(u->start, 1, u->len, probe->as_int64()) : std::nullopt;
  if (const auto* a = labels.source_as<AffineRangeSource>())
    return int_probe ? range_position(a->start, a->step, a->len, probe->as_int64()) : std::nullopt;
  // Every label of a datetime range is a Datetime64: no other probe can match.
  if (const auto* dt = labels.source_as<DatetimeRangeSource>())
    return probe->is(IndexLabelKind::Datetime64) ? range_position(dt->start, dt->step, dt->len, probe->as_datetime_ns())
                                                 : std::nullopt;
  if (labels.source_as<TwoRunSource>() || labels.source_as<StridedViewSource>())
    return int_probe ? typed_lookup(index, probe->as_int64()) : std::nullopt;
  // Typed values are used once built; they are not built here for a single probe.
  if (const std::optional<SharedI64> built = index_int64_values_if_built(index); built && *built)
    return int_probe ? typed_lookup(index, probe->as_int64()) : std::nullopt;
  return sorted_lookup(index, index_sorted_kind(index), *probe);
}

}  // namespace qv::index
