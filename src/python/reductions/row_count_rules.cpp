#include "python/reductions/row_count_rules.h"

#include <cmath>
#include <limits>
#include <vector>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_queries.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/typed_column_views.h"
#include "frame/reductions/column_reduce_kernels.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "frame/reductions/column_counts.h"
#include "frame/reductions/column_results.h"
#include "frame/reductions/row_counts.h"
#include "python/errors/py_errors.h"
#include "python/reductions/reduction_core.h"
#include "python/reductions/reduction_helpers.h"
#include "python/reductions/reduction_small_helpers.h"

namespace qv::py {

using columnar::Column;
using types::DType;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

namespace {
namespace row_count_rules_local {

bool takes_part(const Column& c, bool numeric_only) {
  if (!numeric_only) return true;
  switch (c.dtype().kind()) {
    case DTypeKind::Bool: return !columnar::column_any_missing(c);
    case DTypeKind::BoolNullable:
    case DTypeKind::Int64:
    case DTypeKind::Int64Nullable:
    case DTypeKind::Float64:
    case DTypeKind::Float64Nullable: return true;
    default: return false;
  }
}

std::vector<const Column*> taking_part(const frame::DataFrame& frame, bool numeric_only) {
  std::vector<const Column*> out;
  const std::uint64_t n = frame::column_labels_len(frame.columns);
  for (std::uint64_t p = 0; p < n; ++p) {
    const Column* c = frame::frame_column_at(frame, p);
    if (c != nullptr && takes_part(*c, numeric_only)) out.push_back(c);
  }
  return out;
}

enum class Fold : std::uint8_t { Sum, Prod, Mean, Min, Max };

bool is_int_like(const NumberValue& v) { return v.kind != NumberValue::Kind::Float; }
__int128 as_int(const NumberValue& v) { return v.kind == NumberValue::Kind::Bool ? (v.b ? 1 : 0) : v.i; }
double as_f64(const NumberValue& v) {
  switch (v.kind) {
    case NumberValue::Kind::Bool: return v.b ? 1.0 : 0.0;
    case NumberValue::Kind::Int: return static_cast<double>(v.i);
    case NumberValue::Kind::Float: return v.f;
  }
  return v.f;
}
bool is_nan(const NumberValue& v) { return v.kind == NumberValue::Kind::Float && std::isnan(v.f); }

// The accumulator combined with one value; none on an integer overflow.
std::optional<NumberValue> combine(Fold fold, const NumberValue& acc, const NumberValue& value, bool skipna) {
  switch (fold) {
    case Fold::Sum:
    case Fold::Mean:
    case Fold::Prod: {
      const bool mul = fold == Fold::Prod;
      if (is_int_like(acc) && is_int_like(value)) {
        __int128 out = 0;
        const bool overflow = mul ? __builtin_mul_overflow(as_int(acc), as_int(value), &out)
                                  : __builtin_add_overflow(as_int(acc), as_int(value), &out);
        if (overflow) return std::nullopt;
        return NumberValue::integer(out);
      }
      return NumberValue::floating(mul ? as_f64(acc) * as_f64(value) : as_f64(acc) + as_f64(value));
    }
    case Fold::Min:
    case Fold::Max: {
      // Without skipna a missing value makes the row missing: NaN is never replaced.
      if (!skipna && (is_nan(acc) || is_nan(value))) return NumberValue::floating(std::nan(""));
      const std::partial_ordering c = number_partial_cmp(acc, value);
      const bool replace = c == std::partial_ordering::unordered ||
                           (fold == Fold::Min ? c == std::partial_ordering::greater : c == std::partial_ordering::less);
      return replace ? value : acc;
    }
  }
  return acc;
}

std::optional<NumberValue> cell_number(const Scalar& v) {
  switch (v.tag()) {
    case ScalarTag::Bool: return NumberValue::boolean(v.as_bool());
    case ScalarTag::Int64: return NumberValue::integer(v.as_int64());
    case ScalarTag::Float64: return NumberValue::floating(v.as_f64());
    default: return std::nullopt;
  }
}

// Counts and result must cover the same labels, position by position.
void check_same_labels(const frame::Series& counts, const frame::Series& result, std::string_view rule) {
  const auto a = index::index_values_slice(counts.index);
  const auto b = index::index_values_slice(result.index);
  bool same = a.size() == b.size();
  for (std::size_t i = 0; same && i < a.size(); ++i) same = types::label_eq(a[i], b[i]);
  if (!same) {
    throw frame::FrameError::compatibility_rejected(std::string(rule) +
                                                    ": the reduction and its counts cover different labels");
  }
}

// A count read as unsigned: anything but an Int64 is no count, a negative one is 0.
std::optional<std::uint64_t> count_at(std::span<const Scalar> counts, std::size_t i) {
  if (!counts[i].is(ScalarTag::Int64)) return std::nullopt;
  const std::int64_t c = counts[i].as_int64();
  return c < 0 ? 0 : static_cast<std::uint64_t>(c);
}

}  // namespace row_count_rules_local
}  // namespace

std::optional<frame::Series> rows_bool_mix_reduce(const frame::DataFrame& frame, int axis, bool numeric_only,
                                                  bool skipna, std::uint64_t min_count, std::string_view op) {
  using namespace row_count_rules_local;
  if (!rows_bool_mix_eligible(frame, axis, numeric_only)) return std::nullopt;
  Fold fold = Fold::Sum;
  NumberValue fill = NumberValue::integer(0);
  std::uint64_t effective_min = min_count;
  if (op == "sum") {
    fold = Fold::Sum;
  } else if (op == "prod") {
    fold = Fold::Prod;
    fill = NumberValue::integer(1);
  } else if (op == "mean") {
    fold = Fold::Mean;
    effective_min = 0;
  } else if (op == "min") {
    fold = Fold::Min;
    fill = NumberValue::floating(std::numeric_limits<double>::infinity());
    effective_min = 1;
  } else if (op == "max") {
    fold = Fold::Max;
    fill = NumberValue::floating(-std::numeric_limits<double>::infinity());
    effective_min = 1;
  } else {
    return std::nullopt;
  }
  const std::uint64_t rows = frame::frame_row_count(frame);
  std::vector<std::optional<NumberValue>> acc(rows);
  std::vector<std::uint64_t> counts(rows, 0);
  // One cell of row j: a number, or missing (nullopt from `read`).
  bool refused = false;
  const auto take = [&](std::uint64_t j, std::optional<NumberValue> cell) {
    NumberValue value;
    if (!cell) {
      if (skipna) {
        value = fill;
      } else {
        value = NumberValue::floating(std::nan(""));
        ++counts[j];
      }
    } else {
      value = *cell;
      ++counts[j];
    }
    if (!acc[j]) {
      acc[j] = value;
      return;
    }
    std::optional<NumberValue> next = combine(fold, *acc[j], value, skipna);
    if (!next) {
      refused = true;
      return;
    }
    acc[j] = *next;
  };
  for (const Column* c : taking_part(frame, numeric_only)) {
    // Typed buffers where the column has them; its cell values otherwise.
    if (c->dtype().is(DTypeKind::Float64)) {
      if (auto v = columnar::column_f64_with_validity(*c); v && v->values.size() == rows) {
        for (std::uint64_t j = 0; j < rows && !refused; ++j) {
          const double x = v->values[j];
          const bool missing = std::isnan(x) || !columnar::validity_is_valid(*v->validity, j);
          take(j, missing ? std::nullopt : std::optional(NumberValue::floating(x)));
        }
        if (refused) return std::nullopt;
        continue;
      }
    } else if (c->dtype().is(DTypeKind::Int64)) {
      if (auto v = columnar::column_i64_with_validity(*c); v && v->values.size() == rows) {
        for (std::uint64_t j = 0; j < rows && !refused; ++j) {
          const bool missing = !columnar::validity_is_valid(*v->validity, j);
          take(j, missing ? std::nullopt : std::optional(NumberValue::integer(v->values[j])));
        }
        if (refused) return std::nullopt;
        continue;
      }
    } else if (c->dtype().is(DTypeKind::Bool) && !columnar::column_any_missing(*c)) {
      if (auto v = columnar::column_bool_slice(*c); v && v->size() == rows) {
        for (std::uint64_t j = 0; j < rows && !refused; ++j) take(j, NumberValue::boolean((*v)[j] != 0));
        if (refused) return std::nullopt;
        continue;
      }
    }
    const std::span<const Scalar> cells = columnar::column_values(*c);
    if (cells.size() != rows) return std::nullopt;
    for (std::uint64_t j = 0; j < rows && !refused; ++j) {
      const Scalar& cell = cells[j];
      if (cell.is_missing()) {
        take(j, std::nullopt);
      } else if (auto n = cell_number(cell)) {
        take(j, n);
      } else {
        return std::nullopt;
      }
    }
    if (refused) return std::nullopt;
  }
  std::vector<Scalar> out;
  out.reserve(rows);
  for (std::uint64_t j = 0; j < rows; ++j) {
    if (!acc[j]) {
      out.push_back(Scalar::null());
      continue;
    }
    const NumberValue& a = *acc[j];
    if (fold == Fold::Mean) {
      out.push_back(counts[j] == 0 ? Scalar::float64(std::nan(""))
                                   : Scalar::float64(as_f64(a) / static_cast<double>(counts[j])));
      continue;
    }
    if (counts[j] < effective_min) {
      out.push_back(Scalar::null());
      continue;
    }
    switch (a.kind) {
      case NumberValue::Kind::Bool: out.push_back(Scalar::boolean(a.b)); break;
      case NumberValue::Kind::Int:
        if (a.i < std::numeric_limits<std::int64_t>::min() || a.i > std::numeric_limits<std::int64_t>::max())
          return std::nullopt;
        out.push_back(Scalar::int64(static_cast<std::int64_t>(a.i)));
        break;
      case NumberValue::Kind::Float: out.push_back(Scalar::float64(a.f)); break;
    }
  }
  return with_engine_errors([&] {
    return frame::series_new_named_str("", frame::index_clone(frame.index),
                                       columnar::column_object_from_scalars(std::move(out)));
  });
}

void rows_bool_mix_median_check(const frame::DataFrame& frame, int axis, bool numeric_only) {
  using namespace row_count_rules_local;
  if (!rows_bool_mix_eligible(frame, axis, numeric_only) || frame::frame_row_count(frame) == 0) return;
  bool any_int = false;
  bool float_with_value = false;
  for (const Column* c : taking_part(frame, numeric_only)) {
    if (c->dtype().is(DTypeKind::Int64)) any_int = true;
    if (c->dtype().is(DTypeKind::Float64) && columnar::validity_any_valid(c->validity())) float_with_value = true;
  }
  if (!any_int && float_with_value) raise_type_error("Cannot convert the rows' bool and float values to numeric");
}

frame::Series reduction_counts(const frame::DataFrame& frame, int axis, bool numeric_only) {
  if (numeric_only) {
    const frame::DataFrame chosen = frame::select_columns_by_dtypes(frame, frame::NUMERIC_SELECTION_DTYPES);
    return axis == 1 ? frame::frame_row_valid_counts(chosen) : frame::frame_count_columns(chosen);
  }
  return axis == 1 ? frame::frame_row_valid_counts(frame) : frame::frame_count_columns(frame);
}

frame::Series apply_skipna_rule(const frame::DataFrame& frame, frame::Series result, int axis, bool numeric_only,
                                bool skipna) {
  using namespace row_count_rules_local;
  if (skipna) return result;
  const frame::Series counts = reduction_counts(frame, axis, numeric_only);
  check_same_labels(counts, result, "skipna");
  std::uint64_t expected = frame::frame_row_count(frame);
  if (axis == 1) {
    expected = numeric_only ? frame::frame_shape(frame::select_columns_by_dtypes(frame, frame::NUMERIC_SELECTION_DTYPES)).second
                            : frame::frame_shape(frame).second;
  }
  const std::span<const Scalar> c = columnar::column_values(counts.values);
  const std::span<const Scalar> v = columnar::column_values(result.values);
  std::vector<Scalar> values(v.begin(), v.end());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::optional<std::uint64_t> n = count_at(c, i);
    if (!n || *n >= expected) continue;
    const bool temporal = values[i].is(ScalarTag::Timedelta64) || values[i].is(ScalarTag::Datetime64);
    values[i] = Scalar::null(temporal ? types::NullKind::NaT : types::NullKind::NaN);
  }
  return frame::series_from_parts(result.name, frame::index_clone(result.index),
                                  columnar::column_from_scalars(std::move(values)));
}

