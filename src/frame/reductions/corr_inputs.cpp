#include "frame/reductions/corr_inputs.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "columnar/storage/column_views.h"
#include "columnar/storage/shared_buf.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/frame_error.h"
#include "index/index_build.h"
#include "index/multi_index.h"
#include "types/scalar.h"
#include "types/scalar_convert.h"
#include "types/scalar_display.h"

namespace qv::frame {

using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

namespace {
namespace corr_inputs_local {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using types::kNaT;

bool bool_has_missing(const Column& column) {
  if (!columnar::validity_all_valid(column.validity())) return true;
  if (columnar::column_bool_slice(column)) return false;
  for (const Scalar& v : columnar::column_values(column)) {
    if (v.is_missing()) return true;
  }
  return false;
}

double scalar_as_f64(const Scalar& v) {
  switch (v.tag()) {
    case ScalarTag::Timedelta64:
      return v.as_timedelta_ns() == kNaT ? kNaN : static_cast<double>(v.as_timedelta_ns());
    case ScalarTag::Bool: return v.as_bool() ? 1.0 : 0.0;
    case ScalarTag::Int64: return static_cast<double>(v.as_int64());
    case ScalarTag::Float64: return v.as_f64();
    default: return kNaN;
  }
}

}  // namespace corr_inputs_local
}  // namespace

void corr_reject_text_columns(const DataFrame& frame) {
  const std::uint64_t ncols = frame_shape(frame).second;
  for (std::uint64_t p = 0; p < ncols; ++p) {
    const Column* column = frame_column_at(frame, p);
    if (!column) continue;
    const DTypeKind kind = column->dtype().kind();
    if (kind != DTypeKind::Utf8 && kind != DTypeKind::Categorical) continue;
    std::string shown;
    for (const Scalar& v : columnar::column_values(*column)) {
      if (v.is_missing()) continue;
      shown = v.is(ScalarTag::Utf8) ? v.as_utf8() : types::scalar_fmt(v);
      break;
    }
    throw FrameError::compatibility_rejected(fmt::format("could not convert string to float: '{}'", shown));
  }
}

std::vector<std::uint64_t> corr_numeric_positions(const DataFrame& frame) {
  std::vector<std::uint64_t> out;
  const std::uint64_t ncols = frame_shape(frame).second;
  for (std::uint64_t p = 0; p < ncols; ++p) {
    const Column* column = frame_column_at(frame, p);
    if (!column) continue;
    switch (column->dtype().kind()) {
      case DTypeKind::Bool:
        if (!corr_inputs_local::bool_has_missing(*column)) out.push_back(p);
        break;
      case DTypeKind::BoolNullable:
      case DTypeKind::Int64:
      case DTypeKind::Int64Nullable:
      case DTypeKind::Float64:
      case DTypeKind::Float64Nullable:
      case DTypeKind::Timedelta64: out.push_back(p); break;
      default: break;
    }
  }
  return out;
}

std::vector<std::string> corr_column_names(const DataFrame& frame, std::span<const std::uint64_t> positions) {
  const auto names = frame_column_names(frame);
  std::vector<std::string> out;
  out.reserve(positions.size());
  for (std::uint64_t p : positions) {
    if (p >= names.size()) QV_PANIC(fmt::format("column position {} of {} columns", p, names.size()));
    out.emplace_back(names[p]);
  }
  return out;
}

F64Values column_as_f64(const Column& column, std::uint64_t nrows) {
  if (auto s = columnar::column_f64_slice(column); s && s->size() == nrows) return F64Values::borrowed(*s);
  std::vector<double> owned;
  if (auto v = columnar::column_f64_with_validity(column); v && v->values.size() == nrows) {
    owned.assign(v->values.begin(), v->values.end());
    for (std::uint64_t r = 0; r < nrows; ++r) {
      if (!columnar::validity_is_valid(*v->validity, r)) owned[r] = corr_inputs_local::kNaN;
    }
  } else if (auto s = columnar::column_i64_slice(column); s && s->size() == nrows) {
    owned.resize(nrows);
    for (std::uint64_t r = 0; r < nrows; ++r) owned[r] = static_cast<double>((*s)[r]);
  } else {
    const auto values = columnar::column_values(column);
    owned.assign(nrows, corr_inputs_local::kNaN);
    const std::uint64_t n = std::min<std::uint64_t>(nrows, values.size());
    for (std::uint64_t r = 0; r < n; ++r) owned[r] = corr_inputs_local::scalar_as_f64(values[r]);
  }
  return F64Values::owned(std::move(owned));
}

F64ColumnView column_shared_f64(const Column& column, std::uint64_t nrows) {
  if (auto d = columnar::column_f64_dense_view(column)) {
    std::uint64_t end = 0;
    if (d->buffer && !__builtin_add_overflow(d->start, nrows, &end) && end <= d->buffer->size())
      return F64ColumnView{d->buffer, d->start};
  }
  return F64ColumnView{columnar::share_vec(column_as_f64(column, nrows).into_vec()), 0};
}

DataFrame corr_result_frame(const DataFrame& source, std::span<const std::uint64_t> positions,
                            const std::vector<std::string>& names, std::vector<Column> columns) {
  const std::uint64_t ncols = frame_shape(source).second;
  const bool every_column = positions.size() == ncols;
  // Rows are labelled by the typed column labels, not their texts.
  const std::optional<index::RangeSpan> range = frame_column_range(source);
  const std::vector<IndexLabel> all = frame_column_labels(source);
  index::LabelVec labels;
  labels.reserve(positions.size());
  for (std::uint64_t p : positions) labels.push_back(all.at(p));
  Index rows = every_column && range ? index::range_index_from_parts(range->start, range->stop, range->step)
                                     : index::index_new(labels);
  OptMultiIndex row_mi;
  if (source.column_multiindex) row_mi = index::multiindex_take(*source.column_multiindex, positions);
  DataFrame out = frame_from_store(std::move(rows), std::move(row_mi), column_store_from_iter(names, std::move(columns)),
                                   names, std::nullopt);
  // The columns keep their typed labels too (a range of names stays a range).
  if (every_column) {
    out.columns = column_labels_clone(source.columns);
  } else {
    merge_column_label_map(out.columns, labels);
  }
  out = inherit_column_metadata(std::move(out), source);
  if (!out.columns.range && every_column) out.columns.range = source.columns.range;
  out.allows_duplicate_labels = source.allows_duplicate_labels;
  return out;
}

}  // namespace qv::frame
