// Grouped spread and shape: std, var and sem with any ddof, the sem/skew/kurt moment
// bodies (dense path first, then a per-group loop) and skew without skipping missing
// values.
#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/groupby/group_aggregate.h"
#include "frame/groupby/group_counts.h"
#include "frame/groupby/group_results.h"
#include "frame/groupby/group_segments.h"
#include "frame/groupby/group_value_reducers.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_select.h"
#include "frame/model/frame_error.h"
#include "types/error.h"
#include "types/index_label.h"
#include "types/scalar_reductions.h"

namespace qv::frame {

namespace {
namespace group_moments_local {

using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

// A Float64 or Int64 column read as numbers: missing rows and NaN do not count.
struct TypedNumbers {
  std::span<const double> floats;
  std::span<const std::int64_t> ints;
  columnar::WordVec words;
  bool is_float = true;

  std::uint64_t len() const { return is_float ? floats.size() : ints.size(); }
  bool read(std::uint64_t r, double& x) const {
    if (!((words[r >> 6] >> (r & 63)) & 1ULL)) return false;
    x = is_float ? floats[r] : static_cast<double>(ints[r]);
    return !std::isnan(x);
  }
};

std::optional<TypedNumbers> typed_numbers(const Column& column) {
  const DTypeKind kind = column.dtype().kind();
  if (kind == DTypeKind::Float64) {
    if (auto fv = columnar::column_f64_with_validity(column)) {
      return TypedNumbers{fv->values, {}, columnar::validity_to_bitmap(*fv->validity), true};
    }
  } else if (kind == DTypeKind::Int64) {
    if (auto iv = columnar::column_i64_with_validity(column)) {
      return TypedNumbers{{}, iv->values, columnar::validity_to_bitmap(*iv->validity), false};
    }
  }
  return std::nullopt;
}

// The same column reduced from typed values, each group's numbers in one segment.
template <class Reduce>
Column reduce_typed_per_group(const TypedNumbers& numbers, std::span<const std::uint32_t> ids,
                              std::uint64_t group_count, Reduce reduce) {
  QV_CHECK(numbers.len() == ids.size(), "index out of bounds");
  const GroupSegments segments =
      bucket_group_numbers(ids, group_count, [&](std::uint64_t r, double& x) { return numbers.read(r, x); });
  std::vector<Scalar> cells;
  cells.reserve(group_count);
  for (std::uint64_t g = 0; g < group_count; ++g) cells.push_back(reduce(segments.group(g)));
  return columnar::column_from_scalars(std::move(cells));
}

// The row ids of the typed loops, computed once per call and only when a typed column
// asks for them.
struct LazyRowIds {
  const GroupKeys& groups;
  std::uint64_t rows;
  bool tried = false;
  std::optional<std::vector<std::uint32_t>> ids;

