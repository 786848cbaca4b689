#include "frame/reshape/frame_transpose.h"

#include <memory>
#include <optional>
#include <span>

#include "columnar/storage/column_build.h"
#include "columnar/storage/typed_column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/column_store.h"
#include "frame/model/frame_error.h"
#include "frame/model/lazy_transpose.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "types/error.h"
#include "types/index_label.h"

namespace qv::frame {

namespace {
namespace frame_transpose_local {

using types::DType;
using types::DTypeKind;
using types::Scalar;

[[noreturn]] void throw_duplicates() { throw FrameError::compatibility_rejected("transpose: duplicate labels are present"); }

bool store_repeats_a_name(const DataFrame& frame) {
  const std::vector<std::string_view> names = frame_column_names(frame);
  std::vector<std::string_view> sorted(names.begin(), names.end());
  std::sort(sorted.begin(), sorted.end());
  return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

std::vector<const Column*> columns_by_position(const DataFrame& frame) {
  const std::uint64_t n = column_store_len(frame.store);
  std::vector<const Column*> out;
  out.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const Column* c = frame_column_at(frame, i);
    if (c == nullptr) QV_PANIC("column position in bounds");
    out.push_back(c);
  }
  return out;
}

Index with_axis_name_and_zone(Index index, const std::optional<index::LabelName>& name,
                              const std::optional<std::string>& tz) {
  index.set_name(name);
  if (tz) {
    try {
      index = index::index_with_tz(index, *tz);
    } catch (const qv::Error&) {
      // Labels that are no datetimes cannot carry the zone: it is dropped.
    }
  }
  return index;
}

// ---- lazy routes ----

bool plain_typed(const Column& c, DTypeKind kind) {
  return c.dtype().is(kind) && c.categories() == nullptr && !c.narrow_width() && !c.utf8_flag();
}

bool dense_of_kind(const Column& c, DTypeKind kind, std::uint64_t rows) {
  if (!plain_typed(c, kind) || !columnar::validity_all_valid(c.validity())) return false;
  switch (kind) {
    case DTypeKind::Float64: {
      auto s = columnar::column_f64_slice(c);
      return s && s->size() == rows;
    }
    case DTypeKind::Int64: {
      auto s = columnar::column_i64_slice(c);
      return s && s->size() == rows;
    }
    case DTypeKind::Bool: {
      auto s = columnar::column_bool_slice(c);
      return s && s->size() == rows;
    }
    default: return false;
  }
}

// Route 1: a fresh lazy transpose of Bool, Int64 or Float64 columns gives its sources back.
std::optional<DataFrame> undo_lazy(const DataFrame& frame) {
  if (!frame_is_untouched_transpose(frame)) return std::nullopt;
  const LazyStore& lazy = *frame.store.lazy();
  const TransposePlan& plan = *lazy.plan;
  const DType& d = plan.dtype;
  if (!(d.is(DTypeKind::Bool) || d.is(DTypeKind::Int64) || d.is(DTypeKind::Float64))) return std::nullopt;
  const std::uint64_t rows = index::index_len(frame.index);
  if (rows != plan.sources->size()) return std::nullopt;
  for (const Column& c : *plan.sources) {
    if (!plain_typed(c, d.kind())) return std::nullopt;
  }
  const auto* range = std::get_if<RangeNames>(&frame.columns.names);
  if (range == nullptr || frame.columns.label_map) return std::nullopt;
  std::int64_t stop = 0;
  if (__builtin_add_overflow(range->base, static_cast<std::int64_t>(range->count), &stop)) return std::nullopt;
  Index index = index::range_index_from_parts(range->base, stop, 1);
  index = with_axis_name_and_zone(std::move(index), frame.columns.name, frame.columns.tz);
  const std::span<const IndexLabel> labels = index::index_values_slice(frame.index);
  std::vector<std::pair<std::string, Column>> pairs;
  pairs.reserve(rows);
  for (std::uint64_t i = 0; i < rows; ++i)
    pairs.emplace_back(types::label_to_string(labels[i]), columnar::column_clone((*plan.sources)[i]));
  return transpose_assemble(frame, std::move(index), std::move(pairs));
}

// Route 2: a frame over a unit-step range whose columns share one dense dtype.
std::optional<DataFrame> lazy_transpose(const DataFrame& frame, const std::vector<const Column*>& columns) {
  if (columns.empty() || frame.row_multiindex || frame.column_multiindex) return std::nullopt;
  if (frame.index.row_multiindex() || index::index_has_duplicates(frame.index) || store_repeats_a_name(frame))
    return std::nullopt;
  const auto span = frame.index.range_span();
  const std::uint64_t rows = index::index_len(frame.index);
  if (!span || (span->step != 1 && rows > 1)) return std::nullopt;
  std::optional<DTypeKind> kind;
  for (DTypeKind k : {DTypeKind::Float64, DTypeKind::Int64, DTypeKind::Bool}) {
    bool all = true;
    for (const Column* c : columns) all = all && dense_of_kind(*c, k, rows);
    if (all) {
      kind = k;
      break;
    }
  }
  if (!kind) return std::nullopt;
  std::vector<Column> sources;
  sources.reserve(columns.size());
  for (const Column* c : columns) sources.push_back(columnar::column_clone(*c));
  PlanPtr plan = transpose_plan_new(DType(*kind), std::move(sources), rows);
  ColumnLabels labels = column_labels_range(span->start, rows);
  labels.range = span;
  labels.name = frame.index.name();
  labels.tz = frame.index.tz();
  return DataFrame{frame_column_labels_index(frame), std::nullopt, column_store_lazy(std::move(plan), span->start),
                   std::move(labels), std::nullopt, frame.allows_duplicate_labels};
}

// ---- row-by-row routes ----

enum class ColumnClass : std::uint8_t { Numeric, Uniform, Mixed };

struct Classified {
  ColumnClass kind = ColumnClass::Numeric;
  bool has_float = false;
};

bool same_categories(const Column& a, const Column& b) {
  const auto* ca = a.categories();
  const auto* cb = b.categories();
  if ((ca == nullptr) != (cb == nullptr)) return false;
  return ca == nullptr || ca == cb;
}

Classified classify(const std::vector<const Column*>& columns) {
  Classified out;
  bool numeric = true;
  for (const Column* c : columns) {
    const bool i = c->dtype().is(DTypeKind::Int64), f = c->dtype().is(DTypeKind::Float64);
    numeric = numeric && (i || f);
    out.has_float = out.has_float || f;
  }
  if (numeric) return out;
  const Column& first = *columns.front();
  for (const Column* c : columns) {
    if (!(c->dtype() == first.dtype()) || c->narrow_width() != first.narrow_width() ||
        c->utf8_flag() != first.utf8_flag() || !same_categories(*c, first)) {
      out.kind = ColumnClass::Mixed;
      return out;
    }
  }
  // Categorical columns are kept as their values, held as objects.
  out.kind = first.categories() != nullptr ? ColumnClass::Mixed : ColumnClass::Uniform;
  return out;
}

bool is_time_dtype(const DType& d) {
  return d.is(DTypeKind::Timedelta64) || d.is(DTypeKind::Datetime64) || d.is(DTypeKind::Period);
}

// Dense numeric sources: one typed gather per result column.
std::optional<std::vector<Column>> numeric_rows_typed(const std::vector<const Column*>& columns, std::uint64_t rows,
                                                      bool has_float) {
  std::vector<std::span<const double>> fs(columns.size());
  std::vector<std::span<const std::int64_t>> is(columns.size());
  std::vector<std::uint8_t> is_float(columns.size());
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const Column& c = *columns[k];
    if (!columnar::validity_all_valid(c.validity())) return std::nullopt;
    if (c.dtype().is(DTypeKind::Float64)) {
      auto s = columnar::column_f64_slice(c);
      if (!s || s->size() != rows) return std::nullopt;
      fs[k] = *s;
      is_float[k] = 1;
    } else {
      auto s = columnar::column_i64_slice(c);
      if (!s || s->size() != rows) return std::nullopt;
      is[k] = *s;
    }
  }
  std::vector<Column> out;
  out.reserve(rows);
  const std::size_t width = columns.size();
  for (std::uint64_t r = 0; r < rows; ++r) {
    if (has_float) {
      std::vector<double> v(width);
      for (std::size_t k = 0; k < width; ++k) v[k] = is_float[k] ? fs[k][r] : static_cast<double>(is[k][r]);
      out.push_back(columnar::column_from_f64_vec(std::move(v)));
    } else {
      std::vector<std::int64_t> v(width);
      for (std::size_t k = 0; k < width; ++k) v[k] = is[k][r];
      out.push_back(columnar::column_from_i64_values(std::move(v)));
    }
  }
  return out;
}

std::vector<Column> rows_by_scalars(const std::vector<const Column*>& columns, std::uint64_t rows,
                                    const Classified& cls) {
  std::vector<std::span<const Scalar>> values;
  values.reserve(columns.size());
  for (const Column* c : columns) {
    values.push_back(columnar::column_values(*c));
    if (values.back().size() != rows) QV_PANIC("column length equals the row count");
  }
  const Column* first = columns.front();
  std::vector<Column> out;
  out.reserve(rows);
  for (std::uint64_t r = 0; r < rows; ++r) {
    std::vector<Scalar> row;
    row.reserve(columns.size());
    for (std::size_t k = 0; k < columns.size(); ++k) row.push_back(values[k][r]);
    switch (cls.kind) {
      case ColumnClass::Numeric:
        out.push_back(cls.has_float ? columnar::column_new(DType(DTypeKind::Float64), std::move(row))
                                    : columnar::column_from_scalars(std::move(row)));
        break;
      case ColumnClass::Uniform:
        if (first->dtype().is(DTypeKind::Utf8)) {
          Column c = columnar::column_object_from_scalars(std::move(row));
          out.push_back(first->utf8_flag() ? columnar::column_with_utf8_flag(std::move(c)) : std::move(c));
        } else {
          out.push_back(columnar::column_new(first->dtype(), std::move(row)));
        }
        break;
      case ColumnClass::Mixed:
        for (std::size_t k = 0; k < columns.size(); ++k) {
          if (row[k].is_missing() && is_time_dtype(columns[k]->dtype())) row[k] = Scalar::null(types::NullKind::NaT);
        }
        out.push_back(columnar::column_object_from_scalars(std::move(row)));
        break;
    }
  }
  return out;
}

}  // namespace frame_transpose_local
}  // namespace

