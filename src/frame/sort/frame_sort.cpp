#include "frame/sort/frame_sort.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "columnar/compare/factorize.h"
#include "columnar/sort/multi_sort.h"
#include "columnar/sort/sort_perm.h"
#include "columnar/storage/column_queries.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/frame_error.h"
#include "frame/model/row_ops.h"
#include "index/index_build.h"
#include "index/multi_index.h"
#include "index/sort_order.h"
#include "index/uniqueness.h"
#include "types/index_label.h"
#include "frame/select/column_take.h"

namespace qv::frame {

namespace {
namespace frame_sort_local {

FrameError fs_column_not_found(std::string_view name, ErrorCategory category) {
  return FrameError::compatibility_rejected(fmt::format("column '{}' not found", name), category);
}

// One unsigned key per row whose order is the row order this column asks for. Typed
// columns without missing rows use their value keys; every other column is ranked
// through factorisation (sorted uniques), missing rows taking the rank na_position says.
std::vector<std::uint64_t> fs_column_rank_keys(const Column& column, bool ascending, NaPosition na) {
  if (auto keys = columnar::column_sort_keys(column, ascending)) return std::move(*keys);
  const columnar::Factorized f = columnar::column_factorize(column, /*sort=*/true, /*use_na_sentinel=*/true);
  const std::uint64_t k = columnar::column_len(f.uniques);
  const auto codes = columnar::column_i64_slice(f.codes);
  QV_CHECK(codes.has_value(), "factorize codes are plain int64");
  std::vector<std::uint64_t> keys(codes->size());
  const std::uint64_t missing_key = na == NaPosition::First ? 0 : k + 1;
  for (std::size_t i = 0; i < codes->size(); ++i) {
    const std::int64_t c = (*codes)[i];
    if (c < 0) {
      keys[i] = missing_key;
    } else {
      const auto u = static_cast<std::uint64_t>(c);
      keys[i] = ascending ? u + 1 : k - u;
    }
  }
  return keys;
}

// Dense ranks of labels in ascending label order (equal labels share a rank); missing
// labels are marked apart.
struct fs_LabelRanks {
  std::vector<std::uint64_t> rank;  // 1-based
  std::vector<std::uint8_t> missing;
  std::uint64_t distinct = 0;
};

fs_LabelRanks fs_label_ranks(std::span<const IndexLabel> labels) {
  fs_LabelRanks out;
  out.rank.assign(labels.size(), 0);
  out.missing.assign(labels.size(), 0);
  const Index tmp = index::index_new(index::LabelVec(labels.begin(), labels.end()));
  const std::vector<std::uint64_t> order = index::index_sort_values(tmp);
  const IndexLabel* prev = nullptr;
  for (std::uint64_t p : order) {
    const IndexLabel& l = labels[p];
    if (types::label_is_missing(l)) {
      out.missing[p] = 1;
      continue;
    }
    if (prev == nullptr || !types::label_eq(*prev, l)) ++out.distinct;
    out.rank[p] = out.distinct;
    prev = &l;
  }
  return out;
}

std::vector<std::uint64_t> fs_rank_keys(const fs_LabelRanks& r, bool ascending, NaPosition na) {
  std::vector<std::uint64_t> keys(r.rank.size());
  const std::uint64_t missing_key = na == NaPosition::First ? 0 : r.distinct + 1;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (r.missing[i]) {
      keys[i] = missing_key;
    } else {
      keys[i] = ascending ? r.rank[i] : r.distinct + 1 - r.rank[i];
    }
  }
  return keys;
}

const Column& fs_require_column(const DataFrame& frame, std::string_view name, ErrorCategory category) {
  const Column* c = frame_column(frame, name);
  if (c == nullptr) throw fs_column_not_found(name, category);
  return *c;
}

std::vector<std::uint64_t> fs_present_ascending(const Column& column) {
  std::vector<std::uint64_t> order = columnar::column_sort_permutation(column, true);
  // Missing rows come last in every permutation.
  order.resize(std::min<std::uint64_t>(order.size(), columnar::column_present_count(column)));
  return order;
}

}  // namespace frame_sort_local
}  // namespace

using namespace frame_sort_local;

