// A Series conformed to new row labels: each target label takes the value of the row
// bearing it, or a missing value (Int64 values then widen to Float64).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "frame/model/series.h"
#include "types/index_label.h"

namespace qv::frame {

// Exact matches. The result index is the target under the source index's name.
// CompatibilityRejected (ValueError) "reindex cannot handle duplicate index labels"
// when the source index repeats a label.
Series series_reindex(const Series& series, const Index& target);
// Absent labels filled from a neighbouring row: "pad"/"ffill", "backfill"/"bfill" or
// "nearest", within `limit` rows and `tolerance[i]` of target i; the fill step's errors
// pass through.
Series series_reindex_with_method(const Series& series, std::vector<types::IndexLabel> target,
                                  std::string_view method, std::optional<std::uint64_t> limit,
                                  const std::optional<std::vector<double>>& tolerance);
// series_reindex onto a new, unnamed index of the labels; a repeated source label is
// "cannot reindex on an axis with duplicate labels".
Series series_reindex_labels(const Series& series, std::vector<types::IndexLabel> labels);
// series_reindex of a Series the call takes over; it is released on return.
Series series_reindex_owned(const Index& target, Series series);

}  // namespace qv::frame
