#include "index/index_join.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "index/index_build.h"
#include "index/index_edit.h"
#include "index/index_errors.h"
#include "index/index_meta.h"
#include "index/set_ops.h"
#include "index/sort_order.h"

namespace qv::index {

namespace {

using i128 = __int128;

// The mirrored range of a descending affine range, when it can be written.
std::optional<Index> mirrored_range(const AffineRangeSource& r) {
  if (r.step == INT64_MIN || r.len > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  const i128 last = static_cast<i128>(r.start) + static_cast<i128>(r.step) * (r.len - 1);
  if (last < INT64_MIN || last > INT64_MAX) return std::nullopt;
  return range_index_storage_index(static_cast<std::int64_t>(last), -r.step, static_cast<std::int64_t>(r.len));
}

}  // namespace

Index index_join_how(const Index& self, const Index& other, std::string_view how) {
  if (how == "left") return index_clone(self);
  if (how == "right") return index_clone(other);
  if (how == "inner") return index_intersection(self, other);
  if (how == "outer") return index_union(self, other);
  throw IndexEngineError::invalid_argument(
      fmt::format("join: how must be 'left', 'right', 'inner', or 'outer', got {}", how));
}

Index index_sorted(const Index& index) {
  const IndexLabels& labels = index.labels();
  if (labels.source_as<UnitRangeSource>()) return index_clone(index);
  if (const auto* affine = labels.source_as<AffineRangeSource>()) {
    if (affine->step > 0 || affine->len < 2) return index_clone(index);
    if (std::optional<Index> mirrored = mirrored_range(*affine))
      return index_inherit_metadata(index, *std::move(mirrored));
  }
  if (const SharedI64 values = index_int64_values(index)) {
    // Equal integers are indistinguishable, so sorting the values is the stable order.
    std::vector<std::int64_t> sorted = *values;
    std::sort(sorted.begin(), sorted.end());
    return index_inherit_metadata(index, index_from_int64_vec(std::move(sorted)));
  }
  const std::span<const IndexLabel> v = index_values_slice(index);
  for (const bool datetime : {true, false}) {
    std::optional<std::vector<std::int64_t>> ns = label_run_ns_values(v, datetime);
    if (!ns) continue;
    std::sort(ns->begin(), ns->end());
    Index out = datetime ? index_from_datetime_ns(*std::move(ns)) : index_from_timedelta_ns(*std::move(ns));
    return index_inherit_metadata(index, std::move(out));
  }
  const std::vector<std::uint64_t> order = index_sort_values(index);
  LabelVec sorted;
  sorted.reserve(order.size());
  for (const std::uint64_t p : order) sorted.push_back(v[p]);
  return index_from_labels_like(index, std::move(sorted));
}

SortedWithIndexer index_sort_with_indexer(const Index& index) {
  std::vector<std::uint64_t> positions = index_sort_values(index);
  Index sorted = index_take(index, positions);
  return SortedWithIndexer{std::move(sorted), std::move(positions)};
}

}  // namespace qv::index
