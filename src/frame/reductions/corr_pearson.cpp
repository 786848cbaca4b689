#include "frame/reductions/corr_pearson.h"

#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <utility>

#include "columnar/parallel/column_fan_out.h"
#include "columnar/storage/typed_column_views.h"
#include "frame/model/column_labels.h"
#include "frame/reductions/corr_pairwise.h"
#include "index/index.h"

namespace qv::frame {

namespace {
namespace corr_pearson_local {

constexpr double kEpsilon = 2.220446049250313e-16;

bool finite_bits(double x) { return std::isfinite(x); }

// Whether the view qualifies for the dense path (its variance checked unless covariance).
bool dense_view_ok(const F64ColumnView& view, std::uint64_t nrows, bool covariance) {
  std::uint64_t end = 0;
  if (!view.buffer || __builtin_add_overflow(view.offset, nrows, &end) || end > view.buffer->size()) return false;
  const double* x = view.buffer->data() + view.offset;
  const double x0 = x[0];
  bool ok = true;
  double s = 0.0, q = 0.0;
  for (std::uint64_t r = 0; r < nrows; ++r) {
    const double d = x[r] - x0;
    ok &= finite_bits(x[r]) & finite_bits(d);
    s += d;
    q += d * d;
  }
  if (!ok || !finite_bits(s) || !finite_bits(q)) return false;
  if (covariance) return true;
  const double n = static_cast<double>(nrows);
  const double v = (q - (s / n) * n * (s / n)) / (n - 1.0);
  return std::isfinite(v) && v >= kEpsilon;
}

}  // namespace corr_pearson_local
}  // namespace

std::optional<std::vector<Column>> corr_dense_gate(std::uint64_t k, const std::vector<F64ColumnView>& views,
                                                   bool covariance, std::uint64_t min_periods, std::uint64_t nrows) {
  if (k != views.size()) return std::nullopt;
  if (k == 0) return std::vector<Column>{};
  if (nrows < corr_effective_min_periods(min_periods)) return std::nullopt;
  // One pass per column, column-parallel for large frames.
  const auto ok = columnar::par_map_columns(
      k, nrows,
      [&](std::uint64_t c) -> std::uint8_t { return corr_pearson_local::dense_view_ok(views[c], nrows, covariance); },
      columnar::column_fan_out::kByPosition);
  for (const std::uint8_t v : ok) {
    if (!v) return std::nullopt;
  }
  return columnar::columns_from_shared_block(views, nrows, min_periods, covariance);
}

DataFrame frame_corr_pearson(const DataFrame& frame, std::uint64_t min_periods, bool numeric_only) {
  const std::uint64_t nrows = index::index_len(frame.index);
  if (!numeric_only) corr_reject_text_columns(frame);
  const std::vector<std::uint64_t> positions = corr_numeric_positions(frame);
  const std::vector<std::string> names = corr_column_names(frame, positions);
  std::vector<F64ColumnView> views;
  views.reserve(positions.size());
  for (std::uint64_t p : positions) {
    if (const Column* c = frame_column_at(frame, p)) views.push_back(column_shared_f64(*c, nrows));
  }
  if (auto dense = corr_dense_gate(names.size(), views, false, min_periods, nrows))
    return corr_result_frame(frame, positions, names, std::move(*dense));
  // Infinite values are missing on this path.
  std::vector<std::vector<double>> owned(views.size());
  std::vector<std::span<const double>> cols;
  cols.reserve(views.size());
  for (std::size_t c = 0; c < views.size(); ++c) {
    const std::span<const double> x = std::span<const double>(*views[c].buffer).subspan(views[c].offset, nrows);
    bool any_inf = false;
    for (double v : x) any_inf |= std::isinf(v);
    if (any_inf) {
      owned[c].assign(x.begin(), x.end());
      for (double& v : owned[c]) {
        if (std::isinf(v)) v = std::numeric_limits<double>::quiet_NaN();
      }
      cols.emplace_back(owned[c]);
    } else {
      cols.push_back(x);
    }
  }
  return corr_result_frame(frame, positions, names, pairwise_corr_matrix(names.size(), cols, "corr", min_periods));
}

DataFrame frame_corr_pearson_min_periods(const DataFrame& frame, std::uint64_t min_periods, bool numeric_only) {
  return frame_corr_pearson(frame, min_periods, numeric_only);
}

}  // namespace qv::frame
