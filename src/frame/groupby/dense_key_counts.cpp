#include "frame/groupby/dense_key_counts.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <span>
#include <type_traits>
#include <utility>

#include "columnar/parallel/column_fan_out.h"
#include "columnar/parallel/fan_out.h"
#include "columnar/parallel/fan_out_texts.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/groupby/fast_grouping.h"
#include "frame/groupby/fast_key_codes.h"
#include "index/index.h"
#include "types/error.h"
#include "types/index_label.h"

namespace qv::frame {

namespace {
namespace dense_key_counts_local {

// Rows coded at a time: the block's codes stay in L1 while each key adds its share.
constexpr std::size_t kCodeBlock = 1024;

struct KeyPlan {
  std::span<const std::int64_t> values;
  std::uint64_t minimum = 0;  // as unsigned, so value - minimum wraps into [0, span)
  std::uint64_t stride = 0;
};

struct CodingPlan {
  std::vector<KeyPlan> keys;
  std::uint64_t table_size = 0;
  std::uint64_t rows = 0;
  std::vector<std::int64_t> minimums;
  std::vector<std::uint64_t> spans;
  std::vector<std::uint64_t> strides;
};

std::optional<CodingPlan> coding_plan(const FrameGrouping& grouping) {
  if (grouping.keys.empty()) return std::nullopt;
  const std::uint64_t rows = grouping_rows(grouping);
  if (rows == 0) return std::nullopt;
  const std::uint64_t limit = dense_span_limit(rows);
  CodingPlan plan;
  plan.rows = rows;
  std::vector<std::span<const std::int64_t>> columns;
  columns.reserve(grouping.keys.size());
  // Every key must be typed before any span is scanned: a text key declines at once.
  for (std::size_t k = 0; k < grouping.keys.size(); ++k) {
    const auto ints = columnar::column_i64_slice(grouping_key_column(grouping, k));
    if (!ints || ints->size() != rows) return std::nullopt;
    columns.push_back(*ints);
  }
  __int128 product = 1;
  for (const auto& values : columns) {
    const auto min_span = i64_key_min_span(values, limit);
    if (!min_span) return std::nullopt;
    product *= min_span->second;
    if (product > static_cast<__int128>(limit)) return std::nullopt;
    plan.minimums.push_back(min_span->first);
    plan.spans.push_back(min_span->second);
  }
  plan.table_size = static_cast<std::uint64_t>(product);
  plan.strides.assign(columns.size(), 1);
  for (std::size_t k = columns.size() - 1; k-- > 0;) plan.strides[k] = plan.strides[k + 1] * plan.spans[k + 1];
  for (std::size_t k = 0; k < columns.size(); ++k) {
    plan.keys.push_back(KeyPlan{columns[k], static_cast<std::uint64_t>(plan.minimums[k]), plan.strides[k]});
  }
  return plan;
}

// One range's counts by code and the codes in the order the range first saw them.
struct RangeCounts {
  std::vector<std::uint64_t> counts;
  std::vector<std::uint64_t> first_seen;
};

template <class Count>
void count_range_as(const CodingPlan& plan, std::uint64_t start, std::uint64_t end, RangeCounts& out) {
  std::vector<Count> table(plan.table_size, 0);
  std::uint64_t codes[kCodeBlock];
  for (std::uint64_t block = start; block < end; block += kCodeBlock) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kCodeBlock, end - block));
    const KeyPlan& first = plan.keys.front();
    const std::int64_t* v0 = first.values.data() + block;
    for (std::size_t i = 0; i < n; ++i) codes[i] = (static_cast<std::uint64_t>(v0[i]) - first.minimum) * first.stride;
    for (std::size_t k = 1; k < plan.keys.size(); ++k) {
      const KeyPlan& key = plan.keys[k];
      const std::int64_t* v = key.values.data() + block;
      for (std::size_t i = 0; i < n; ++i) codes[i] += (static_cast<std::uint64_t>(v[i]) - key.minimum) * key.stride;
    }
    for (std::size_t i = 0; i < n; ++i) {
      QV_CHECK(codes[i] < plan.table_size, "dense key code outside its table");
      if (table[codes[i]]++ == 0) out.first_seen.push_back(codes[i]);
    }
  }
  if constexpr (std::is_same_v<Count, std::uint64_t>) {
    out.counts = std::move(table);
  } else {
    out.counts.assign(table.begin(), table.end());
  }
}

// A worker range's table is small beside its rows (count_all sees to it): narrow
// counters keep it in cache, and a range never overflows them. The serial range may
// have a large table, so it counts in the merged width at once.
RangeCounts count_range(const CodingPlan& plan, std::uint64_t start, std::uint64_t end, bool worker) {
  RangeCounts out;
  if (worker && end - start <= std::numeric_limits<std::uint32_t>::max()) {
    count_range_as<std::uint32_t>(plan, start, end, out);
  } else {
    count_range_as<std::uint64_t>(plan, start, end, out);
  }
  return out;
}

