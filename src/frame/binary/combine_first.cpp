#include "frame/binary/combine_first.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "columnar/parallel/column_fan_out.h"
#include "columnar/sort/position_sort.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/typed_buffers.h"
#include "columnar/storage/validity.h"
#include "frame/binary/alignment.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "frame/model/series.h"
#include "index/index_meta.h"
#include "types/dtype_rules.h"
#include "types/types_error.h"

namespace qv::frame {

using columnar::Column;
using columnar::OptPosition;
using types::DTypeKind;
using types::Scalar;

namespace {
namespace combine_first_local {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

[[noreturn]] void refuse_duplicates() {
  throw FrameError::compatibility_rejected("cannot reindex on an axis with duplicate labels");
}

bool has_repeats(std::span<const std::string_view> names) {
  std::vector<std::string_view> sorted(names.begin(), names.end());
  std::sort(sorted.begin(), sorted.end());
  return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

// Self's float value at a row, or none where it is missing (an invalid row or a NaN).
struct F64Reader {
  std::span<const double> values;
  const columnar::ValidityMask* validity;
  bool all_valid;

  explicit F64Reader(const columnar::F64WithValidity& v)
      : values(v.values), validity(v.validity), all_valid(columnar::validity_all_valid(*v.validity)) {}
  double at(std::uint64_t i) const {
    if (!all_valid && !columnar::validity_is_valid(*validity, i)) return kNaN;
    return values[i];
  }
};

Column float_result(std::vector<double> values) {
  bool any_nan = false;
  for (double x : values) any_nan |= std::isnan(x);
  return columnar::column_from_f64_vec_hinted(std::move(values), any_nan);
}

bool all_missing(const Column& column) {
  if (auto v = columnar::column_f64_with_validity(column)) {
    const F64Reader r(*v);
    for (std::uint64_t i = 0; i < r.values.size(); ++i)
      if (!std::isnan(r.at(i))) return false;
    return true;
  }
  // Integers and booleans are missing only through their mask; other dtypes may store
  // missing values (NaT, None) as values.
  const bool masked_only = column.dtype().is(DTypeKind::Int64) || column.dtype().is(DTypeKind::Bool);
  if (masked_only && columnar::column_len(column) > 0 && columnar::validity_all_valid(column.validity())) return false;
  for (const Scalar& v : columnar::column_values(column))
    if (!v.is_missing()) return false;
  return true;
}

// The column placed onto the result rows; unchanged when the rows are the same.
Column placed(const Column& column, const CombineFillContext& ctx, std::span<const OptPosition> rows) {
  if (ctx.same) return column;
  return columnar::column_take_or_null(column, rows);
}

std::optional<std::uint64_t> row_of(const CombineFillContext& ctx, std::span<const OptPosition> rows,
                                    std::uint64_t r) {
  if (ctx.same) return r;
  return rows[r];
}

// Both sides as floats with missing rows as NaN, when the result is Float64 anyway.
std::optional<Column> numeric_fill(const CombineFillContext& ctx, const Column& a, const Column& b) {
  auto x = columnar::column_f64_with_validity_widened(a);
  auto y = columnar::column_f64_with_validity_widened(b);
  if (!x || !y) return std::nullopt;
  const auto xs = x->values.span();
  const auto ys = y->values.span();
  const bool xv = columnar::validity_all_valid(x->validity);
  const bool yv = columnar::validity_all_valid(y->validity);
  std::vector<double> out(ctx.rows, kNaN);
  for (std::uint64_t r = 0; r < ctx.rows; ++r) {
    if (auto i = row_of(ctx, ctx.self_rows, r)) {
      const double v = xs[*i];
      if ((xv || columnar::validity_is_valid(x->validity, *i)) && !std::isnan(v)) {
        out[r] = v;
        continue;
      }
    }
    if (auto i = row_of(ctx, ctx.other_rows, r))
      if (yv || columnar::validity_is_valid(y->validity, *i)) out[r] = ys[*i];
  }
  return float_result(std::move(out));
}

Column general_fill(const CombineFillContext& ctx, const Column& a, const Column& b) {
  std::optional<types::DType> common;
  try {
    common = types::common_dtype(a.dtype(), b.dtype());
  } catch (const types::TypesError&) {
    common.reset();
  }
  if (common && common->is(DTypeKind::Float64)) {
    if (auto c = numeric_fill(ctx, a, b)) return std::move(*c);
  }
  const auto av = columnar::column_values(a);
  const auto bv = columnar::column_values(b);
  std::vector<Scalar> values;
  values.reserve(ctx.rows);
  for (std::uint64_t r = 0; r < ctx.rows; ++r) {
    if (auto i = row_of(ctx, ctx.self_rows, r); i && !av[*i].is_missing()) {
      values.push_back(av[*i]);
    } else if (auto j = row_of(ctx, ctx.other_rows, r)) {
      values.push_back(bv[*j]);
    } else {
      values.push_back(common ? types::dtype_missing_scalar(*common) : Scalar::null());
    }
  }
  // Without a common dtype every value is kept as it is: casting texts or dates to
  // floats would fail or silently change them.
  if (!common) return columnar::column_object_from_scalars(std::move(values));
  return columnar::column_new(*common, std::move(values));
}

// Distinct labels of both indexes (self's first, then other's new ones), sorted, with
// the row of each frame that bears each one.
struct RowUnion {
  index::LabelVec labels;
  std::vector<OptPosition> self_rows;
  std::vector<OptPosition> other_rows;
};

RowUnion sorted_row_union(const Index& self, const Index& other) {
  if (index::index_has_duplicates(self) || index::index_has_duplicates(other)) refuse_duplicates();
  const index::LabelPositionMap self_pos = index::index_label_first_positions(self);
  const index::LabelPositionMap other_pos = index::index_label_first_positions(other);
  const auto a = index::index_values_slice(self);
  const auto b = index::index_values_slice(other);
  index::LabelVec all(a.begin(), a.end());
  for (const IndexLabel& label : b)
    if (!self_pos.contains(label)) all.push_back(label);
  std::vector<std::uint64_t> order(all.size());
  std::iota(order.begin(), order.end(), std::uint64_t{0});
  const auto less = [&all](std::uint64_t x, std::uint64_t y) { return types::label_cmp(all[x], all[y]) < 0; };
  columnar::stable_sort_positions(order, less);
  RowUnion out;
  out.labels.reserve(all.size());
  out.self_rows.reserve(all.size());
  out.other_rows.reserve(all.size());
  for (std::uint64_t p : order) {
    const IndexLabel& label = all[p];
    const auto s = self_pos.find(label);
    const auto o = other_pos.find(label);
    out.self_rows.push_back(s == self_pos.end() ? OptPosition{} : OptPosition{s->second});
    out.other_rows.push_back(o == other_pos.end() ? OptPosition{} : OptPosition{o->second});
    out.labels.push_back(label);
  }
  return out;
}

std::optional<LabelName> shared_name(const Index& a, const Index& b) {
  if (a.name() && b.name() && index::label_name_eq(*a.name(), *b.name())) return a.name();
  return std::nullopt;
}

template <class Fill>
std::vector<Column> fill_columns(std::uint64_t count, std::uint64_t self_rows, const Fill& fill) {
  return columnar::par_map_columns(count, self_rows, fill, columnar::column_fan_out::kByPosition);
}

}  // namespace combine_first_local
}  // namespace

bool all_float_pairs(std::span<const CombineColumnRecord> records) {
  for (const CombineColumnRecord& rec : records) {
    if (rec.self_column == nullptr || rec.other_column == nullptr) return false;
    if (!columnar::column_f64_with_validity(*rec.self_column) || !columnar::column_f64_with_validity(*rec.other_column))
      return false;
  }
  return true;
}

Column combine_first_float_column(std::span<const CombineColumnRecord> records, std::uint64_t position,
                                  const index::IndexAlignment& alignment) {
  using namespace combine_first_local;
  QV_CHECK(position < records.size(), "record in bounds");
  const CombineColumnRecord& rec = records[position];
  QV_CHECK(rec.self_column && rec.other_column, "both columns of a float pair");
  const auto x = columnar::column_f64_with_validity(*rec.self_column);
  const auto y = columnar::column_f64_with_validity(*rec.other_column);
  QV_CHECK(x && y, "float pairs hold float buffers");
  const F64Reader left(*x);
  const F64Reader right(*y);
  const std::uint64_t rows = alignment.left.size();
  QV_CHECK(alignment.right.size() == rows, "alignment vectors of one length");
  std::vector<double> out(rows, kNaN);
  for (std::uint64_t r = 0; r < rows; ++r) {
    const std::int64_t l = alignment.left[r];
    if (l >= 0) {
      QV_CHECK(static_cast<std::uint64_t>(l) < left.values.size(), "pos in bounds");
      const double v = left.at(static_cast<std::uint64_t>(l));
      if (!std::isnan(v)) {
        out[r] = v;
        continue;
      }
    }
    const std::int64_t o = alignment.right[r];
    if (o >= 0) {
      QV_CHECK(static_cast<std::uint64_t>(o) < right.values.size(), "pos in bounds");
      out[r] = right.at(static_cast<std::uint64_t>(o));
    }
  }
  return float_result(std::move(out));
}

std::vector<Column> combine_first_float_fill(std::span<const CombineColumnRecord> records,
                                             const index::IndexAlignment& alignment, const DataFrame& self) {
  return combine_first_local::fill_columns(
      records.size(), frame_row_count(self),
      [&](std::uint64_t j) { return combine_first_float_column(records, j, alignment); });
}

Column combine_first_column(const CombineFillContext& ctx, std::uint64_t position) {
  using namespace combine_first_local;
  QV_CHECK(position < ctx.records.size(), "record in bounds");
  const CombineColumnRecord& rec = ctx.records[position];
  const Column* a = rec.self_column;
  const Column* b = rec.other_column;
  QV_CHECK(a || b, "a combined column has a source");
  if (a && b && ctx.same) {
    auto x = columnar::column_f64_with_validity(*a);
    auto y = columnar::column_f64_with_validity(*b);
    if (x && y && x->values.size() == y->values.size()) {
      const F64Reader left(*x);
      const F64Reader right(*y);
      std::vector<double> out(left.values.size());
      for (std::uint64_t i = 0; i < out.size(); ++i) {
        const double v = left.at(i);
        out[i] = std::isnan(v) ? right.at(i) : v;
      }
      return float_result(std::move(out));
    }
  }
  if (a && (!b || all_missing(*b))) return placed(*a, ctx, ctx.self_rows);
  if (!a) {
    if (all_missing(*b)) return columnar::column_from_f64_vec(std::vector<double>(ctx.rows, kNaN));
    return placed(*b, ctx, ctx.other_rows);
  }
  return general_fill(ctx, *a, *b);
}

std::vector<Column> combine_first_columns_range(const CombineFillContext& ctx, std::uint64_t first,
                                                std::uint64_t end) {
  std::vector<Column> out;
  out.reserve(end > first ? end - first : 0);
  for (std::uint64_t j = first; j < end; ++j) out.push_back(combine_first_column(ctx, j));
  return out;
}

DataFrame frame_combine_first(const DataFrame& self, const DataFrame& other) {
  using namespace combine_first_local;
  const std::vector<std::string_view> self_names = frame_column_names(self);
  const std::vector<std::string_view> other_names = frame_column_names(other);
  const bool same_columns = self_names == other_names;

  std::vector<CombineColumnRecord> records;
  ColumnLabels labels;
  OptMultiIndex column_mi;
  if (same_columns) {
    // Equal lists pair by position, so namesakes each meet their own counterpart.
    for (std::uint64_t j = 0; j < self_names.size(); ++j)
      records.push_back({std::string(self_names[j]), frame_column_at(self, j), frame_column_at(other, j)});
    labels = column_labels_clone(self.columns);
    column_mi = copy_multiindex(self.column_multiindex);
  } else {
    if (has_repeats(self_names) || has_repeats(other_names)) refuse_duplicates();
    std::vector<std::string_view> names = self_names;
    names.insert(names.end(), other_names.begin(), other_names.end());
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    NameList texts;
    std::vector<IndexLabel> typed;
    for (std::string_view name : names) {
      const Column* a = column_lookup_materialized(self.store, name);
      const Column* b = column_lookup_materialized(other.store, name);
      records.push_back({std::string(name), a, b});
      texts.emplace_back(name);
      typed.push_back(column_label_by_name(a ? self.columns : other.columns, name));
    }
    labels = column_labels_from_names(std::move(texts));
    merge_column_label_map(labels, typed);
    if (self.columns.name && other.columns.name && index::label_name_eq(*self.columns.name, *other.columns.name))
      labels.name = self.columns.name;
  }
  NameList names;
  names.reserve(records.size());
  for (const auto& rec : records) names.push_back(rec.name);

  const bool same = index::index_equals(self.index, other.index);
  const std::optional<LabelName> row_name = shared_name(self.index, other.index);
  const std::uint64_t self_height = frame_row_count(self);

  std::optional<Index> rows;
  OptMultiIndex row_mi;
  std::vector<Column> columns;
  if (same) {
    rows = index_with_name(self.index, row_name);
    // The rows are self's own: its row hierarchy stays with them.
    row_mi = copy_multiindex(self.row_multiindex);
    const CombineFillContext ctx{records, true, self_height, {}, {}};
    columns = fill_columns(records.size(), self_height,
                           [&](std::uint64_t j) { return combine_first_column(ctx, j); });
  } else {
    const bool float_path = index::index_is_unique(self.index) && index::index_is_unique(other.index) &&
                            !self.row_multiindex && !other.row_multiindex &&
                            records.size() == self_names.size() && all_float_pairs(records);
    if (float_path) {
      // Two unique, unequal indexes: the sorted union, named as below.
      index::IndexAlignment alignment = align_for_binary_op(self.index, other.index);
      columns = combine_first_float_fill(records, alignment, self);
      rows = std::move(alignment.joined);
    } else {
      RowUnion u = sorted_row_union(self.index, other.index);
      rows = index::index_new(u.labels);
      rows->set_name(row_name);
      if (self.index.tz() && self.index.tz() == other.index.tz()) rows->set_tz(self.index.tz());
      const CombineFillContext ctx{records, false, u.labels.size(), u.self_rows, u.other_rows};
      columns = fill_columns(records.size(), self_height,
                             [&](std::uint64_t j) { return combine_first_column(ctx, j); });
    }
  }
  DataFrame out = frame_from_store_with_labels(std::move(*rows), std::move(row_mi),
                                               column_store_from_parts(column_store_from_iter(names, std::move(columns))),
                                               std::move(labels), std::move(column_mi));
  out.allows_duplicate_labels = self.allows_duplicate_labels;
  return out;
}

}  // namespace qv::frame
