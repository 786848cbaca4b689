#include "frame/reductions/idxmax_rows.h"
#include "frame/model/column_meta.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "columnar/parallel/column_fan_out.h"
#include "columnar/parallel/fan_out.h"
#include "columnar/parallel/fan_out_texts.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/reductions/row_reduce.h"
#include "index/index.h"
#include "types/error.h"
#include "types/scalar_convert.h"

namespace qv::frame {

namespace {
namespace idxmax_rows_local {

using types::IndexLabel;
using types::IndexLabelKind;
using types::Scalar;

// Column by column over the rows, so each pass reads one buffer in order; a value
// replaces the best only when strictly better, so ties keep the first column.
template <bool Max>
void dense_chunk(std::span<const std::span<const double>> columns, std::uint64_t start, std::uint64_t end,
                 std::span<std::int64_t> best) {
  QV_CHECK(start <= end && end <= best.size(), "row chunk in bounds");
  std::vector<double> best_value(end - start, 0.0);
  for (std::uint64_t r = start; r < end; ++r) best[r] = kNoBestColumn;
  for (std::size_t j = 0; j < columns.size(); ++j) {
    const std::span<const double> col = columns[j];
    QV_CHECK(col.size() >= end, "dense column as long as the index");
    const auto label = static_cast<std::int64_t>(j);
    for (std::uint64_t r = start; r < end; ++r) {
      const double x = col[r];
      if (std::isnan(x)) continue;
      double& b = best_value[r - start];
      if (best[r] == kNoBestColumn || (Max ? x > b : x < b)) {
        b = x;
        best[r] = label;
      }
    }
  }
}

template <bool Max>
std::vector<std::int64_t> best_columns(const DataFrame& frame) {
  const std::uint64_t n = index::index_len(frame.index);
  const std::uint64_t c = column_labels_len(frame.columns);
  std::vector<const Column*> listed;
  listed.reserve(c);
  for (std::uint64_t j = 0; j < c; ++j) {
    const Column* column = frame_column_at(frame, j);
    QV_CHECK(column != nullptr, "column in bounds");
    listed.push_back(column);
  }
  std::vector<std::int64_t> best(n, kNoBestColumn);

  if (auto dense = classify_dense_f64_columns(listed)) {
    const std::span<const std::span<const double>> views = dense->views;
    const columnar::RowRangePlan plan = columnar::row_range_plan(n);
    if (plan.workers < 2) {
      dense_chunk<Max>(views, 0, n, best);
    } else {
      columnar::par_row_ranges_scope(
          n, plan.step,
          [&](std::uint64_t start, std::uint64_t end) {
            dense_chunk<Max>(views, start, end, best);
            return true;
          },
          columnar::fan_out_text::kArgAxis1);
    }
    return best;
  }

  if (frame_all_timedelta(frame)) {
    const DurationColumns durations = frame_duration_columns(frame);
    std::vector<std::int64_t> best_ns(n, 0);
    for (std::size_t j = 0; j < durations.views.size(); ++j) {
      const auto col = durations.views[j];
      QV_CHECK(col.size() >= n, "duration column as long as the index");
      for (std::uint64_t r = 0; r < n; ++r) {
        const std::int64_t x = col[r];
        if (x == types::kNaT) continue;
        if (best[r] == kNoBestColumn || (Max ? x > best_ns[r] : x < best_ns[r])) {
          best_ns[r] = x;
          best[r] = static_cast<std::int64_t>(j);
        }
      }
    }
    return best;
  }

  // Numeric scan: only numbers take part; typed buffers where the column has them.
  std::vector<double> best_value(n, 0.0);
  for (std::size_t j = 0; j < listed.size(); ++j) {
    const auto label = static_cast<std::int64_t>(j);
    auto consider = [&](std::uint64_t r, double x) {
      if (best[r] == kNoBestColumn || (Max ? x > best_value[r] : x < best_value[r])) {
        best_value[r] = x;
        best[r] = label;
      }
    };
    const Column& column = *listed[j];
    const types::DTypeKind kind = column.dtype().kind();
    const bool float_kind = kind == types::DTypeKind::Float64 || kind == types::DTypeKind::Float64Nullable;
    const bool int_kind = kind == types::DTypeKind::Int64 || kind == types::DTypeKind::Int64Nullable;
    if (auto f = float_kind ? columnar::column_f64_with_validity(column) : std::nullopt) {
      QV_CHECK(f->values.size() >= n, "column as long as the index");
      for (std::uint64_t r = 0; r < n; ++r) {
        if (f->validity != nullptr && !columnar::validity_is_valid(*f->validity, r)) continue;
        const double x = f->values[r];
        if (!std::isnan(x)) consider(r, x);
      }
      continue;
    }
    if (auto i = int_kind ? columnar::column_i64_with_validity(column) : std::nullopt) {
      QV_CHECK(i->values.size() >= n, "column as long as the index");
      for (std::uint64_t r = 0; r < n; ++r) {
        if (i->validity != nullptr && !columnar::validity_is_valid(*i->validity, r)) continue;
        consider(r, static_cast<double>(i->values[r]));
      }
      continue;
    }
    const auto values = columnar::column_values(column);
    QV_CHECK(values.size() >= n, "column as long as the index");
    for (std::uint64_t r = 0; r < n; ++r) {
      const Scalar& v = values[r];
      if (v.is_missing()) continue;
      if (const std::optional<double> x = types::scalar_to_number(v)) consider(r, *x);
    }
  }
  return best;
}

template <bool Max>
Series row_arg_extreme(const DataFrame& frame) {
  const std::vector<std::int64_t> best = best_columns<Max>(frame);
  const std::vector<IndexLabel> labels = frame_column_labels(frame);
  return row_result_series(frame, column_of_best_labels(labels, best));
}

}  // namespace idxmax_rows_local
}  // namespace

using namespace idxmax_rows_local;

Column column_of_best_labels(std::span<const types::IndexLabel> labels, std::span<const std::int64_t> best) {
  bool all_found = true;
  for (const std::int64_t b : best) {
    QV_CHECK(b == kNoBestColumn || (b >= 0 && static_cast<std::uint64_t>(b) < labels.size()), "best column in bounds");
    all_found = all_found && b != kNoBestColumn;
  }
  bool all_text = !labels.empty();
  bool all_int = !labels.empty();
  for (const IndexLabel& l : labels) {
    all_text = all_text && l.kind() == IndexLabelKind::Utf8;
    all_int = all_int && l.kind() == IndexLabelKind::Int64;
  }
  if (all_found && all_text) {
    std::vector<char> bytes;
    std::vector<std::uint64_t> offsets;
    offsets.reserve(best.size() + 1);
    offsets.push_back(0);
    for (const std::int64_t b : best) {
      const std::string& text = labels[static_cast<std::uint64_t>(b)].as_utf8();
      bytes.insert(bytes.end(), text.begin(), text.end());
      offsets.push_back(bytes.size());
    }
    return columnar::column_from_utf8_buffer(std::move(bytes), std::move(offsets));
  }
  if (all_found && all_int) {
    std::vector<std::int64_t> values;
    values.reserve(best.size());
    for (const std::int64_t b : best) values.push_back(labels[static_cast<std::uint64_t>(b)].as_int64());
    return columnar::column_from_i64_vec(std::move(values));
  }
  std::vector<Scalar> answers;
  answers.reserve(best.size());
  for (const std::int64_t b : best) {
    answers.push_back(b == kNoBestColumn ? Scalar::null(types::NullKind::NaN)
                                         : types::label_scalar(labels[static_cast<std::uint64_t>(b)]));
  }
  return columnar::column_from_scalars(std::move(answers));
}

void dense_row_idxmax_chunk(std::span<const std::span<const double>> columns, std::uint64_t start, std::uint64_t end,
                            std::span<std::int64_t> best) {
  dense_chunk<true>(columns, start, end, best);
}
void dense_row_idxmin_chunk(std::span<const std::span<const double>> columns, std::uint64_t start, std::uint64_t end,
                            std::span<std::int64_t> best) {
  dense_chunk<false>(columns, start, end, best);
}

Series frame_row_idxmax(const DataFrame& frame) { return row_arg_extreme<true>(frame); }
Series frame_row_idxmin(const DataFrame& frame) { return row_arg_extreme<false>(frame); }

}  // namespace qv::frame