std::vector<std::uint64_t> frame_sort_positions(const DataFrame& frame, std::span<const std::string> names,
                                                std::span<const bool> ascending, NaPosition na_position) {
  QV_CHECK(names.size() == ascending.size(), "one direction per sort column");
  std::vector<const Column*> columns;
  columns.reserve(names.size());
  for (const std::string& name : names) columns.push_back(&fs_require_column(frame, name, ErrorCategory::KeyError));
  const std::uint64_t rows = frame_row_count(frame);
  if (columns.empty()) {
    std::vector<std::uint64_t> identity(rows);
    for (std::uint64_t i = 0; i < rows; ++i) identity[i] = i;
    return identity;
  }
  if (columns.size() == 1 && (na_position == NaPosition::Last || !columnar::column_any_missing(*columns[0]))) {
    return columnar::column_sort_permutation(*columns[0], ascending[0]);
  }
  std::vector<std::vector<std::uint64_t>> keys;
  keys.reserve(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) keys.push_back(fs_column_rank_keys(*columns[i], ascending[i], na_position));
  return columnar::multi_key_sort_permutation(keys);
}

DataFrame frame_sort_by_columns(const DataFrame& frame, std::span<const std::string> names,
                                std::span<const bool> ascending, NaPosition na_position) {
  const std::vector<std::uint64_t> order = frame_sort_positions(frame, names, ascending, na_position);
  return inherit_frame_metadata(frame_take_rows(frame, order), frame);
}

std::vector<std::uint64_t> index_sort_positions(const Index& index, bool ascending, NaPosition na_position) {
  const std::uint64_t n = index::index_len(index);
  if (const auto span = index.range_span()) {
    // A range has no missing label and no tie: it is in the asked order or its reverse.
    std::vector<std::uint64_t> order(n);
    const bool forward = (span->step > 0) == ascending;
    for (std::uint64_t i = 0; i < n; ++i) order[i] = forward ? i : n - 1 - i;
    return order;
  }
  // Integer labels, and instants or durations without NaT, sort as 64-bit keys.
  if (const index::SharedI64 ints = index::index_int64_values(index)) return columnar::sort_permutation(*ints, ascending);
  for (const auto kind : {types::IndexLabelKind::Datetime64, types::IndexLabelKind::Timedelta64}) {
    if (auto ns = index::index_nat_free_ns(index, kind)) return columnar::sort_permutation(*ns, ascending);
  }
  const fs_LabelRanks ranks = fs_label_ranks(index::index_values_slice(index));
  return columnar::radix_sort_permutation(fs_rank_keys(ranks, ascending, na_position));
}

std::vector<std::uint64_t> multiindex_sort_positions(const MultiIndex& mi, std::span<const std::uint64_t> levels,
                                                     std::span<const bool> ascending, bool sort_remaining,
                                                     NaPosition na_position) {
  QV_CHECK(levels.size() == ascending.size(), "one direction per sort level");
  const std::uint64_t nlevels = index::multiindex_nlevels(mi);
  std::vector<std::uint64_t> order(levels.begin(), levels.end());
  std::vector<bool> directions(ascending.begin(), ascending.end());
  if (sort_remaining) {
    const bool rest = ascending.empty() ? true : ascending.front();
    for (std::uint64_t l = 0; l < nlevels; ++l) {
      if (std::find(order.begin(), order.end(), l) == order.end()) {
        order.push_back(l);
        directions.push_back(rest);
      }
    }
  }
  const std::uint64_t height = index::multiindex_height(mi);
  if (order.empty()) {
    std::vector<std::uint64_t> identity(height);
    for (std::uint64_t i = 0; i < height; ++i) identity[i] = i;
    return identity;
  }
  std::vector<std::vector<std::uint64_t>> keys;
  keys.reserve(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    QV_CHECK(order[i] < nlevels, "level in bounds");
    keys.push_back(fs_rank_keys(fs_label_ranks(mi.levels[order[i]]), directions[i], na_position));
  }
  return columnar::multi_key_sort_permutation(keys);
}

DataFrame frame_sort_index(const DataFrame& frame, bool ascending, NaPosition na_position) {
  std::vector<std::uint64_t> order;
  if (const MultiIndex* mi = frame_row_multiindex(frame)) {
    std::vector<std::uint64_t> levels(index::multiindex_nlevels(*mi));
    for (std::uint64_t l = 0; l < levels.size(); ++l) levels[l] = l;
    // std::vector<bool> gives no span: the directions live in a plain array.
    std::unique_ptr<bool[]> dirs(new bool[levels.size()]);
    for (std::size_t i = 0; i < levels.size(); ++i) dirs[i] = ascending;
    order = multiindex_sort_positions(*mi, levels, std::span<const bool>(dirs.get(), levels.size()), false,
                                      na_position);
  } else {
    order = index_sort_positions(frame.index, ascending, na_position);
  }
  return inherit_frame_metadata(frame_take_rows(frame, order), frame);
}