Index frame_column_labels_index(const DataFrame& frame) {
  Index index = [&] {
    if (auto range = frame_column_range(frame)) return index::range_index_from_parts(range->start, range->stop, range->step);
    return index::index_new(frame_column_labels(frame));
  }();
  return frame_transpose_local::with_axis_name_and_zone(std::move(index), frame.columns.name, frame.columns.tz);
}

DataFrame transpose_assemble(const DataFrame& source, Index index, std::vector<std::pair<std::string, Column>> pairs) {
  NameList names;
  names.reserve(pairs.size());
  for (const auto& p : pairs) names.push_back(p.first);
  if (!source.allows_duplicate_labels) {
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end() || index::index_has_duplicates(index))
      frame_transpose_local::throw_duplicates();
  }
  ColumnLabels labels = column_labels_from_names(std::move(names));
  const std::span<const IndexLabel> row_labels = index::index_values_slice(source.index);
  // Row labels keep their kinds as column labels (integers stay integers ...).
  rebuild_column_label_map(labels, std::vector<IndexLabel>(row_labels.begin(), row_labels.end()));
  labels.range = source.index.range_span();
  labels.name = source.index.name();
  labels.tz = source.index.tz();
  DataFrame out = frame_from_store_with_labels(std::move(index), std::nullopt,
                                               column_store_from_parts(column_store_from_pairs(std::move(pairs))),
                                               std::move(labels), std::nullopt);
  out.allows_duplicate_labels = source.allows_duplicate_labels;
  return out;
}

