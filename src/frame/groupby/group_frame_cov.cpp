// The covariance matrix of one frame with DataFrame.cov's options, from pairwise Series
// covariances: DataFrame.cov itself and each group's matrix.
#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "columnar/storage/column_build.h"
#include "frame/groupby/group_pairwise.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "frame/model/series.h"
#include "frame/reductions/column_reduce_kernels.h"
#include "frame/reductions/corr_inputs.h"
#include "frame/reductions/corr_pairwise.h"
#include "frame/reductions/series_corr.h"
#include "types/scalar_display.h"
#include "types/timestamp_text.h"

namespace qv::frame {

namespace {
namespace group_frame_cov_local {

using types::Scalar;
using types::ScalarTag;

// A text as it stands, an instant as a timestamp (with its offset in a zoned column),
// anything else by its display text.
std::string shown_text(const Scalar& v, const types::DType& dtype) {
  if (v.is(ScalarTag::Utf8)) return v.as_utf8();
  if (v.is(ScalarTag::Datetime64)) {
    if (dtype.tz()) return types::timestamp_text_with_offset(v.as_datetime_ns(), *dtype.tz());
    return types::format_datetime_ns(v.as_datetime_ns());
  }
  return types::scalar_fmt(v);
}

[[noreturn]] void refuse_column(const Column& column) {
  std::string shown;
  for (const Scalar& v : columnar::column_values(column)) {
    if (v.is_missing()) continue;
    shown = shown_text(v, column.dtype());
    break;
  }
  throw FrameError::compatibility_rejected(fmt::format("could not convert string to float: '{}'", shown));
}

}  // namespace group_frame_cov_local
}  // namespace

DataFrame frame_cov_options(const DataFrame& frame, std::optional<std::uint64_t> min_periods, std::uint64_t ddof,
                            bool numeric_only) {
  using namespace group_frame_cov_local;
  const auto names = frame_column_names(frame);
  std::vector<std::string> kept_names;
  std::vector<std::uint64_t> kept_positions;
  for (std::uint64_t i = 0; i < names.size(); ++i) {
    const Column* column = frame_column_at(frame, i);
    if (column == nullptr) continue;
    if (reduce_numeric_kind(column->dtype())) {
      kept_names.emplace_back(names[i]);
      kept_positions.push_back(i);
    } else if (!numeric_only) {
      refuse_column(*column);
    }
  }
  const std::uint64_t k = kept_positions.size();
  const std::uint64_t nrows = frame_row_count(frame);

  std::vector<Series> series;
  series.reserve(k);
  bool any_missing = false;
  for (std::uint64_t j = 0; j < k; ++j) {
    // Read as floats once rather than once per pair: a missing cell becomes NaN, a
    // duration its nanoseconds.
    std::vector<double> floats = column_as_f64(*frame_column_at(frame, kept_positions[j]), nrows).into_vec();
    for (const double x : floats) any_missing = any_missing || x != x;
    series.push_back(
        series_new_named(kept_names[j], index_clone(frame.index), columnar::column_from_f64_vec(std::move(floats))));
  }
  // With a missing value anywhere every pair has its own count, and ddof no longer
  // applies.
  const std::uint64_t pair_ddof = any_missing ? 1 : ddof;

  std::vector<double> matrix(k * k, std::numeric_limits<double>::quiet_NaN());
  const bool fill = nrows > 0 && (!min_periods || any_missing || *min_periods <= nrows);
  if (fill) {
    for (std::uint64_t i = 0; i < k; ++i) {
      for (std::uint64_t j = i; j < k; ++j) {
        const double v = series_cov(series[i], series[j], min_periods, pair_ddof);
        matrix[i * k + j] = v;
        matrix[j * k + i] = v;
      }
    }
  }
  return corr_result_frame(frame, kept_positions, kept_names, matrix_columns(matrix, k));
}

DataFrame pairwise_cov_frame(const DataFrame& frame, std::uint64_t ddof, bool numeric_only) {
  return frame_cov_options(frame, std::nullopt, ddof, numeric_only);
}

}  // namespace qv::frame
