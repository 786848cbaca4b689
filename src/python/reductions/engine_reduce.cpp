#include "python/reductions/engine_reduce.h"

#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "columnar/compare/column_compare.h"
#include "columnar/compare/column_stats.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_queries.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/frame_error.h"
#include "frame/reductions/column_reduce.h"
#include "frame/reductions/column_results.h"
#include "frame/reductions/row_median.h"
#include "frame/reductions/row_moments.h"
#include "frame/reductions/row_reduce_ops.h"
#include "python/reductions/reduction_core.h"
#include "python/reductions/row_count_rules.h"
#include "types/scalar_convert.h"
#include "types/scalar_display.h"

namespace qv::py {

using columnar::Column;
using types::DTypeKind;
using types::Scalar;
using types::ScalarTag;

namespace {
namespace engine_reduce_local {

using RowEngine = frame::Series (*)(const frame::DataFrame&);

enum class Family : std::uint8_t { PostRule, EngineSkip, Bare };

struct Guard {
  std::string_view op;         // the name of the refusal along rows
  std::string_view column_op;  // the column engine's name
  RowEngine rows;
  Family family;
};

[[noreturn]] void refuse(std::string text) {
  throw frame::FrameError::compatibility_rejected(std::move(text), ErrorCategory::TypeError);
}

frame::DataFrame numeric_selection(const frame::DataFrame& frame) {
  return frame::select_columns_by_dtypes(frame, frame::NUMERIC_SELECTION_DTYPES);
}

// The engine's no-skip variant leaves out the columns outside its set (Bool among them);
// such frames take the skipping reduction and the skipna rule instead, which drops nothing.
bool noskip_covers(const frame::DataFrame& frame) {
  const std::uint64_t n = frame::column_labels_len(frame.columns);
  for (std::uint64_t p = 0; p < n; ++p) {
    const Column* c = frame::frame_column_at(frame, p);
    if (c == nullptr) continue;
    const DTypeKind k = c->dtype().kind();
    if (k != DTypeKind::BoolNullable && k != DTypeKind::Int64 && k != DTypeKind::Int64Nullable &&
        k != DTypeKind::Float64 && k != DTypeKind::Float64Nullable && k != DTypeKind::Timedelta64)
      return false;
  }
  return true;
}

frame::Series guarded(const Guard& g, const frame::DataFrame& frame, int axis, bool skipna, bool numeric_only) {
  const bool noskip = g.family == Family::EngineSkip && !skipna && axis != 1 &&
                      (numeric_only ? noskip_covers(numeric_selection(frame)) : noskip_covers(frame));
  frame::Series out = [&] {
    if (axis == 1) {
      if (numeric_only) return g.rows(numeric_selection(frame));
      if (frame_has_non_numeric_column(frame)) {
        throw frame::FrameError::compatibility_rejected(
            fmt::format("{} cannot reduce non-numeric columns across axis=1 without numeric_only=True", g.op),
            ErrorCategory::TypeError);
      }
      return g.rows(frame);
    }
    const frame::DataFrame chosen = numeric_only ? numeric_selection(frame) : frame::frame_clone(frame);
    try {
      return noskip ? frame::frame_reduce_columns_noskip(chosen, g.column_op, 0)
                    : frame::frame_reduce_columns_named(chosen, g.column_op, false);
    } catch (const frame::FrameError& e) {
      // A column that holds no number is a type fault of the call, as float() reports it.
      if (e.kind() == frame::FrameError::Kind::CompatibilityRejected && e.text().starts_with("could not convert column '"))
        refuse(e.text());
      throw;
    }
  }();
  const bool rule = g.family == Family::PostRule || (g.family == Family::EngineSkip && (axis == 1 || !noskip));
  return rule ? apply_skipna_rule(frame, std::move(out), axis, numeric_only, skipna) : out;
}

constexpr Guard kMax{"max", "max", &frame::frame_row_max, Family::PostRule};
constexpr Guard kMin{"min", "min", &frame::frame_row_min, Family::PostRule};
constexpr Guard kMedian{"median", "median", &frame::frame_row_median, Family::PostRule};
constexpr Guard kSum{"sum", "sum", &frame::frame_row_sum, Family::EngineSkip};
constexpr Guard kMean{"mean", "mean", &frame::frame_row_mean, Family::EngineSkip};
constexpr Guard kProd{"prod", "prod", &frame::frame_row_prod, Family::EngineSkip};
constexpr Guard kSkew{"skew", "skew", &frame::frame_row_skew, Family::Bare};
constexpr Guard kKurt{"kurt", "kurtosis", &frame::frame_row_kurt, Family::Bare};

// The first non-missing cell as the float conversion quotes it.
std::string first_cell_text(const Column& c) {
  for (const Scalar& v : columnar::column_values(c)) {
    if (v.is_missing()) continue;
    return v.is(ScalarTag::Utf8) ? v.as_utf8() : types::scalar_fmt(v);
  }
  return {};
}

struct Taken {
  std::uint64_t position;
  const Column* column;
};

std::vector<Taken> std_var_sem_columns(const frame::DataFrame& frame, std::string_view op, bool numeric_only) {
  std::vector<Taken> out;
  const std::uint64_t n = frame::column_labels_len(frame.columns);
  for (std::uint64_t p = 0; p < n; ++p) {
    const Column* c = frame::frame_column_at(frame, p);
    if (c == nullptr) continue;
    const DTypeKind k = c->dtype().kind();
    if (types::is_numeric_kind(k)) {
      if (numeric_only && k == DTypeKind::Bool && columnar::column_any_missing(*c)) continue;
      out.push_back({p, c});
      continue;
    }
    if (numeric_only) continue;
    if (k == DTypeKind::Timedelta64) {
      if (op != "std") refuse(fmt::format("'TimedeltaArray' with dtype timedelta64[ns] does not support reduction '{}'", op));
      out.push_back({p, c});
      continue;
    }
    refuse(fmt::format("could not convert string to float: '{}'", first_cell_text(*c)));
  }
  return out;
}

double row_statistic(std::span<const double> xs, std::string_view op, std::uint64_t ddof) {
  const std::uint64_t n = xs.size();
  if (n <= ddof) return std::nan("");
  double sum = -0.0;
  for (double x : xs) sum += x;
  const double mean = sum / static_cast<double>(n);
  double ss = -0.0;
  for (double x : xs) ss += (x - mean) * (x - mean);
  const double var = ss / static_cast<double>(n - ddof);
  if (op == "var") return var;
  if (op == "std") return std::sqrt(var);
  return std::sqrt(var) / std::sqrt(static_cast<double>(n));
}

// Nanoseconds rounded half away from zero and clamped into int64.
Scalar duration_of(double x) {
  if (std::isnan(x)) return Scalar::timedelta64(types::kNaT);
  constexpr double kTwo63 = 9223372036854775808.0;
  const double r = std::round(std::fmax(-kTwo63, std::fmin(kTwo63, x)));
  if (r >= kTwo63) return Scalar::timedelta64(std::numeric_limits<std::int64_t>::max());
  return Scalar::timedelta64(static_cast<std::int64_t>(r));
}

frame::Series std_var_sem_rows(const frame::DataFrame& frame, const std::vector<Taken>& taken, std::string_view op,
                               bool skipna, std::uint64_t ddof) {
  const std::uint64_t rows = frame::frame_row_count(frame);
  bool any_duration = false;
  bool any_other = false;
  for (const Taken& t : taken) (t.column->dtype().is(DTypeKind::Timedelta64) ? any_duration : any_other) = true;
  if (any_duration && any_other) refuse("float() argument must be a string or a real number, not 'Timedelta'");
  // Number columns are read as floats with their masks; any other taken column (bools,
  // durations) sends every row through its cell values.
  std::vector<columnar::NumericWithValidity> numbers;
  for (const Taken& t : taken) {
    std::optional<columnar::NumericWithValidity> v = columnar::column_numeric_f64_with_validity(*t.column);
    if (!v || v->values.span().size() != rows) break;
    numbers.push_back(std::move(*v));
  }
  const bool typed = numbers.size() == taken.size();
  std::vector<std::span<const Scalar>> cells;
  if (!typed) {
    cells.reserve(taken.size());
    for (const Taken& t : taken) cells.push_back(columnar::column_values(*t.column));
  }
  std::vector<Scalar> out;
  out.reserve(rows);
  std::vector<double> xs;
  for (std::uint64_t j = 0; j < rows; ++j) {
    xs.clear();
    bool missing = taken.empty();
    if (typed) {
      for (const columnar::NumericWithValidity& col : numbers) {
        const double x = col.values.span()[j];
        if (!columnar::validity_is_valid(*col.validity, j) || std::isnan(x)) {
          if (!skipna) {
            missing = true;
            break;
          }
          continue;
        }
        xs.push_back(x);
      }
    }
    for (std::size_t k = 0; k < cells.size() && !missing; ++k) {
      const Scalar& v = cells[k][j];
      if (v.is_missing()) {
        if (!skipna) missing = true;
        continue;
      }
      if (v.is(ScalarTag::Timedelta64)) {
        xs.push_back(static_cast<double>(v.as_timedelta_ns()));
      } else if (std::optional<double> x = types::scalar_to_number(v)) {
        xs.push_back(*x);
      }
    }
    const double r = missing ? std::nan("") : row_statistic(xs, op, ddof);
    if (any_duration) {
      out.push_back(duration_of(r));
    } else {
      out.push_back(std::isnan(r) ? Scalar::null(types::NullKind::NaN) : Scalar::float64(r));
    }
  }
  return frame::series_new_named_str("", frame::index_clone(frame.index), columnar::column_from_scalars(std::move(out)));
}

frame::Series std_var_sem_columns_result(const frame::DataFrame& frame, const std::vector<Taken>& taken,
                                         std::string_view op, bool skipna, std::uint64_t ddof) {
  const std::vector<frame::IndexLabel> all = frame::frame_column_labels(frame);
  std::vector<types::IndexLabel> labels;
  std::vector<Scalar> values;
  labels.reserve(taken.size());
  values.reserve(taken.size());
  for (const Taken& t : taken) {
    labels.push_back(all[t.position]);
    Scalar v = op == "var"   ? columnar::column_var(*t.column, ddof, skipna)
               : op == "std" ? columnar::column_std(*t.column, ddof, skipna)
                             : columnar::column_sem(*t.column, ddof, skipna);
    // Too few values give a NaN-kind null: as a float NaN, so the result stays a float column.
    if (v.is(types::ScalarTag::Null) && v.null_kind() == types::NullKind::NaN) v = Scalar::float64(std::numeric_limits<double>::quiet_NaN());
    values.push_back(std::move(v));
  }
  // Keeps the column range and the column MultiIndex rows of the taken columns.
  return frame::series_over_columns_from_scalars(frame, std::move(labels), std::move(values));
}

}  // namespace engine_reduce_local
}  // namespace

frame::Series engine_reduce_max(const frame::DataFrame& f, int axis, bool skipna, bool numeric_only) {
  return engine_reduce_local::guarded(engine_reduce_local::kMax, f, axis, skipna, numeric_only);
}
frame::Series engine_reduce_min(const frame::DataFrame& f, int axis, bool skipna, bool numeric_only) {
  return engine_reduce_local::guarded(engine_reduce_local::kMin, f, axis, skipna, numeric_only);
}
frame::Series engine_reduce_median(const frame::DataFrame& f, int axis, bool skipna, bool numeric_only) {
  return engine_reduce_local::guarded(engine_reduce_local::kMedian, f, axis, skipna, numeric_only);
}
frame::Series engine_reduce_sum(const frame::DataFrame& f, int axis, bool skipna, bool numeric_only) {
  return engine_reduce_local::guarded(engine_reduce_local::kSum, f, axis, skipna, numeric_only);
}
frame::Series engine_reduce_mean(const frame::DataFrame& f, int axis, bool skipna, bool numeric_only) {
  return engine_reduce_local::guarded(engine_reduce_local::kMean, f, axis, skipna, numeric_only);
}
frame::Series engine_reduce_prod(const frame::DataFrame& f, int axis, bool skipna, bool numeric_only) {
  return engine_reduce_local::guarded(engine_reduce_local::kProd, f, axis, skipna, numeric_only);
}
frame::Series engine_reduce_skew(const frame::DataFrame& f, int axis, bool numeric_only) {
  return engine_reduce_local::guarded(engine_reduce_local::kSkew, f, axis, true, numeric_only);
}
frame::Series engine_reduce_kurt(const frame::DataFrame& f, int axis, bool numeric_only) {
  return engine_reduce_local::guarded(engine_reduce_local::kKurt, f, axis, true, numeric_only);
}

frame::Series reduce_by_op_name(const frame::DataFrame& frame, std::string_view op, int axis, bool skipna,
                                std::uint64_t extra) {
  if (op == "min") return engine_reduce_min(frame, axis, skipna, false);
  if (op == "max") return engine_reduce_max(frame, axis, skipna, false);
  if (op == "mean") return engine_reduce_mean(frame, axis, skipna, false);
  if (op == "median") return engine_reduce_median(frame, axis, skipna, false);
  if (op == "std" || op == "var" || op == "sem") return frame_std_var_sem(frame, op, axis, skipna, extra, false);
  frame::Series out = op == "skew" ? engine_reduce_skew(frame, axis, false) : engine_reduce_kurt(frame, axis, false);
  return apply_skipna_rule(frame, std::move(out), axis, false, skipna);
}

frame::Series frame_std_var_sem(const frame::DataFrame& frame, std::string_view op, int axis, bool skipna,
                                std::uint64_t ddof, bool numeric_only) {
  using namespace engine_reduce_local;
  const std::vector<Taken> taken = std_var_sem_columns(frame, op, numeric_only);
  if (axis == 1) return std_var_sem_rows(frame, taken, op, skipna, ddof);
  return std_var_sem_columns_result(frame, taken, op, skipna, ddof);
}

}  // namespace qv::py
