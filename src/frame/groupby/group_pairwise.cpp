// Grouped cov, corr and corrwith: each group's frame gets the frame statistic, and the
// per-group matrices are stacked under their keys. Columns are matched by name and
// namesake rank, never through a name-keyed map, so repeated names stay apart.
#include "frame/groupby/group_pairwise.h"

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "columnar/gather/gather.h"
#include "columnar/parallel/column_fan_out.h"
#include "columnar/storage/column_build.h"
#include "frame/groupby/group_aggregate.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "frame/reductions/column_results.h"
#include "frame/reductions/corr_pearson.h"
#include "frame/reductions/corr_rank.h"
#include "frame/reductions/series_corr.h"
#include "types/error.h"
#include "types/scalar_display.h"

namespace qv::frame {

namespace {
namespace group_pairwise_local {

using types::DTypeKind;
using types::IndexLabel;
using types::Scalar;

Scalar missing_cell() { return Scalar::null(types::NullKind::NaN); }

// The statistic of one group's frame.
template <class Stat>
DataFrame stack_group_matrices(const FrameGrouping& gb, const Stat& statistic) {
  const GroupKeys groups = group_frame_by_keys(gb);
  const std::uint64_t ngroups = groups.group_count();
  if (ngroups == 0) return empty_frame();

  std::vector<DataFrame> results;
  std::vector<std::uint64_t> first_rows;
  results.reserve(ngroups);
  first_rows.reserve(ngroups);
  for (std::uint64_t g = 0; g < ngroups; ++g) {
    const std::vector<std::uint64_t>& rows = groups.rows_of(groups.keys[g]);
    QV_CHECK(!rows.empty(), "index out of bounds: the len is 0 but the index is 0");
    first_rows.push_back(rows.front());
    results.push_back(statistic(group_sub_frame(gb, rows)));
  }

  const std::vector<UnionColumn> unions = union_column_names(results);
  absl::flat_hash_map<std::string, std::vector<std::uint64_t>> union_slots;  // name -> union position per rank
  for (std::uint64_t u = 0; u < unions.size(); ++u) union_slots[unions[u].name].push_back(u);

  std::uint64_t total = 0;
  for (const DataFrame& r : results) total += index::index_len(r.index);

  std::vector<std::vector<Scalar>> cells(unions.size());
  for (auto& c : cells) c.reserve(total);
  const std::size_t nkeys = gb.keys.size();
  std::vector<index::LabelVec> levels(nkeys + 1);
  for (auto& level : levels) level.reserve(total);
  index::LabelVec row_labels;
  row_labels.reserve(total);

  std::vector<std::optional<std::uint64_t>> position_of(unions.size());
  for (std::uint64_t g = 0; g < ngroups; ++g) {
    const DataFrame& r = results[g];
    const std::uint64_t first = first_rows[g];
    std::string key_text;
    types::label_display(group_key_value(gb, first), key_text);
    std::vector<IndexLabel> key_labels;
    key_labels.reserve(nkeys);
    for (const std::string& key : gb.keys) key_labels.push_back(key_label_at_row(gb, first, key));

    // Where each union column sits in this group's matrix, by namesake rank.
    std::fill(position_of.begin(), position_of.end(), std::nullopt);
    const auto names = frame_column_names(r);
    absl::flat_hash_map<std::string_view, std::uint64_t> seen;
    for (std::uint64_t p = 0; p < names.size(); ++p) {
      const std::uint64_t rank = seen[names[p]]++;
      const auto slot = union_slots.find(std::string(names[p]));
      QV_CHECK(slot != union_slots.end() && rank < slot->second.size(), "union column is prepared");
      position_of[slot->second[rank]] = p;
    }
    std::vector<std::span<const Scalar>> values(unions.size());
    for (std::uint64_t u = 0; u < unions.size(); ++u) {
      if (position_of[u]) values[u] = columnar::column_values(*frame_column_at(r, *position_of[u]));
    }

    const std::span<const IndexLabel> labels = index::index_values_slice(r.index);
    for (std::uint64_t j = 0; j < labels.size(); ++j) {
      std::string text = key_text;
      text += ", ";
      types::label_display(labels[j], text);
      row_labels.push_back(IndexLabel::utf8(std::move(text)));
      for (std::size_t k = 0; k < nkeys; ++k) levels[k].push_back(key_labels[k]);
      levels[nkeys].push_back(labels[j]);
      for (std::uint64_t u = 0; u < unions.size(); ++u) {
        cells[u].push_back(position_of[u] ? values[u][j] : missing_cell());
      }
    }
  }

  NamedColumns columns;
  NameList order;
  columns.reserve(unions.size());
  for (std::uint64_t u = 0; u < unions.size(); ++u) {
    columns.emplace_back(unions[u].name, columnar::column_from_scalars(std::move(cells[u])));
    order.push_back(unions[u].name);
  }
  index::LevelNames level_names;
  for (const auto& name : gb.key_names) level_names.push_back(name);
  level_names.push_back(results.front().index.name());
  MultiIndex mi = index::multiindex_with_names(index::multiindex_from_arrays(std::move(levels)), level_names);
  return frame_from_store(index::index_new(std::move(row_labels)), std::move(mi),
                          column_store_from_pairs(std::move(columns)), std::move(order), std::nullopt);
}

// One column of `frame` against the same-named column of `other`: none when it takes
// no part.
std::optional<std::pair<IndexLabel, double>> corrwith_column(const DataFrame& frame, const DataFrame& other,
                                                             std::string_view name, const Column& mine) {
  const Column* theirs = frame_column(other, name);
  if (theirs == nullptr) return std::nullopt;
  const DTypeKind a = mine.dtype().kind();
  const DTypeKind b = theirs->dtype().kind();
  if (a == DTypeKind::Timedelta64 || b == DTypeKind::Timedelta64)
    throw FrameError::compatibility_rejected("corrwith does not accept shared Timedelta64 columns");
  if (!types::is_numeric_kind(a) || !types::is_numeric_kind(b) || mine.categories() != nullptr ||
      theirs->categories() != nullptr)
    return std::nullopt;
  const Series left = series_new_named_str(name, index::index_clone(frame.index), columnar::column_clone(mine));
  const Series right = series_new_named_str(name, index::index_clone(other.index), columnar::column_clone(*theirs));
  return std::make_pair(column_label_by_name(frame.columns, name), series_corr(left, right));
}

}  // namespace group_pairwise_local
}  // namespace

std::vector<UnionColumn> union_column_names(const std::vector<DataFrame>& frames) {
  std::vector<UnionColumn> out;
  absl::flat_hash_map<std::string, std::uint64_t> ranks;  // namesakes listed so far per name
  for (const DataFrame& f : frames) {
    absl::flat_hash_map<std::string_view, std::uint64_t> seen;
    for (const std::string_view name : frame_column_names(f)) {
      const std::uint64_t rank = seen[name]++;
      std::uint64_t& listed = ranks[std::string(name)];
      if (rank < listed) continue;
      out.push_back({std::string(name), rank});
      listed = rank + 1;
    }
  }
  return out;
}

IndexLabel key_label_at_row(const FrameGrouping& gb, std::uint64_t row, std::string_view column) {
  using group_pairwise_local::Scalar;
  const Column* c = frame_column(gb.df(), column);
  QV_CHECK(c != nullptr, "no entry found for key");
  const Scalar* v = columnar::column_value_at(*c, row);
  QV_CHECK(v != nullptr, "index out of bounds");
  switch (v->tag()) {
    case types::ScalarTag::Bool:
      return IndexLabel::utf8(v->as_bool() ? "True" : "False");
    case types::ScalarTag::Int64:
    case types::ScalarTag::Utf8:
    case types::ScalarTag::Timedelta64:
    case types::ScalarTag::Period:
    case types::ScalarTag::Interval:
    case types::ScalarTag::Object:
      return key_label_from_scalar(*v);
    default:
      break;
  }
  return IndexLabel::utf8(types::scalar_debug(*v));
}

DataFrame group_sub_frame(const FrameGrouping& gb, std::span<const std::uint64_t> positions) {
  const DataFrame& frame = gb.df();
  const std::span<const IndexLabel> all_labels = index::index_values_slice(frame.index);
  index::LabelVec labels;
  labels.reserve(positions.size());
  for (const std::uint64_t p : positions) {
    QV_CHECK(p < all_labels.size(), "index out of bounds");
    labels.push_back(all_labels[p]);
  }
  const auto names = frame_column_names(frame);
  NamedColumns columns;
  NameList order;
  for (std::uint64_t i = 0; i < names.size(); ++i) {
    bool is_key = false;
    for (const std::string& key : gb.keys) is_key = is_key || key == names[i];
    if (is_key) continue;
    const Column* c = frame_column_at(frame, i);
    QV_CHECK(c != nullptr, "column position in range");
    columns.emplace_back(std::string(names[i]), columnar::column_take(*c, positions));
    order.emplace_back(names[i]);
  }
  return frame_from_store(index::index_new(std::move(labels)), std::nullopt,
                          column_store_from_pairs(std::move(columns)), std::move(order), std::nullopt);
}

DataFrame groupby_cov(const FrameGrouping& gb) {
  return group_pairwise_local::stack_group_matrices(
      gb, [](const DataFrame& f) { return pairwise_cov_frame(f, 1, false); });
}

DataFrame groupby_corr(const FrameGrouping& gb) {
  return group_pairwise_local::stack_group_matrices(gb,
                                                    [](const DataFrame& f) { return frame_corr_pearson(f, 1, false); });
}

DataFrame groupby_cov_options(const FrameGrouping& gb, std::optional<std::uint64_t> min_periods,
                              std::optional<std::int64_t> ddof, bool numeric_only) {
  // A negative ddof would wrap to a huge one and blank every cell.
  if (ddof && *ddof < 0)
    throw FrameError::compatibility_rejected(fmt::format("cov: ddof must be non-negative, got {}", *ddof));
  const std::uint64_t d = ddof ? static_cast<std::uint64_t>(*ddof) : 1;
  return group_pairwise_local::stack_group_matrices(
      gb, [&](const DataFrame& f) { return frame_cov_options(f, min_periods, d, numeric_only); });
}

DataFrame groupby_corr_options(const FrameGrouping& gb, std::string_view method,
                               std::optional<std::uint64_t> min_periods, bool numeric_only) {
  return group_pairwise_local::stack_group_matrices(gb, [&](const DataFrame& f) {
    return min_periods ? frame_corr_pearson(f, *min_periods, numeric_only)
                       : corr_method_dispatch(f, method, numeric_only);
  });
}

Series frame_corrwith(const DataFrame& frame, const DataFrame& other) {
  using namespace group_pairwise_local;
  const auto names = frame_column_names(frame);
  const std::uint64_t n = names.size();
  const std::uint64_t rows = frame_row_count(frame);
  auto work = [&](std::uint64_t i) {
    const Column* c = frame_column_at(frame, i);
    QV_CHECK(c != nullptr, "column position in range");
    return corrwith_column(frame, other, names[i], *c);
  };
  auto results = columnar::par_map_columns(n, rows, work, columnar::column_fan_out::kByName);
  std::vector<IndexLabel> labels;
  std::vector<Scalar> values;
  for (auto& r : results) {
    if (!r) continue;
    labels.push_back(std::move(r->first));
    values.push_back(Scalar::float64(r->second));
  }
  return series_over_columns_from_scalars(frame, std::move(labels), std::move(values));
}

DataFrame groupby_corrwith(const FrameGrouping& gb, const DataFrame& other) {
  using namespace group_pairwise_local;
  const GroupKeys groups = group_frame_by_keys(gb);
  const std::uint64_t ngroups = groups.group_count();
  std::vector<IndexLabel> group_labels;
  group_labels.reserve(ngroups);
  // Output columns by (display text, namesake rank) in first-appearance order.
  std::vector<UnionColumn> outputs;
  std::vector<std::vector<Scalar>> cells;
  absl::flat_hash_map<std::string, std::vector<std::uint64_t>> slots;
  std::vector<std::optional<Scalar>> this_group;

  for (std::uint64_t g = 0; g < ngroups; ++g) {
    const std::vector<std::uint64_t>& rows = groups.rows_of(groups.keys[g]);
    QV_CHECK(!rows.empty(), "index out of bounds: the len is 0 but the index is 0");
    group_labels.push_back(group_key_value(gb, rows.front()));
    const Series s = frame_corrwith(group_sub_frame(gb, rows), other);
    const std::span<const IndexLabel> labels = index::index_values_slice(s.index);
    const std::span<const Scalar> values = columnar::column_values(s.values);

    this_group.assign(outputs.size(), std::nullopt);
    absl::flat_hash_map<std::string, std::uint64_t> seen;
    for (std::uint64_t i = 0; i < labels.size() && i < values.size(); ++i) {
      std::string text;
      types::label_display(labels[i], text);
      const std::uint64_t rank = seen[text]++;
      std::vector<std::uint64_t>& ranks = slots[text];
      if (rank >= ranks.size()) {
        ranks.push_back(outputs.size());
        outputs.push_back({text, rank});
        cells.emplace_back(g, missing_cell());
        cells.back().reserve(ngroups);
        this_group.emplace_back();
      }
      this_group[ranks[rank]] = values[i];
    }
    for (std::uint64_t u = 0; u < outputs.size(); ++u) {
      cells[u].push_back(this_group[u] ? std::move(*this_group[u]) : missing_cell());
    }
  }

  NamedColumns columns;
  columns.reserve(outputs.size());
  for (std::uint64_t u = 0; u < outputs.size(); ++u) {
    columns.emplace_back(outputs[u].name, columnar::column_from_scalars(std::move(cells[u])));
  }
  return assemble_group_result(gb, std::move(columns), std::move(group_labels), groups);
}

}  // namespace qv::frame