  const std::vector<std::uint32_t>* get() {
    if (!tried) {
      tried = true;
      ids = group_number_per_row(groups, rows);
    }
    return ids ? &*ids : nullptr;
  }
};

enum class Spread { Std, Var, Sem };

Scalar spread_of(Spread what, std::span<const Scalar> values, std::uint64_t ddof) {
  switch (what) {
    case Spread::Std: return types::scalar_values_std(values, ddof);
    case Spread::Var: return types::scalar_values_var(values, ddof);
    case Spread::Sem: return types::scalar_values_sem(values, ddof);
  }
  QV_PANIC("unreachable spread");
}

// The typed counterpart of spread_of: the same steps, so both give the same bits.
Scalar welford_numbers(std::span<const double> xs, std::uint64_t ddof, Spread what) {
  switch (what) {
    case Spread::Std: return types::f64_values_std(xs, ddof);
    case Spread::Var: return types::f64_values_var(xs, ddof);
    case Spread::Sem: return types::f64_values_sem(xs, ddof);
  }
  QV_PANIC("unreachable spread");
}

// The loop for a ddof other than 1: every value column, the result keyed as the
// grouping asks, columns without any result turned Float64.
DataFrame spread_with_ddof(const FrameGrouping& gb, std::uint64_t ddof, Spread what, std::string_view name) {
  reject_text_value_columns(gb, name);
  const GroupKeys groups = group_frame_by_keys(gb);
  std::vector<types::IndexLabel> labels = group_first_row_labels(gb, groups);
  NamedColumns columns;
  LazyRowIds row_ids{groups, frame_row_count(gb.df())};
  for (const ValueColumnRef& v : grouped_value_columns(gb)) {
    const std::optional<TypedNumbers> numbers = typed_numbers(*v.column);
    if (const std::vector<std::uint32_t>* ids = numbers ? row_ids.get() : nullptr) {
      columns.emplace_back(v.name, reduce_typed_per_group(*numbers, *ids, groups.group_count(),
                                                          [&](std::span<const double> xs) {
                                                            return welford_numbers(xs, ddof, what);
                                                          }));
      continue;
    }
    const auto spread = [&](std::span<const Scalar> values) { return spread_of(what, values, ddof); };
    columns.emplace_back(v.name, columnar::column_from_scalars(reduce_group_scalars(*v.column, groups, spread)));
  }
  return cast_null_columns_to_float64(assemble_group_result(gb, std::move(columns), std::move(labels), groups));
}

enum class Moment { Sem, Skew, Kurt };

bool moment_value_dtype(Moment what, DTypeKind kind) {
  if (kind == DTypeKind::Int64 || kind == DTypeKind::Float64) return true;
  return what == Moment::Sem && kind == DTypeKind::Timedelta64;
}

Scalar moment_of(Moment what, std::span<const Scalar> values) {
  switch (what) {
    case Moment::Sem: return types::scalar_values_sem(values, 1);
    case Moment::Skew: return types::scalar_values_skew(values);
    case Moment::Kurt: return types::scalar_values_kurt(values);
  }
  QV_PANIC("unreachable moment");
}

// A moment body's frame and whether its rows carry the group labels (both the per-group
// loop and the dense path label them, whatever as_index says).
struct MomentResult {
  DataFrame frame;
  bool keyed = true;
};

MomentResult moment_body(const FrameGrouping& gb, Moment what, std::string_view name) {
  if (what != Moment::Kurt) reject_text_value_columns(gb, name);
  if (std::optional<DataFrame> dense = groupby_dense_moment(gb, name)) {
    return MomentResult{cast_null_columns_to_float64(*dense), true};
  }
  const GroupKeys groups = group_frame_by_keys(gb);
  index::LabelVec labels = group_first_row_labels(gb, groups);
  NamedColumns columns;
  NameList names;
  LazyRowIds row_ids{groups, frame_row_count(gb.df())};
  for (const ValueColumnRef& v : grouped_value_columns(gb)) {
    if (!moment_value_dtype(what, v.column->dtype().kind())) continue;
    names.push_back(v.name);
    const std::optional<TypedNumbers> numbers = typed_numbers(*v.column);
    if (const std::vector<std::uint32_t>* ids = numbers ? row_ids.get() : nullptr) {
      columns.emplace_back(v.name, reduce_typed_per_group(*numbers, *ids, groups.group_count(),
                                                          [&](std::span<const double> xs) {
                                                            return what == Moment::Sem ? welford_numbers(xs, 1, Spread::Sem)
                                                                   : what == Moment::Skew ? types::f64_values_skew(xs)
                                                                                          : types::f64_values_kurt(xs);
                                                          }));
      continue;
    }
    const auto moment = [&](std::span<const Scalar> values) { return moment_of(what, values); };
    columns.emplace_back(v.name, columnar::column_from_scalars(reduce_group_scalars(*v.column, groups, moment)));
  }
  // Labelled by the groups whatever as_index says; one key names the index.
  std::optional<index::LabelName> index_name;
  if (gb.keys.size() == 1) index_name = gb.key_names.front();
  Index row_index = index_with_name(index::index_new(std::move(labels)), index_name);
  DataFrame frame = frame_from_store(std::move(row_index), std::nullopt, column_store_from_pairs(std::move(columns)),
                                     std::move(names), std::nullopt);
  frame.allows_duplicate_labels = gb.df().allows_duplicate_labels;
  return MomentResult{cast_null_columns_to_float64(frame), true};
}

// Skewness set to NaN in every group holding a missing value. The counts are paired with
// the result's columns by name (the k-th namesake with the k-th), since the skewness
// keeps only its numeric columns while the counts cover every value column.
DataFrame skew_keeping_missing(const FrameGrouping& gb, const MomentResult& result) {
  FrameGrouping counted = gb;
  counted.as_index = result.keyed;
  const DataFrame counts = groupby_count(counted);
  const Series sizes = groupby_size(counted);
  const std::span<const types::IndexLabel> rl = index::index_values_slice(result.frame.index);
  const std::span<const types::IndexLabel> cl = index::index_values_slice(counts.index);
  bool same = rl.size() == cl.size() && index::index_len(sizes.index) == rl.size();
  for (std::size_t i = 0; same && i < rl.size(); ++i) same = types::label_eq(rl[i], cl[i]);
  if (!same) throw FrameError::compatibility_rejected("skew: count and size grouped differently from the result");

  const std::vector<std::string_view> count_names = frame_column_names(counts);
  absl::flat_hash_map<std::string_view, std::vector<std::uint64_t>> count_positions;
  for (std::uint64_t j = 0; j < count_names.size(); ++j) count_positions[count_names[j]].push_back(j);
  absl::flat_hash_map<std::string, std::size_t> taken;

  const std::span<const Scalar> size_values = columnar::column_values(sizes.values);
  const std::uint64_t width = column_labels_len(result.frame.columns);
  std::vector<Column> out;
  out.reserve(width);
  for (std::uint64_t j = 0; j < width; ++j) {
    const Column* r = frame_column_at(result.frame, j);
    const std::optional<std::string> name = column_name_at(result.frame, j);
    if (!r || !name) throw FrameError::compatibility_rejected(fmt::format("skew: no column {}", j));
    if (is_key_column_name(gb, *name)) {
      out.push_back(*r);
      continue;
    }
    const auto it = count_positions.find(*name);
    std::size_t& k = taken[*name];
    if (it == count_positions.end() || k >= it->second.size()) {
      throw FrameError::compatibility_rejected(fmt::format("skew: no column {}", j));
    }
    const Column* c = frame_column_at(counts, it->second[k++]);
    if (!c) throw FrameError::compatibility_rejected(fmt::format("skew: no column {}", j));
    out.push_back(adjust_short_groups(*r, *c, size_values, [](const Scalar& cell, bool short_of_size) {
      return short_of_size ? Scalar::float64(std::numeric_limits<double>::quiet_NaN()) : cell;
    }));
  }
  return frame_with_columns(result.frame, std::move(out));
}

}  // namespace group_moments_local
}  // namespace

DataFrame groupby_std(const FrameGrouping& gb, std::uint64_t ddof) {
  using namespace group_moments_local;
  if (ddof == 1) return groupby_aggregate_by_name(gb, "std");
  return spread_with_ddof(gb, ddof, Spread::Std, "std");
}

DataFrame groupby_var(const FrameGrouping& gb, std::uint64_t ddof) {
  using namespace group_moments_local;
  if (ddof == 1) return groupby_aggregate_by_name(gb, "var");
  return spread_with_ddof(gb, ddof, Spread::Var, "var");
}

DataFrame groupby_sem(const FrameGrouping& gb, std::uint64_t ddof) {
  using namespace group_moments_local;
  if (ddof == 1) return groupby_moment_sem(gb);
  return spread_with_ddof(gb, ddof, Spread::Sem, "sem");
}

DataFrame groupby_moment_sem(const FrameGrouping& gb) {
  using namespace group_moments_local;
  return moment_body(gb, Moment::Sem, "sem").frame;
}
DataFrame groupby_moment_skew(const FrameGrouping& gb) {
  using namespace group_moments_local;
  return moment_body(gb, Moment::Skew, "skew").frame;
}
DataFrame groupby_moment_kurt(const FrameGrouping& gb) {
  using namespace group_moments_local;
  return moment_body(gb, Moment::Kurt, "kurt").frame;
}

DataFrame groupby_skew(const FrameGrouping& gb, bool skipna) {
  using namespace group_moments_local;
  MomentResult result = moment_body(gb, Moment::Skew, "skew");
  if (skipna) return std::move(result.frame);
  return skew_keeping_missing(gb, result);
}

DataFrame groupby_kurt(const FrameGrouping& gb) { return groupby_moment_kurt(gb); }

}  // namespace qv::frame
