#include "frame/groupby/positional_ops.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/groupby/dense_key_counts.h"
#include "frame/groupby/fast_grouping.h"
#include "frame/groupby/group_aggregate.h"
#include "frame/model/column_store.h"
#include "frame/model/debug_render.h"
#include "frame/model/frame_error.h"
#include "frame/select/take_rows.h"
#include "index/index.h"
#include "types/error.h"
#include "types/scalar_display.h"

namespace qv::frame {

namespace {
namespace positional_ops_local {


// One key column, no missing rows: a dense coding instead of GroupKeys. A frame without
// rows goes the general way, whose empty numbering has the dtype of no values.
std::optional<FastGrouping> one_key_fast_grouping(const FrameGrouping& grouping) {
  if (grouping.keys.size() != 1 || index::index_len(grouping.df().index) == 0) return std::nullopt;
  const Column& key = column_store_column(grouping.df().store, grouping.keys[0]);
  if (const auto values = columnar::column_i64_slice(key)) {
    const auto min_span = i64_key_min_span(*values, dense_span_limit(values->size()));
    if (!min_span) return std::nullopt;
    return dense_key_grouping(grouping, *values, min_span->first, min_span->second);
  }
  if (key.dtype().is(types::DTypeKind::Utf8) && columnar::validity_all_valid(key.validity()) &&
      !columnar::column_utf8_has_non_text(key)) {
    return text_key_grouping(grouping, key);
  }
  return std::nullopt;
}

// |n| without overflow: INT64_MIN has no positive twin in int64.
std::uint64_t magnitude(std::int64_t n) {
  return n < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
}

// The window [from, to) of within-group positions that a head or tail of n keeps in a
// group of `count` rows.
struct Window {
  std::uint64_t from;
  std::uint64_t to;
};
Window kept_window(bool head, std::int64_t n, std::uint64_t count) {
  const std::uint64_t size = magnitude(n);
  const std::uint64_t shortened = count > size ? count - size : 0;  // max(count - |n|, 0)
  const std::uint64_t capped = std::min(count, size);
  if (head) return n >= 0 ? Window{0, capped} : Window{0, shortened};
  return n >= 0 ? Window{shortened, count} : Window{capped, count};
}

std::vector<std::uint64_t> fast_selection(const FastGrouping& fast, bool head, std::int64_t n) {
  std::vector<std::uint64_t> counts(fast.group_count, 0);
  for (const std::uint64_t id : fast.ids) ++counts[id];
  std::vector<std::uint64_t> seen(fast.group_count, 0);
  std::vector<std::uint64_t> kept;
  const std::uint64_t rows = fast.ids.size();
  for (std::uint64_t i = 0; i < rows; ++i) {
    const std::uint64_t id = fast.ids[i];
    const std::uint64_t p = seen[id]++;
    const Window w = kept_window(head, n, counts[id]);
    if (p >= w.from && p < w.to) kept.push_back(i);
  }
  return kept;
}

std::vector<std::uint64_t> general_selection(const FrameGrouping& grouping, bool head, std::int64_t n) {
  const GroupKeys groups = group_frame_by_keys(grouping);
  std::vector<std::uint64_t> kept;
  for (const auto& rows : groups.rows) {
    const Window w = kept_window(head, n, rows.size());
    kept.insert(kept.end(), rows.begin() + static_cast<std::ptrdiff_t>(w.from),
                rows.begin() + static_cast<std::ptrdiff_t>(w.to));
  }
  std::sort(kept.begin(), kept.end());
  return kept;
}

DataFrame take_checked(const DataFrame& frame, const std::vector<std::uint64_t>& positions) {
  const std::uint64_t len = index::index_len(frame.index);
  for (const std::uint64_t p : positions) {
    if (p >= len) throw FrameError::compatibility_rejected(fmt::format("row position {} out of bounds for length {}", p, len));
  }
  return frame_take_rows(frame, positions);
}

DataFrame select_rows(const FrameGrouping& grouping, bool head, std::int64_t n) {
  const std::optional<FastGrouping> fast = one_key_fast_grouping(grouping);
  const std::vector<std::uint64_t> kept = fast ? fast_selection(*fast, head, n) : general_selection(grouping, head, n);
  return take_checked(grouping.df(), kept);
}

Series row_series(const FrameGrouping& grouping, Column values) {
  return series_new_named("", index::index_clone(grouping.df().index), std::move(values));
}

constexpr std::int64_t kEmpty = -1;

// Every slot filled: Int64; otherwise Float64 with NaN in the empty slots.
Column slots_column(std::vector<std::int64_t> slots) {
  if (std::find(slots.begin(), slots.end(), kEmpty) == slots.end()) return columnar::column_from_i64_vec(std::move(slots));
  std::vector<double> out(slots.size());
  for (std::size_t i = 0; i < slots.size(); ++i) {
    out[i] = slots[i] == kEmpty ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(slots[i]);
  }
  return columnar::column_from_f64_vec(std::move(out));
}

}  // namespace positional_ops_local
}  // namespace

DataFrame frame_groupby_head(const FrameGrouping& grouping, std::int64_t n) {
  return positional_ops_local::select_rows(grouping, true, n);
}

DataFrame frame_groupby_tail(const FrameGrouping& grouping, std::int64_t n) {
  return positional_ops_local::select_rows(grouping, false, n);
}

Series frame_groupby_ngroup(const FrameGrouping& grouping, bool ascending) {
  using namespace positional_ops_local;
  if (const std::optional<FastGrouping> fast = one_key_fast_grouping(grouping)) {
    const std::uint64_t g_count = fast->group_count;
    std::vector<std::int64_t> number(g_count);
    for (std::uint64_t k = 0; k < g_count; ++k) {
      const auto rank = static_cast<std::int64_t>(k);
      number[fast->order[k]] = ascending ? rank : static_cast<std::int64_t>(g_count) - 1 - rank;
    }
    std::vector<std::int64_t> out(fast->ids.size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = number[fast->ids[i]];
    return row_series(grouping, columnar::column_from_i64_vec(std::move(out)));
  }
  const GroupKeys groups = group_frame_by_keys(grouping);
  const std::uint64_t rows = index::index_len(grouping.df().index);
  const auto g_count = static_cast<std::int64_t>(groups.group_count());
  std::vector<std::int64_t> slots(rows, kEmpty);
  for (std::int64_t k = 0; k < g_count; ++k) {
    const std::int64_t value = ascending ? k : g_count - 1 - k;
    for (const std::uint64_t r : groups.rows[static_cast<std::size_t>(k)]) slots.at(r) = value;
  }
  if (rows == 0 || std::find(slots.begin(), slots.end(), kEmpty) != slots.end()) {
    // Rows of no group: the numbers turn Float64 beside NaN.
    std::vector<types::Scalar> values;
    values.reserve(rows);
    for (const std::int64_t s : slots) {
      values.push_back(s == kEmpty ? types::Scalar::null(types::NullKind::NaN)
                                   : types::Scalar::float64(static_cast<double>(s)));
    }
    return row_series(grouping, columnar::column_from_scalars(std::move(values)));
  }
  return row_series(grouping, columnar::column_from_i64_vec(std::move(slots)));
}

Series frame_groupby_cumcount(const FrameGrouping& grouping, bool ascending) {
  using namespace positional_ops_local;
  if (const std::optional<FastGrouping> fast = one_key_fast_grouping(grouping)) {
    std::vector<std::uint64_t> counts(fast->group_count, 0);
    if (!ascending) {
      for (const std::uint64_t id : fast->ids) ++counts[id];
    }
    std::vector<std::uint64_t> seen(fast->group_count, 0);
    std::vector<std::int64_t> out(fast->ids.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
      const std::uint64_t id = fast->ids[i];
      const std::uint64_t p = seen[id]++;
      out[i] = static_cast<std::int64_t>(ascending ? p : counts[id] - 1 - p);
    }
    return row_series(grouping, columnar::column_from_i64_vec(std::move(out)));
  }
  const GroupKeys groups = group_frame_by_keys(grouping);
  std::vector<std::int64_t> slots(index::index_len(grouping.df().index), kEmpty);
  for (const auto& rows : groups.rows) {
    const std::uint64_t count = rows.size();
    for (std::uint64_t j = 0; j < count; ++j) slots.at(rows[j]) = static_cast<std::int64_t>(ascending ? j : count - 1 - j);
  }
  return row_series(grouping, slots_column(std::move(slots)));
}

DataFrame frame_groupby_get_group(const FrameGrouping& grouping, std::string_view name) {
  using namespace positional_ops_local;
  const GroupKeys groups = group_frame_by_keys(grouping);
  std::vector<std::span<const types::Scalar>> key_values;
  for (const std::string& key : grouping.keys) {
    key_values.push_back(columnar::column_values(column_store_column(grouping.df().store, key)));
  }
  // Group order decides which group a name shared by several labels finds.
  for (const auto& rows : groups.rows) {
    const std::uint64_t first = rows.at(0);
    bool found = types::label_to_string(group_key_value(grouping, first)) == name;
    if (!found) {
      std::string debug;
      for (std::size_t k = 0; k < key_values.size(); ++k) {
        if (k > 0) debug += ", ";
        debug += scalar_debug_text(key_values[k][first]);
      }
      found = debug == name;
    }
    if (found) return take_checked(grouping.df(), rows);
  }
  throw FrameError::compatibility_rejected(fmt::format("group '{}' not found", name));
}

std::uint64_t frame_groupby_ngroups(const FrameGrouping& grouping) {
  // Counting groups needs neither row lists nor a key map: the dense codings answer it.
  if (std::optional<std::uint64_t> counted = dense_key_group_count(grouping)) return *counted;
  if (std::optional<SelectedGrouping> fast = select_fast_grouping(grouping)) return fast->groups.slots;
  return group_frame_by_keys(grouping).group_count();
}

LabelRows frame_group_rows_by_label(const FrameGrouping& grouping) {
  GroupKeys groups = group_frame_by_keys(grouping);
  LabelRows out;
  out.reserve(groups.rows.size());
  for (auto& rows : groups.rows) {
    types::IndexLabel label = group_key_value(grouping, rows.at(0));
    out.emplace_back(std::move(label), std::move(rows));
  }
  return out;
}

LabelRows groupby_rows_by_label(const FrameGrouping& grouping) { return frame_group_rows_by_label(grouping); }

}  // namespace qv::frame
