#include "frame/reductions/column_reduce.h"

#include <fmt/format.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "columnar/compare/column_stats.h"
#include "columnar/parallel/column_fan_out.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/frame_error.h"
#include "frame/reductions/column_reduce_kernels.h"
#include "frame/reductions/column_results.h"
#include "types/error.h"
#include "types/scalar_display.h"

namespace qv::frame {
namespace {
namespace column_reduce_local {

using columnar::Column;
using types::Scalar;

const Column& column_in_bounds(const DataFrame& frame, std::uint64_t position) {
  const Column* column = frame_column_at(frame, position);
  if (column == nullptr) QV_PANIC("column in bounds");
  return *column;
}

[[noreturn]] void unknown_op(std::string_view op) {
  throw FrameError::compatibility_rejected(fmt::format("unknown reduce function: {}", op));
}

bool keeps_non_numeric(std::string_view op) { return op == "sum" || op == "min" || op == "max"; }

// The first non-numeric column holding a value refuses every operation but sum, min and max.
void check_numeric(const DataFrame& frame, std::string_view op) {
  if (keeps_non_numeric(op)) return;
  const auto names = frame_column_names(frame);
  for (std::uint64_t j = 0; j < names.size(); ++j) {
    const Column& column = column_in_bounds(frame, j);
    if (reduce_numeric_kind(column.dtype())) continue;
    for (const Scalar& v : columnar::column_values(column)) {
      if (!v.is_missing()) {
        throw FrameError::compatibility_rejected(
            fmt::format("could not convert column '{}' to numeric for {}", names[j], op));
      }
    }
  }
}

Scalar reduce_numeric(const Column& column, std::string_view op) {
  if (op == "sum") return numeric_column_sum(column);
  if (op == "min") return numeric_column_min(column);
  if (op == "max") return numeric_column_max(column);
  if (op == "std") return columnar::column_std(column, 1, true);
  if (op == "var") return columnar::column_var(column, 1, true);
  if (op == "sem") return numeric_column_sem(column);
  if (op == "mean") return numeric_column_mean(column);
  if (op == "prod") return numeric_column_prod(column);
  if (op == "skew") return Scalar::float64(numeric_column_skew(column));
  if (op == "median") return numeric_column_median(column);
  if (op == "kurtosis") return Scalar::float64(numeric_column_kurt(column));
  unknown_op(op);
}

// Texts concatenate; other kinds give their display text; nothing gives Int64 0.
Scalar non_numeric_sum(const std::vector<const Scalar*>& present) {
  if (present.empty()) return Scalar::int64(0);
  std::string out;
  for (const Scalar* v : present) {
    if (v->is(types::ScalarTag::Utf8)) {
      out += v->as_utf8();
    } else {
      types::scalar_fmt_into(out, *v);
    }
  }
  return Scalar::utf8(std::move(out));
}

// The first of equal extremes wins, under the total order of Scalars.
Scalar non_numeric_extreme(const std::vector<const Scalar*>& present, bool want_max) {
  if (present.empty()) return Scalar::null(types::NullKind::NaN);
  const Scalar* best = present.front();
  for (const Scalar* v : present) {
    const auto order = types::scalar_total_cmp(*v, *best);
    if (want_max ? order > 0 : order < 0) best = v;
  }
  return types::scalar_clone(*best);
}

Scalar reduce_non_numeric(const Column& column, std::string_view op) {
  const auto values = columnar::column_values(column);
  std::vector<const Scalar*> present;
  present.reserve(values.size());
  for (const Scalar& v : values) {
    if (!v.is_missing()) present.push_back(&v);
  }
  if (op == "sum") return non_numeric_sum(present);
  if (op == "min") return non_numeric_extreme(present, false);
  if (op == "max") return non_numeric_extreme(present, true);
  // The numeric check has left only columns without values here.
  return Scalar::null(types::NullKind::NaN);
}

bool in_no_skip_set(const types::DType& dtype) {
  switch (dtype.kind()) {
    case types::DTypeKind::BoolNullable:
    case types::DTypeKind::Int64:
    case types::DTypeKind::Int64Nullable:
    case types::DTypeKind::Float64:
    case types::DTypeKind::Float64Nullable:
    case types::DTypeKind::Timedelta64:
      return true;
    default:
      return false;
  }
}

bool no_skip_op(std::string_view op) {
  return op == "sum" || op == "mean" || op == "median" || op == "prod" || op == "min" || op == "max" ||
         op == "std" || op == "var";
}

std::uint64_t row_count(const DataFrame& frame) { return index::index_len(frame.index); }

}  // namespace column_reduce_local
}  // namespace

namespace crl = column_reduce_local;

types::Scalar reduce_column_by_name(const DataFrame& frame, std::uint64_t position, std::string_view op) {
  const columnar::Column& column = crl::column_in_bounds(frame, position);
  if (reduce_numeric_kind(column.dtype())) return crl::reduce_numeric(column, op);
  return crl::reduce_non_numeric(column, op);
}

Series reduce_columns_by_name(const DataFrame& frame, std::string_view op) {
  crl::check_numeric(frame, op);
  const std::uint64_t n = frame_shape(frame).second;
  std::vector<types::Scalar> values = columnar::par_map_columns(
      n, crl::row_count(frame), [&](std::uint64_t j) { return reduce_column_by_name(frame, j, op); },
      columnar::column_fan_out::kByPosition);
  return series_over_columns(frame, "", frame_column_labels(frame), std::move(values));
}

Series frame_reduce_columns_named(const DataFrame& frame, std::string_view op, bool numeric_only) {
  if (!numeric_only) return reduce_columns_by_name(frame, op);
  return reduce_columns_by_name(select_columns_by_dtypes(frame, NUMERIC_SELECTION_DTYPES), op);
}

std::optional<types::Scalar> reduce_column_no_skip(const DataFrame& frame, std::uint64_t position,
                                                   std::string_view op) {
  const columnar::Column* column = frame_column_at(frame, position);
  if (column == nullptr || !crl::in_no_skip_set(column->dtype())) return std::nullopt;
  if (!crl::no_skip_op(op)) crl::unknown_op(op);
  if (numeric_column_has_missing(*column)) {
    return column->dtype().is(types::DTypeKind::Timedelta64) ? types::Scalar::timedelta64(types::kNaT)
                                                             : types::Scalar::float64(std::nan(""));
  }
  return crl::reduce_numeric(*column, op);
}

Series reduce_columns_no_skip(const DataFrame& frame, std::string_view op) {
  const std::uint64_t n = frame_shape(frame).second;
  std::vector<std::uint8_t> flags(n, 0);
  for (std::uint64_t j = 0; j < n; ++j) {
    const columnar::Column* column = frame_column_at(frame, j);
    flags[j] = column != nullptr && crl::in_no_skip_set(column->dtype()) ? 1 : 0;
  }
  std::vector<std::optional<types::Scalar>> outcomes = columnar::par_map_columns(
      n, crl::row_count(frame),
      [&](std::uint64_t j) -> std::optional<types::Scalar> {
        if (flags[j] == 0) return std::nullopt;
        return reduce_column_no_skip(frame, j, op);
      },
      columnar::column_fan_out::kByPosition);
  const auto names = frame_column_names(frame);
  std::vector<types::IndexLabel> labels;
  std::vector<types::Scalar> values;
  for (std::uint64_t j = 0; j < n; ++j) {
    if (!outcomes[j]) continue;
    labels.push_back(column_label_by_name(frame.columns, names[j]));
    values.push_back(std::move(*outcomes[j]));
  }
  return series_over_columns(frame, "", std::move(labels), std::move(values));
}

Series frame_reduce_columns_noskip(const DataFrame& frame, std::string_view op, std::uint64_t /*unused*/) {
  return reduce_columns_no_skip(frame, op);
}

}  // namespace qv::frame
