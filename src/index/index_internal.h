// Small helpers shared by the index sources: what the label storage says without a
// scan, and checks on typed values. Internal to the folder.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "index/index.h"

namespace qv::index {

// The arithmetic run of a range storage (unit or affine step); nothing for other storage.
inline std::optional<AffineRun> int64_range_of(const IndexLabels& labels) {
  if (const auto* u = labels.source_as<UnitRangeSource>()) return AffineRun{u->start, 1, u->len};
  if (const auto* a = labels.source_as<AffineRangeSource>()) return AffineRun{a->start, a->step, a->len};
  return std::nullopt;
}

inline bool is_unit_or_affine(const IndexLabels& labels) {
  return labels.source_as<UnitRangeSource>() != nullptr || labels.source_as<AffineRangeSource>() != nullptr;
}

// Every label is Int64 without a scan: an Int64 source or typed values already built.
inline bool int64_backed(const IndexLabels& labels) {
  if (labels.is_int64_source()) return true;
  const std::optional<SharedI64> built = labels.int64_values_if_built();
  return built && *built;
}

inline bool fits_i64(__int128 v) { return v >= INT64_MIN && v <= INT64_MAX; }

inline bool all_utf8(std::span<const IndexLabel> labels) {
  return std::all_of(labels.begin(), labels.end(), [](const IndexLabel& l) { return l.is(IndexLabelKind::Utf8); });
}

// Position of `v` in ascending values, when present.
inline std::optional<std::uint64_t> bisect_values(std::span<const std::int64_t> values, std::int64_t v) {
  const auto it = std::lower_bound(values.begin(), values.end(), v);
  if (it == values.end() || *it != v) return std::nullopt;
  return static_cast<std::uint64_t>(it - values.begin());
}

}  // namespace qv::index
