#include "frame/groupby/series_ngroup.h"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/groupby/series_group_ids.h"

namespace qv::frame {

namespace {
namespace series_ngroup_local {

Series unnamed_like(const SeriesGrouping& grouping, Column values) {
  return series_new_named_str("", index::index_clone(grouping.series.index), std::move(values));
}

// Per-row numbers, with rows of no group missing: Int64 when every row has one.
Column numbers_column(std::vector<std::int64_t> numbers, const std::vector<std::uint8_t>& filled,
                      std::uint64_t filled_count) {
  if (filled_count == numbers.size()) return columnar::column_from_i64_vec(std::move(numbers));
  std::vector<double> floats(numbers.size());
  for (std::size_t i = 0; i < numbers.size(); ++i)
    floats[i] = filled[i] ? static_cast<double>(numbers[i]) : std::numeric_limits<double>::quiet_NaN();
  return columnar::column_from_f64_vec(std::move(floats));
}

}  // namespace series_ngroup_local
}  // namespace

Series series_groupby_ngroup(const SeriesGrouping& grouping, bool ascending) {
  using namespace series_ngroup_local;
  if (const auto& dense = series_grouping_ids(grouping)) {
    const std::uint64_t groups = dense->groups;
    std::vector<std::int64_t> numbers(dense->len);
    for (std::uint64_t i = 0; i < dense->len; ++i) {
      const std::uint64_t id = (*dense->ids)[i];
      numbers[i] = static_cast<std::int64_t>(ascending ? id : groups - 1 - id);
    }
    return unnamed_like(grouping, columnar::column_from_i64_vec(std::move(numbers)));
  }
  const SeriesGroupKeys keys = factorize_series_key(grouping);
  const std::uint64_t rows = columnar::column_len(grouping.series.values);
  const std::uint64_t groups = keys.group_count();
  std::vector<std::int64_t> numbers(rows, 0);
  std::vector<std::uint8_t> filled(rows, 0);
  std::uint64_t filled_count = 0;
  for (std::uint64_t g = 0; g < groups; ++g) {
    const auto number = static_cast<std::int64_t>(ascending ? g : groups - 1 - g);
    for (const std::uint64_t row : keys.rows_of(keys.keys[g])) {
      numbers[row] = number;
      filled[row] = 1;
      ++filled_count;
    }
  }
  return unnamed_like(grouping, numbers_column(std::move(numbers), filled, filled_count));
}

Series series_groupby_cumcount(const SeriesGrouping& grouping, bool ascending) {
  using namespace series_ngroup_local;
  if (const auto& dense = series_grouping_ids(grouping)) {
    const auto& ids = *dense->ids;
    std::vector<std::uint64_t> counts;
    if (!ascending) {
      counts.assign(dense->groups, 0);
      for (std::uint64_t i = 0; i < dense->len; ++i) ++counts[ids[i]];
    }
    std::vector<std::uint64_t> seen(dense->groups, 0);
    std::vector<std::int64_t> numbers(dense->len);
    for (std::uint64_t i = 0; i < dense->len; ++i) {
      const std::uint64_t g = ids[i];
      const std::uint64_t s = seen[g]++;
      numbers[i] = static_cast<std::int64_t>(ascending ? s : counts[g] - 1 - s);
    }
    return unnamed_like(grouping, columnar::column_from_i64_vec(std::move(numbers)));
  }
  const SeriesGroupKeys keys = factorize_series_key(grouping);
  const std::uint64_t rows = columnar::column_len(grouping.series.values);
  std::vector<std::int64_t> numbers(rows, 0);
  std::vector<std::uint8_t> filled(rows, 0);
  std::uint64_t filled_count = 0;
  for (const types::ScalarKey& key : keys.keys) {
    const auto& group_rows = keys.rows_of(key);
    const std::uint64_t c = group_rows.size();
    for (std::uint64_t s = 0; s < c; ++s) {
      numbers[group_rows[s]] = static_cast<std::int64_t>(ascending ? s : c - 1 - s);
      filled[group_rows[s]] = 1;
      ++filled_count;
    }
  }
  return unnamed_like(grouping, numbers_column(std::move(numbers), filled, filled_count));
}

}  // namespace qv::frame