// Ranges counted in parallel while the per-worker tables cost no more to merge than the
// rows cost to count; one serial range otherwise.
std::vector<RangeCounts> count_all(const CodingPlan& plan) {
  const columnar::RowRangePlan ranges = columnar::row_range_plan(plan.rows);
  std::uint64_t merged = 0;
  const bool parallel = ranges.workers >= 2 && !__builtin_mul_overflow(plan.table_size, ranges.workers, &merged) &&
                        merged <= plan.rows;
  if (!parallel) {
    std::vector<RangeCounts> one;
    one.push_back(count_range(plan, 0, plan.rows, false));
    return one;
  }
  return columnar::par_row_ranges_scope(
      plan.rows, ranges.step,
      [&](std::uint64_t start, std::uint64_t end) { return count_range(plan, start, end, true); },
      columnar::fan_out_text::kDenseAggregate);
}

DenseKeyCounts merge_counts(const FrameGrouping& grouping, CodingPlan plan, std::vector<RangeCounts> ranges) {
  DenseKeyCounts out;
  std::vector<std::uint64_t> total;
  std::vector<std::uint64_t> appearance;
  if (ranges.size() == 1) {
    total = std::move(ranges.front().counts);
    appearance = std::move(ranges.front().first_seen);
  } else {
    total.assign(plan.table_size, 0);
    // Ranges in row order: a code's first range decides its first appearance.
    for (const RangeCounts& range : ranges) {
      for (const std::uint64_t code : range.first_seen) {
        if (total[code] == 0) appearance.push_back(code);
        total[code] += range.counts[code];
      }
    }
  }
  const std::uint64_t groups = appearance.size();
  if (grouping.sort) {
    // Ascending code is ascending key tuple; a dense table is walked, a sparse one sorted.
    if (8 * static_cast<__int128>(groups) < plan.table_size) {
      out.codes = std::move(appearance);
      std::sort(out.codes.begin(), out.codes.end());
    } else {
      out.codes.reserve(groups);
      for (std::uint64_t code = 0; code < total.size(); ++code)
        if (total[code] != 0) out.codes.push_back(code);
    }
  } else {
    out.codes = std::move(appearance);
  }
  out.sizes.reserve(out.codes.size());
  for (const std::uint64_t code : out.codes) out.sizes.push_back(static_cast<std::int64_t>(total[code]));
  out.minimums = std::move(plan.minimums);
  out.spans = std::move(plan.spans);
  out.strides = std::move(plan.strides);
  return out;
}

// The key index of the groups in output order, shaped as the dense codings shape it.
std::pair<Index, std::optional<MultiIndex>> key_index(const FrameGrouping& grouping, const DenseKeyCounts& counts) {
  const std::uint64_t groups = counts.codes.size();
  if (grouping.keys.size() == 1) {
    index::LabelVec labels;
    labels.reserve(groups);
    for (const std::uint64_t code : counts.codes) labels.push_back(types::IndexLabel::int64(counts.key_part(code, 0)));
    return {index::index_new(std::move(labels)), std::nullopt};
  }
  FastGrouping fast;
  fast.group_count = groups;
  fast.key_count = grouping.keys.size();
  fast.order.resize(groups);
  std::iota(fast.order.begin(), fast.order.end(), std::uint64_t{0});
  fast.key_values.reserve(groups);
  for (const std::uint64_t code : counts.codes) {
    std::vector<std::int64_t> keys;
    keys.reserve(fast.key_count);
    for (std::size_t k = 0; k < fast.key_count; ++k) keys.push_back(counts.key_part(code, k));
    fast.key_values.push_back(std::move(keys));
  }
  auto [index, mi] = dense_multi_key_index(grouping, fast);
  return {std::move(index), std::move(mi)};
}

}  // namespace dense_key_counts_local
}  // namespace

std::optional<DenseKeyCounts> dense_key_counts(const FrameGrouping& grouping) {
  using namespace dense_key_counts_local;
  std::optional<CodingPlan> plan = coding_plan(grouping);
  if (!plan) return std::nullopt;
  std::vector<RangeCounts> ranges = count_all(*plan);
  return merge_counts(grouping, std::move(*plan), std::move(ranges));
}

std::optional<std::uint64_t> dense_key_group_count(const FrameGrouping& grouping) {
  std::optional<DenseKeyCounts> counts = dense_key_counts(grouping);
  if (!counts) return std::nullopt;
  return counts->codes.size();
}

std::optional<Series> dense_key_sizes(const FrameGrouping& grouping) {
  if (!grouping.as_index) return std::nullopt;
  std::optional<DenseKeyCounts> counts = dense_key_counts(grouping);
  if (!counts) return std::nullopt;
  auto [index, mi] = dense_key_counts_local::key_index(grouping, *counts);
  index = index_with_name(index, std::nullopt);
  if (mi) index = index::index_with_row_multiindex(std::move(index), std::move(*mi));
  return series_new_named_str("size", std::move(index), columnar::column_from_i64_values(std::move(counts->sizes)));
}

}  // namespace qv::frame