frame::Series apply_min_count_rule(const frame::DataFrame& frame, frame::Series result, int axis, bool numeric_only,
                                   std::uint64_t min_count) {
  using namespace row_count_rules_local;
  if (min_count == 0) return result;
  const frame::Series counts = reduction_counts(frame, axis, numeric_only);
  check_same_labels(counts, result, "min_count");
  const std::span<const Scalar> c = columnar::column_values(counts.values);
  const std::span<const Scalar> v = columnar::column_values(result.values);
  const bool by_column = axis == 0 && !numeric_only && v.size() == frame::frame_shape(frame).second;
  std::vector<Scalar> values(v.begin(), v.end());
  bool changed = false;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::optional<std::uint64_t> n = count_at(c, i);
    if (!n || *n >= min_count) continue;
    bool object_like = false;
    if (by_column) {
      if (const Column* col = frame::frame_column_at(frame, i)) {
        object_like = !frame::reduce_numeric_kind(col->dtype());
      }
    }
    values[i] = Scalar::null(object_like ? types::NullKind::Null : types::NullKind::NaN);
    changed = true;
  }
  const DTypeKind kind = result.values.dtype().kind();
  Column column = [&] {
    if (changed && (kind == DTypeKind::Bool || kind == DTypeKind::Int64 || kind == DTypeKind::Float64)) {
      const DType f64(DTypeKind::Float64);
      for (Scalar& s : values) s = cast_scalar_to_dtype(s, f64);
      return columnar::column_new(f64, std::move(values));
    }
    return columnar::column_from_scalars(std::move(values));
  }();
  return frame::series_from_parts(result.name, frame::index_clone(result.index), std::move(column));
}

}  // namespace qv::py
