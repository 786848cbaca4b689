#include "frame/reductions/idxmax_frame.h"

#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "frame/reductions/column_reduce_kernels.h"
#include "frame/reductions/column_results.h"
#include "frame/reductions/idxmax_rows.h"
#include "index/index.h"
#include "types/error.h"
#include "types/scalar_convert.h"

namespace qv::frame {

namespace {
namespace idxmax_frame_local {

using types::DTypeKind;
using types::IndexLabel;
using types::Scalar;
using types::ScalarTag;

struct Selected {
  std::vector<const Column*> columns;
  std::vector<std::string> names;
  std::vector<IndexLabel> labels;
};

bool numeric_selected(DTypeKind kind) {
  return kind == DTypeKind::Bool || kind == DTypeKind::Int64 || kind == DTypeKind::Int64Nullable ||
         kind == DTypeKind::Float64 || kind == DTypeKind::Float64Nullable;
}

Selected select_columns_for(const DataFrame& frame, bool numeric_only) {
  Selected out;
  const std::uint64_t c = column_labels_len(frame.columns);
  for (std::uint64_t j = 0; j < c; ++j) {
    const Column* column = frame_column_at(frame, j);
    if (column == nullptr) continue;
    if (numeric_only && !numeric_selected(column->dtype().kind())) continue;
    std::optional<std::string> name = column_name_at(frame, j);
    QV_CHECK(name.has_value(), "column in bounds");
    out.labels.push_back(frame_column_label(frame, *name));
    out.names.push_back(std::move(*name));
    out.columns.push_back(column);
  }
  return out;
}

std::string empty_sequence(bool want_max) {
  return std::string("attempt to get arg") + (want_max ? "max" : "min") + " of an empty sequence";
}

// Every value of the column is missing (true for an empty column).
bool all_missing(const Column& column) {
  if (column.dtype().kind() == DTypeKind::Float64 && !columnar::column_has_nulls(column)) {
    if (auto f = columnar::column_f64_slice(column)) {
      for (const double v : *f)
        if (!std::isnan(v)) return false;
      return true;
    }
  }
  for (const Scalar& v : columnar::column_values(column))
    if (!v.is_missing()) return false;
  return true;
}

bool any_missing(const Column& column) {
  if (columnar::column_has_nulls(column)) return true;
  if (column.dtype().kind() == DTypeKind::Float64) {
    if (auto f = columnar::column_f64_slice(column)) {
      for (const double v : *f)
        if (std::isnan(v)) return true;
      return false;
    }
  }
  if (column.dtype().kind() == DTypeKind::Int64 && columnar::column_i64_slice(column)) return false;
  for (const Scalar& v : columnar::column_values(column))
    if (v.is_missing()) return true;
  return false;
}

// Which columns idxmax along columns can order.
bool passes_gate(const Column& column) {
  switch (column.dtype().kind()) {
    case DTypeKind::Bool:
    case DTypeKind::Int64:
    case DTypeKind::Float64:
    case DTypeKind::Timedelta64:
    case DTypeKind::Datetime64: return true;
    case DTypeKind::Utf8:
      for (const Scalar& v : columnar::column_values(column))
        if (!v.is(ScalarTag::Utf8)) return false;
      return true;
    default: return false;
  }
}

template <bool Max, class T>
inline bool better(const T& x, const T& best) {
  return Max ? x > best : x < best;
}

// The first position of the extreme among the values that take part; none when none do.
template <bool Max>
std::optional<std::uint64_t> extreme_position(const Column& column) {
  const DTypeKind kind = column.dtype().kind();
  const bool all_valid = !columnar::column_has_nulls(column);
  std::optional<std::uint64_t> found;
  if (kind == DTypeKind::Float64 && all_valid) {
    if (auto f = columnar::column_f64_slice(column)) return f64_extreme_position(*f, Max);
  }
  if (kind == DTypeKind::Int64 && all_valid) {
    // Compared as doubles: integers beyond 2^53 that round together tie.
    if (auto ints = columnar::column_i64_slice(column)) return i64_extreme_position(*ints, Max);
  }
  const auto values = columnar::column_values(column);
  if (kind == DTypeKind::Utf8) {
    const std::string* best = nullptr;
    for (std::uint64_t i = 0; i < values.size(); ++i) {
      if (!values[i].is(ScalarTag::Utf8)) continue;
      const std::string& x = values[i].as_utf8();
      if (best == nullptr || better<Max>(std::string_view(x), std::string_view(*best))) {
        best = &x;
        found = i;
      }
    }
    return found;
  }
  if (kind == DTypeKind::Timedelta64 || kind == DTypeKind::Datetime64) {
    const ScalarTag tag = kind == DTypeKind::Timedelta64 ? ScalarTag::Timedelta64 : ScalarTag::Datetime64;
    std::int64_t best = 0;
    for (std::uint64_t i = 0; i < values.size(); ++i) {
      const Scalar& v = values[i];
      if (!v.is(tag) || v.is_missing()) continue;
      const std::int64_t x = tag == ScalarTag::Timedelta64 ? v.as_timedelta_ns() : v.as_datetime_ns();
      if (!found || better<Max>(x, best)) {
        best = x;
        found = i;
      }
    }
    return found;
  }
  double best = 0.0;
  for (std::uint64_t i = 0; i < values.size(); ++i) {
    if (values[i].is_missing()) continue;
    const double x = types::scalar_to_number_or_text(values[i]);
    if (!found || better<Max>(x, best)) {
      best = x;
      found = i;
    }
  }
  return found;
}

template <bool Max>
std::optional<IndexLabel> label_of_extreme(const Series& series, bool skipna) {
  if (index::index_is_empty(series.index)) throw FrameError::compatibility_rejected(empty_sequence(Max));
  if (!skipna && any_missing(series.values)) return std::nullopt;
  const std::optional<std::uint64_t> position = extreme_position<Max>(series.values);
  if (!position) return std::nullopt;
  QV_CHECK(*position < index::index_len(series.index), "extreme position within the index");
  return series.index.labels().label_at(*position);
}

bool answer_missing(const Scalar& v) { return v.is_missing(); }

template <bool Max>
Series along_columns(const DataFrame& frame, const Selected& selected, bool skipna) {
  const std::string_view op = Max ? "idxmax" : "idxmin";
  if (selected.columns.empty()) return series_over_columns_from_scalars(frame, {}, {});
  if (index::index_is_empty(frame.index)) throw FrameError::compatibility_rejected(empty_sequence(Max));
  std::vector<Scalar> answers;
  answers.reserve(selected.columns.size());
  for (std::size_t k = 0; k < selected.columns.size(); ++k) {
    const Column& column = *selected.columns[k];
    if (columnar::column_len(column) == 0 || all_missing(column)) {
      answers.push_back(Scalar::null(types::NullKind::NaN));
      continue;
    }
    if (!passes_gate(column)) {
      throw FrameError::compatibility_rejected(std::string(op) + " cannot compare column '" + selected.names[k] +
                                               "': its values are not mutually orderable");
    }
    const Series series = series_new_named_str(selected.names[k], index::index_clone(frame.index), column);
    const std::optional<IndexLabel> label = label_of_extreme<Max>(series, skipna);
    answers.push_back(label ? types::label_scalar(*label) : Scalar::null(types::NullKind::NaN));
  }
  bool any_missing_answer = false;
  bool any_int = false;
  for (const Scalar& a : answers) {
    any_missing_answer = any_missing_answer || answer_missing(a);
    any_int = any_int || a.is(ScalarTag::Int64);
  }
  if (any_missing_answer && any_int) promote_int_results_to_float(answers);
  return series_over_columns_from_scalars(frame, selected.labels, std::move(answers));
}

template <bool Max>
Series along_rows(const DataFrame& frame, const Selected& selected, bool skipna, bool numeric_only) {
  const std::uint64_t n = index::index_len(frame.index);
  if (n == 0) {
    return series_new_named_str("", index::index_clone(frame.index), columnar::column_from_scalars({}));
  }
  if (selected.columns.empty()) throw FrameError::compatibility_rejected(empty_sequence(Max));
  if (skipna && !numeric_only) return Max ? frame_row_idxmax(frame) : frame_row_idxmin(frame);

  std::vector<std::span<const Scalar>> cells;
  cells.reserve(selected.columns.size());
  for (const Column* column : selected.columns) {
    cells.push_back(columnar::column_values(*column));
    QV_CHECK(cells.back().size() >= n, "column as long as the index");
  }
  std::vector<std::int64_t> best(n, kNoBestColumn);
  for (std::uint64_t r = 0; r < n; ++r) {
    if (!skipna) {
      bool missing = false;
      for (const auto& cell : cells) missing = missing || cell[r].is_missing();
      if (missing) continue;
    }
    const Scalar* best_value = nullptr;
    for (std::size_t j = 0; j < cells.size(); ++j) {
      const Scalar& v = cells[j][r];
      if (v.is_missing()) continue;
      // Values of different kinds meet in the system's total order.
      if (best_value != nullptr) {
        const auto order = types::scalar_total_cmp(v, *best_value);
        if (!(Max ? order > 0 : order < 0)) continue;
      }
      {
        best_value = &v;
        best[r] = static_cast<std::int64_t>(j);
      }
    }
  }
  return series_new_named_str("", index::index_clone(frame.index), column_of_best_labels(selected.labels, best));
}

}  // namespace idxmax_frame_local
}  // namespace

using namespace idxmax_frame_local;

void promote_int_results_to_float(std::vector<types::Scalar>& answers) {
  for (Scalar& a : answers) {
    if (a.is(ScalarTag::Null)) {
      a = Scalar::float64(std::nan(""));
    } else if (a.is(ScalarTag::Int64)) {
      a = Scalar::float64(static_cast<double>(a.as_int64()));
    }
  }
}

std::optional<types::IndexLabel> series_idxmax_label(const Series& series, bool skipna) {
  return label_of_extreme<true>(series, skipna);
}
std::optional<types::IndexLabel> series_idxmin_label(const Series& series, bool skipna) {
  return label_of_extreme<false>(series, skipna);
}

Series frame_arg_extreme(const DataFrame& frame, bool want_max, std::uint64_t axis, bool skipna, bool numeric_only) {
  const Selected selected = select_columns_for(frame, numeric_only);
  if (axis > 1) {
    throw FrameError::compatibility_rejected("No axis named " + std::to_string(axis) + " for object type DataFrame");
  }
  if (axis == 0) {
    return want_max ? along_columns<true>(frame, selected, skipna) : along_columns<false>(frame, selected, skipna);
  }
  return want_max ? along_rows<true>(frame, selected, skipna, numeric_only)
                  : along_rows<false>(frame, selected, skipna, numeric_only);
}

Series frame_idxmax(const DataFrame& frame, std::uint64_t axis, bool skipna, bool numeric_only) {
  return frame_arg_extreme(frame, true, axis, skipna, numeric_only);
}
Series frame_idxmin(const DataFrame& frame, std::uint64_t axis, bool skipna, bool numeric_only) {
  return frame_arg_extreme(frame, false, axis, skipna, numeric_only);
}

}  // namespace qv::frame