DataFrame frame_transpose(const DataFrame& frame) {
  using namespace frame_transpose_local;
  if (auto undone = undo_lazy(frame)) return std::move(*undone);
  const std::vector<const Column*> columns = columns_by_position(frame);
  if (auto lazy = lazy_transpose(frame, columns)) return std::move(*lazy);
  if (!frame.allows_duplicate_labels && (index::index_has_duplicates(frame.index) || store_repeats_a_name(frame)))
    throw_duplicates();
  const std::uint64_t rows = index::index_len(frame.index);
  Index new_index = frame_column_labels_index(frame);
  std::vector<Column> built;
  if (columns.empty()) {
    built.assign(rows, columnar::column_from_f64_vec({}));
  } else {
    const Classified cls = classify(columns);
    std::optional<std::vector<Column>> typed;
    if (cls.kind == ColumnClass::Numeric) typed = numeric_rows_typed(columns, rows, cls.has_float);
    built = typed ? std::move(*typed) : rows_by_scalars(columns, rows, cls);
  }
  const std::span<const IndexLabel> labels = index::index_values_slice(frame.index);
  std::vector<std::pair<std::string, Column>> pairs;
  pairs.reserve(rows);
  for (std::uint64_t r = 0; r < rows; ++r) pairs.emplace_back(types::label_to_string(labels[r]), std::move(built[r]));
  return transpose_assemble(frame, std::move(new_index), std::move(pairs));
}

}  // namespace qv::frame
