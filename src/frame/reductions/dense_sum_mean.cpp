#include "frame/reductions/dense_sum_mean.h"

#include <cmath>
#include <limits>
#include <span>
#include <utility>
#include <variant>

#include "columnar/compare/column_stats.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_store.h"
#include "frame/model/lazy_transpose.h"
#include "frame/reductions/column_reduce_kernels.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "types/error.h"

namespace qv::frame {
namespace {
namespace dense_sum_mean_local {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The underlying columns (one per frame row) of a lazily transposed Float64 frame.
const TransposePlan* float_plan(const DataFrame& frame) {
  const LazyStore* lazy = frame.store.lazy();
  if (lazy == nullptr || lazy->plan == nullptr || !lazy->plan->dtype.is(types::DTypeKind::Float64)) return nullptr;
  const TransposePlan& plan = *lazy->plan;
  if (plan.sources == nullptr || plan.sources->size() != plan.source_count) return nullptr;
  if (plan.source_count != index::index_len(frame.index) || plan.count != frame_shape(frame).second) return nullptr;
  return &plan;
}

// A row's values as one buffer whose missing rows hold NaN.
std::optional<std::span<const double>> nan_marked_values(const Column& column) {
  if (auto s = columnar::column_f64_slice(column)) return *s;
  auto v = columnar::column_f64_with_validity(column);
  if (!v) return std::nullopt;
  if (columnar::validity_all_valid(*v->validity) || columnar::missing_rows_all_nan(v->values, *v->validity)) {
    return v->values;
  }
  return std::nullopt;
}

}  // namespace dense_sum_mean_local
}  // namespace

namespace dsm = dense_sum_mean_local;

std::optional<Index> frame_columns_range_index(const DataFrame& frame) {
  const auto* names = std::get_if<RangeNames>(&frame.columns.names);
  if (names == nullptr || (frame.columns.label_map != nullptr && !frame.columns.label_map->empty())) {
    return std::nullopt;
  }
  std::int64_t stop = 0;
  if (names->count > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
      __builtin_add_overflow(names->base, static_cast<std::int64_t>(names->count), &stop)) {
    return std::nullopt;
  }
  Index out = index::index_from_unit_range(names->base, static_cast<std::int64_t>(names->count));
  const index::RangeSpan unit{names->base, stop, 1};
  out.set_range_span(frame.columns.range == unit ? std::optional<index::RangeSpan>(unit) : std::nullopt);
  if (frame.columns.name) out = index_with_name(out, frame.columns.name);
  if (frame.columns.tz) {
    try {
      out = index::index_with_tz(std::move(out), *frame.columns.tz);
    } catch (const qv::Error&) {
      // Integer labels take no zone; the index stays as it is.
    }
  }
  return out;
}

std::vector<double> finish_sum_mean(std::vector<double> sums, const std::vector<std::uint64_t>& counts, bool is_mean,
                                    std::uint64_t min_count) {
  for (std::size_t j = 0; j < sums.size(); ++j) {
    if (is_mean) {
      sums[j] = counts[j] > 0 ? sums[j] / static_cast<double>(counts[j]) : dsm::kNaN;
    } else if (counts[j] < min_count) {
      sums[j] = dsm::kNaN;
    }
  }
  return sums;
}

std::optional<Series> dense_sum_mean_columns(const DataFrame& frame, bool is_mean, std::uint64_t min_count) {
  const TransposePlan* plan = dsm::float_plan(frame);
  if (plan == nullptr || plan->source_count == 0 || plan->count == 0) return std::nullopt;
  std::optional<Index> index = frame_columns_range_index(frame);
  if (!index) return std::nullopt;
  const std::uint64_t ncols = plan->count;
  std::vector<std::span<const double>> rows;
  rows.reserve(plan->source_count);
  for (const Column& source : *plan->sources) {
    auto values = dsm::nan_marked_values(source);
    if (!values || values->size() != ncols) return std::nullopt;
    rows.push_back(*values);
  }
  std::vector<double> sums(ncols, 0.0);
  std::vector<std::uint64_t> counts(ncols, 0);
  double* s = sums.data();
  std::uint64_t* c = counts.data();
  // Row by row over contiguous buffers; every position is independent, so the loop
  // vectorises while each sum still adds in row order.
  for (const std::span<const double> row : rows) {
    const double* x = row.data();
    for (std::uint64_t j = 0; j < ncols; ++j) {
      const bool ok = x[j] == x[j];
      s[j] += ok ? x[j] : 0.0;
      c[j] += ok ? 1 : 0;
    }
  }
  std::vector<double> out = finish_sum_mean(std::move(sums), counts, is_mean, min_count);
  return series_new_named_str("", std::move(*index), columnar::column_from_f64_vec(std::move(out)));
}

std::optional<Series> dense_sum_mean_rows(const DataFrame& frame, bool is_mean, std::uint64_t min_count) {
  const TransposePlan* plan = dsm::float_plan(frame);
  if (plan == nullptr) return std::nullopt;
  for (const Column& source : *plan->sources) {
    if (!source.dtype().is(types::DTypeKind::Float64)) return std::nullopt;
  }
  std::vector<double> out;
  out.reserve(plan->source_count);
  for (const Column& source : *plan->sources) {
    // Float64 was checked above, so the sum and count are always there.
    const std::optional<F64SumCount> sc = float_column_sum_count(source);
    QV_CHECK(sc.has_value(), "a Float64 row has a sum");
    if (is_mean) {
      out.push_back(sc->count > 0 ? sc->sum / static_cast<double>(sc->count) : dsm::kNaN);
    } else {
      out.push_back(sc->count < min_count ? dsm::kNaN : sc->sum);
    }
  }
  return series_new_named_str("", index::index_clone(frame.index), columnar::column_from_f64_vec(std::move(out)));
}

std::optional<Series> frame_dense_column_reduce(const DataFrame& frame, std::uint8_t op, std::uint64_t min_count) {
  if (op > 1) return std::nullopt;
  return dense_sum_mean_columns(frame, op == 1, op == 1 ? 0 : min_count);
}

std::optional<Series> frame_dense_row_reduce(const DataFrame& frame, std::uint8_t op, std::uint64_t min_count) {
  if (op > 1) return std::nullopt;
  return dense_sum_mean_rows(frame, op == 1, op == 1 ? 0 : min_count);
}

}  // namespace qv::frame