DataFrame frame_sort_columns(const DataFrame& frame, bool ascending) {
  const std::vector<IndexLabel> labels = frame_column_labels(frame);
  const fs_LabelRanks ranks = fs_label_ranks(labels);
  const std::vector<std::uint64_t> order =
      columnar::radix_sort_permutation(fs_rank_keys(ranks, ascending, NaPosition::Last));
  return inherit_frame_metadata(frame_take_columns(frame, order), frame);
}

DataFrame frame_reset_index_default(DataFrame frame) {
  const auto rows = static_cast<std::int64_t>(frame_row_count(frame));
  frame.index = index::default_range_index(rows);
  frame.row_multiindex.reset();
  return frame;
}

DataFrame frame_nsmallest_first(const DataFrame& frame, std::uint64_t n, std::string_view name) {
  const Column& column = fs_require_column(frame, name, ErrorCategory::KeyError);
  std::vector<std::uint64_t> order = fs_present_ascending(column);
  if (order.size() > n) order.resize(n);
  return inherit_frame_metadata(frame_take_rows(frame, order), frame);
}

DataFrame frame_nsmallest_keep(const DataFrame& frame, std::uint64_t n, std::string_view name,
                               std::string_view keep) {
  if (keep != "first" && keep != "last" && keep != "all") {
    throw FrameError::compatibility_rejected(
        fmt::format("nsmallest_keep: invalid keep='{}', must be 'first', 'last', or 'all'", keep));
  }
  const Column* found = frame_column(frame, name);
  if (found == nullptr) {
    throw FrameError::compatibility_rejected(fmt::format("nsmallest_keep: column '{}' not found", name),
                                             ErrorCategory::KeyError);
  }
  if (keep == "first") return frame_nsmallest_first(frame, n, name);
  const std::vector<std::uint64_t> ranks = fs_column_rank_keys(*found, true, NaPosition::Last);
  const std::uint64_t present = columnar::column_present_count(*found);
  std::vector<std::uint64_t> order;
  if (keep == "last") {
    // Ties in reverse row order: the row position, complemented, is the second key.
    std::vector<std::uint64_t> back(ranks.size());
    for (std::size_t i = 0; i < back.size(); ++i) back[i] = ~static_cast<std::uint64_t>(i);
    const std::vector<std::vector<std::uint64_t>> keys{ranks, std::move(back)};
    order = columnar::multi_key_sort_permutation(keys);
    order.resize(std::min<std::uint64_t>(order.size(), present));
    if (order.size() > n) order.resize(n);
  } else {
    order = columnar::radix_sort_permutation(ranks);
    order.resize(std::min<std::uint64_t>(order.size(), present));
    if (order.size() > n && n > 0) {
      std::uint64_t end = n;
      const std::uint64_t last_key = ranks[order[n - 1]];
      while (end < order.size() && ranks[order[end]] == last_key) ++end;
      order.resize(end);
    } else if (n == 0) {
      order.clear();
    }
  }
  return inherit_frame_metadata(frame_take_rows(frame, order), frame);
}

DataFrame frame_n_extreme(const DataFrame& frame, std::uint64_t n, std::span<const std::string> names,
                          std::uint8_t order) {
  const bool ascending = order != 0;
  std::unique_ptr<bool[]> directions(new bool[names.size()]);
  for (std::size_t i = 0; i < names.size(); ++i) directions[i] = ascending;
  std::vector<std::uint64_t> positions =
      frame_sort_positions(frame, names, std::span<const bool>(directions.get(), names.size()), NaPosition::Last);
  if (positions.size() > n) positions.resize(n);
  return inherit_frame_metadata(frame_take_rows(frame, positions), frame);
}

DataFrame frame_nsmallest_columns(const DataFrame& frame, std::uint64_t n, std::span<const std::string> names) {
  return frame_n_extreme(frame, n, names, 1);
}

}  // namespace qv::frame
