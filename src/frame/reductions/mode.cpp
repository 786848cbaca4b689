#include "frame/reductions/mode.h"

#include <algorithm>
#include <optional>
#include <string>

#include "columnar/parallel/column_fan_out.h"
#include "columnar/storage/column.h"
#include "columnar/storage/column_build.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/row_ops.h"
#include "frame/model/series.h"
#include "frame/reductions/mode_series.h"
#include "frame/reductions/nunique.h"
#include "index/index.h"
#include "index/multi_index.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace mode_local {

using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

bool numeric_on_columns(DTypeKind kind) {
  return kind == DTypeKind::Bool || kind == DTypeKind::Int64 || kind == DTypeKind::Float64 ||
         kind == DTypeKind::Timedelta64;
}

const Column& column_at(const DataFrame& frame, std::uint64_t position) {
  const Column* column = frame_column_at(frame, position);
  if (column == nullptr) QV_PANIC("column in bounds");
  return *column;
}

// A mode list of n values is copied whole; a shorter one is filled with NaN, an Int64
// list turning Float64.
Column filled_column(const Series& modes, std::uint64_t n) {
  const std::uint64_t have = index::index_len(modes.index);
  if (have == n) return modes.values;
  const auto values = columnar::column_values(modes.values);
  std::vector<Scalar> filled(values.begin(), values.end());
  filled.resize(n, Scalar::null(types::NullKind::NaN));
  if (modes.values.dtype().is(DTypeKind::Int64)) {
    for (Scalar& v : filled) {
      if (v.is(ScalarTag::Int64)) v = Scalar::float64(static_cast<double>(v.as_int64()));
    }
    return columnar::column_new(DTypeKind::Float64, std::move(filled));
  }
  return mode_values_column(std::move(filled));
}

DataFrame mode_columns(const DataFrame& frame, bool numeric_only, bool dropna) {
  const std::uint64_t ncols = column_labels_len(frame.columns);
  std::vector<std::uint64_t> selected;
  for (std::uint64_t p = 0; p < ncols; ++p) {
    if (!numeric_only || numeric_on_columns(column_at(frame, p).dtype().kind())) selected.push_back(p);
  }
  const NameList all_names = frame_column_names_owned(frame);
  if (all_names.size() != ncols) QV_PANIC("column in bounds");
  NameList names;
  for (const std::uint64_t p : selected) names.push_back(all_names[p]);
  OptMultiIndex column_multiindex;
  if (frame.column_multiindex) column_multiindex = index::multiindex_take(*frame.column_multiindex, selected);

  std::vector<std::uint8_t> mask(ncols, 0);
  for (const std::uint64_t p : selected) mask[p] = 1;
  const auto work = [&](std::uint64_t p) -> std::optional<Series> {
    if (mask[p] == 0) return std::nullopt;
    return series_mode(frame_column_series_at(frame, p), dropna);
  };
  const std::uint64_t rows = index::index_len(frame.index);
  const std::uint64_t workers = columnar::column_fan_out_workers(ncols, rows, 16384);
  std::vector<std::optional<Series>> per_column;
  if (workers >= 2) {
    per_column = columnar::par_column_map_scope(workers, ncols, work, columnar::column_fan_out::kByPosition);
  } else {
    for (std::uint64_t p = 0; p < ncols; ++p) per_column.push_back(work(p));
  }
  std::vector<Series> kept;
  for (auto& s : per_column) {
    if (s) kept.push_back(std::move(*s));
  }
  std::uint64_t n = 0;
  for (const Series& s : kept) n = std::max(n, index::index_len(s.index));

  std::vector<Column> columns;
  index::LabelVec labels;
  if (n == 0) {
    for (const std::uint64_t p : selected) columns.push_back(columnar::column_new(column_at(frame, p).dtype(), {}));
  } else {
    for (const Series& s : kept) columns.push_back(filled_column(s, n));
    for (std::uint64_t i = 0; i < n; ++i) labels.push_back(types::IndexLabel::int64(static_cast<std::int64_t>(i)));
  }
  DataFrame out = mode_frame_from_columns(std::move(names), std::move(column_multiindex),
                                          index::index_new(std::move(labels)), std::move(columns));
  out = inherit_column_metadata(std::move(out), frame);
  // The source's range only where the kept columns still step through it.
  return restore_column_range(std::move(out), frame);
}

}  // namespace mode_local
}  // namespace

namespace mdl = mode_local;

Column mode_values_column(std::vector<types::Scalar> values) {
  bool any_bool = false;
  bool any_int = false;
  bool any_float = false;
  for (const types::Scalar& v : values) {
    switch (v.tag()) {
      case types::ScalarTag::Null: break;
      case types::ScalarTag::Bool: any_bool = true; break;
      case types::ScalarTag::Int64: any_int = true; break;
      case types::ScalarTag::Float64: any_float = true; break;
      default: return columnar::column_from_scalars(std::move(values));
    }
  }
  if (values.empty()) return columnar::column_from_scalars(std::move(values));
  types::DTypeKind kind = types::DTypeKind::Int64;
  if (any_float || (any_bool && any_int)) {
    kind = types::DTypeKind::Float64;
  } else if (any_bool) {
    kind = types::DTypeKind::Bool;
  }
  return columnar::column_new(kind, std::move(values));
}

DataFrame mode_frame_from_columns(NameList names, OptMultiIndex column_multiindex, Index index,
                                  std::vector<Column> columns) {
  EagerParts store = column_store_from_iter(names, std::move(columns));
  return frame_from_store(std::move(index), std::nullopt, std::move(store), std::move(names),
                          std::move(column_multiindex));
}

DataFrame frame_mode(const DataFrame& frame, std::uint64_t axis, bool numeric_only, bool dropna) {
  if (axis == 0) return mdl::mode_columns(frame, numeric_only, dropna);
  if (axis == 1) return frame_mode_rows(frame, numeric_only, dropna);
  reject_frame_axis(axis);
}

}  // namespace qv::frame
