#include "frame/groupby/series_monotonic.h"

#include <compare>
#include <optional>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "index/index.h"

namespace qv::frame {

namespace {
namespace series_monotonic_local {

bool group_is_monotonic(std::span<const types::Scalar> values, const std::vector<std::uint64_t>& rows,
                        bool increasing) {
  for (const std::uint64_t row : rows)
    if (values[row].is_missing()) return false;
  for (std::size_t k = 1; k < rows.size(); ++k) {
    const std::weak_ordering c = types::scalar_total_cmp(values[rows[k - 1]], values[rows[k]]);
    if (increasing ? c > 0 : c < 0) return false;
  }
  return true;
}

Series monotonic_flags(const SeriesGrouping& grouping, bool increasing) {
  SeriesGroupKeys keys = factorize_series_key(grouping);
  const auto values = columnar::column_values(grouping.series.values);
  std::vector<types::Scalar> flags;
  flags.reserve(keys.group_count());
  for (const types::ScalarKey& key : keys.keys)
    flags.push_back(types::Scalar::boolean(group_is_monotonic(values, keys.rows_of(key), increasing)));
  std::optional<LabelName> index_name;
  if (!grouping.key.name.text.empty()) index_name = grouping.key.name;
  Index index = index_with_name(index::index_new(std::move(keys.labels)), index_name);
  return series_new_named_str(grouping.series.name.text, std::move(index),
                              columnar::column_from_scalars(std::move(flags)));
}

}  // namespace series_monotonic_local
}  // namespace

Series series_groupby_is_monotonic_increasing(const SeriesGrouping& grouping) {
  return series_monotonic_local::monotonic_flags(grouping, true);
}

Series series_groupby_is_monotonic_decreasing(const SeriesGrouping& grouping) {
  return series_monotonic_local::monotonic_flags(grouping, false);
}

}  // namespace qv::frame
