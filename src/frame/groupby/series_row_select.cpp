#include "frame/groupby/series_row_select.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "columnar/gather/gather.h"
#include "frame/groupby/series_group_ids.h"
#include "frame/model/frame_error.h"
#include "index/index_edit.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace series_row_select_local {

using Rows = std::vector<std::uint64_t>;
constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

// |n| without overflow: INT64_MIN gives 2^63.
std::uint64_t magnitude(std::int64_t n) {
  return n < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
}

// How many leading rows of a group of c rows head keeps, and from which in-group
// position tail keeps the rest.
std::uint64_t head_count(std::uint64_t c, std::int64_t n) {
  const std::uint64_t m = magnitude(n);
  return n >= 0 ? std::min(c, m) : (c > m ? c - m : 0);
}
std::uint64_t tail_start(std::uint64_t c, std::int64_t n) {
  const std::uint64_t m = magnitude(n);
  return n >= 0 ? (c > m ? c - m : 0) : std::min(c, m);
}

// The in-group position nth picks in a group of c rows, or none.
std::optional<std::uint64_t> nth_position(std::uint64_t c, std::int64_t n) {
  const std::uint64_t m = magnitude(n);
  if (n >= 0) return m < c ? std::optional<std::uint64_t>(m) : std::nullopt;
  return m <= c ? std::optional<std::uint64_t>(c - m) : std::nullopt;
}

std::vector<std::uint64_t> group_sizes(std::span<const std::uint64_t> ids, std::uint64_t groups) {
  std::vector<std::uint64_t> counts(groups, 0);
  for (const std::uint64_t id : ids) ++counts[id];
  return counts;
}

// Ids as a checked span: every id below the group count was promised by the cell.
std::span<const std::uint64_t> ids_of(const SeriesGroupIds& dense) { return {dense.ids->data(), dense.len}; }

Rows nth_rows_dense(const SeriesGroupIds& dense, std::int64_t n) {
  const auto ids = ids_of(dense);
  std::vector<std::uint64_t> picked(dense.groups, kNone);
  std::vector<std::uint64_t> seen(dense.groups, 0);
  if (n >= 0) {
    const auto target = static_cast<std::uint64_t>(n);
    std::uint64_t missing = dense.groups;
    for (std::uint64_t i = 0; i < ids.size() && missing > 0; ++i) {
      const std::uint64_t g = ids[i];
      if (seen[g]++ == target) {
        picked[g] = i;
        --missing;
      }
    }
  } else {
    const std::vector<std::uint64_t> counts = group_sizes(ids, dense.groups);
    for (std::uint64_t i = 0; i < ids.size(); ++i) {
      const std::uint64_t g = ids[i];
      const auto p = nth_position(counts[g], n);
      if (p && seen[g] == *p) picked[g] = i;
      ++seen[g];
    }
  }
  Rows out;
  for (const std::uint64_t row : picked)
    if (row != kNone) out.push_back(row);
  return out;
}

Rows nth_rows_keys(const SeriesGroupKeys& keys, std::int64_t n) {
  Rows out;
  for (const types::ScalarKey& key : keys.keys) {
    const Rows& rows = keys.rows_of(key);
    if (const auto p = nth_position(rows.size(), n)) out.push_back(rows[*p]);
  }
  return out;
}

// Rows whose in-group position s satisfies lo(c) <= s < hi(c), in the Series' order.
template <class Range>
Rows window_rows(const SeriesGrouping& grouping, Range&& range) {
  Rows out;
  if (const auto& dense = series_grouping_ids(grouping)) {
    const auto ids = ids_of(*dense);
    const std::vector<std::uint64_t> counts = group_sizes(ids, dense->groups);
    std::vector<std::uint64_t> seen(dense->groups, 0);
    for (std::uint64_t i = 0; i < ids.size(); ++i) {
      const std::uint64_t g = ids[i];
      const auto [lo, hi] = range(counts[g]);
      const std::uint64_t s = seen[g]++;
      if (s >= lo && s < hi) out.push_back(i);
    }
    return out;
  }
  const SeriesGroupKeys keys = factorize_series_key(grouping);
  for (const types::ScalarKey& key : keys.keys) {
    const Rows& rows = keys.rows_of(key);
    const auto [lo, hi] = range(rows.size());
    if (lo < hi) out.insert(out.end(), rows.begin() + static_cast<std::ptrdiff_t>(lo),
                            rows.begin() + static_cast<std::ptrdiff_t>(hi));
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace series_row_select_local
}  // namespace

Series series_take_rows(const Series& series, std::span<const std::uint64_t> positions) {
  const std::uint64_t n = columnar::column_len(series.values);
  for (const std::uint64_t p : positions)
    if (p >= n) QV_PANIC("take position within the series");
  Column values = columnar::column_take(series.values, positions);
  Index index = index_with_name(index::index_take(series.index, positions), series.index.name());
  return series_new(series.name, std::move(index), std::move(values));
}

Series series_groupby_nth(const SeriesGrouping& grouping, std::int64_t n) {
  using namespace series_row_select_local;
  Rows rows;
  if (const auto& dense = series_grouping_ids(grouping))
    rows = nth_rows_dense(*dense, n);
  else
    rows = nth_rows_keys(factorize_series_key(grouping), n);
  return series_take_rows(grouping.series, rows);
}

Series series_groupby_head(const SeriesGrouping& grouping, std::int64_t n) {
  using namespace series_row_select_local;
  const Rows rows = window_rows(grouping, [n](std::uint64_t c) {
    return std::pair<std::uint64_t, std::uint64_t>{0, head_count(c, n)};
  });
  return series_take_rows(grouping.series, rows);
}

Series series_groupby_tail(const SeriesGrouping& grouping, std::int64_t n) {
  using namespace series_row_select_local;
  const Rows rows = window_rows(grouping, [n](std::uint64_t c) {
    return std::pair<std::uint64_t, std::uint64_t>{tail_start(c, n), c};
  });
  return series_take_rows(grouping.series, rows);
}

Series series_groupby_get_group(const SeriesGrouping& grouping, std::string_view name) {
  const SeriesGroupKeys keys = factorize_series_key(grouping);
  std::string display;
  for (std::uint64_t g = 0; g < keys.group_count(); ++g) {
    const types::IndexLabel& label = keys.labels[g];
    display.clear();
    types::label_display(label, display);
    if (display == name || types::index_label_debug_fmt(label) == name)
      return series_take_rows(grouping.series, keys.rows_of(keys.keys[g]));
  }
  throw FrameError::compatibility_rejected("group '" + std::string(name) + "' not found");
}

std::uint64_t series_groupby_ngroups(const SeriesGrouping& grouping) {
  return factorize_series_key(grouping).group_count();
}

LabelRows series_group_rows_by_label(const SeriesGrouping& grouping) {
  SeriesGroupKeys keys = factorize_series_key(grouping);
  LabelRows out;
  out.reserve(keys.group_count());
  for (std::uint64_t g = 0; g < keys.group_count(); ++g) {
    out.emplace_back(std::move(keys.labels[g]), std::move(keys.rows[g]));
  }
  return out;
}

}  // namespace qv::frame
