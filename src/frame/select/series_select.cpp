#include "frame/select/series_select.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <type_traits>
#include <utility>

#include "columnar/gather/gather.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/frame_error.h"
#include "frame/model/series_methods.h"
#include "frame/model/series_utils.h"
#include "frame/select/filter_rows.h"
#include "frame/select/label_bounds.h"
#include "frame/select/row_slices.h"
#include "frame/select/take_rows.h"
#include "index/alignment.h"
#include "index/get_indexer.h"
#include "index/index_build.h"
#include "index/index_edit.h"
#include "index/index_meta.h"
#include "index/index_slice.h"
#include "index/position_cache.h"
#include "types/error.h"

namespace qv::frame {

using types::IndexLabel;
using types::Scalar;

namespace {
namespace series_select_local {

// The first label of a unit range index (labels start, start + 1, ...), none otherwise.
std::optional<std::int64_t> unit_range_start(const Index& index) {
  if (const auto* unit = index.labels().source_as<index::UnitRangeSource>()) return unit->start;
  if (auto span = index.range_span(); span && span->step == 1) return span->start;
  return std::nullopt;
}

[[noreturn]] void label_not_found(const IndexLabel& label) {
  throw FrameError::compatibility_rejected(fmt::format("loc label not found: {}", types::index_label_debug_fmt(label)),
                                           ErrorCategory::KeyError);
}

Series rows_at(const Series& series, Index index, std::span<const std::uint64_t> positions) {
  return series_with_index_and_values(series, std::move(index), columnar::column_take(series.values, positions));
}

Series take_positions(const Series& series, std::span<const std::uint64_t> positions) {
  const std::uint64_t n = index::index_len(series.index);
  for (std::uint64_t p : positions) QV_CHECK(p < n, "selected position in bounds");
  Index taken = index::index_take(series.index, positions);
  taken.set_name(series.index.name());
  return rows_at(series, std::move(taken), positions);
}

// The typed per-kind caches, then the general lookup; only for indexes without repeats.
std::optional<index::PositionVec> unique_label_positions(const Index& index, std::span<const IndexLabel> labels) {
  if (index::index_has_duplicates(index)) return std::nullopt;
  if (auto p = index::index_get_indexer_int64(index, labels)) return p;
  if (auto p = index::utf8_position_lookup(index, labels)) return p;
  if (auto p = index::datetime_position_lookup(index, labels)) return p;
  if (auto p = index::timedelta_position_lookup(index, labels)) return p;
  return index::index_get_indexer(index, index::index_new(index::LabelVec(labels.begin(), labels.end())));
}

// One byte per key row: 1 where the value is Bool true.
std::vector<std::uint8_t> true_states(const Column& values) {
  if (auto bytes = columnar::column_bool_slice(values)) {
    std::vector<std::uint8_t> out(bytes->size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = (*bytes)[i] != 0;
    return out;
  }
  const std::span<const Scalar> scalars = columnar::column_values(values);
  std::vector<std::uint8_t> out(scalars.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = scalars[i].is(types::ScalarTag::Bool) && scalars[i].as_bool();
  }
  return out;
}


template <class T>
std::optional<Series> dense_filter(const Series& series, std::span<const T> values,
                                   std::span<const std::uint8_t> mask) {
  std::optional<std::int64_t> unit = unit_range_start(series.index);
  index::SharedI64 typed;
  if (!unit) {
    // Asking text or datetime labels for Int64 values would build every label first.
    if (!may_hold_only_int64(series.index)) return std::nullopt;
    typed = index::index_int64_values(series.index);
    if (!typed) return std::nullopt;
  }
  const std::span<const std::int64_t> labels = columnar::span_of(typed);
  const std::uint64_t n = unit ? std::min<std::uint64_t>(mask.size(), values.size())
                               : std::min({static_cast<std::uint64_t>(mask.size()),
                                           static_cast<std::uint64_t>(values.size()),
                                           static_cast<std::uint64_t>(labels.size())});
  std::uint64_t kept = 0;
  for (std::uint64_t j = 0; j < n; ++j) kept += mask[j] != 0;
  std::vector<std::int64_t> out_labels;
  std::vector<T> out_values;
  out_labels.reserve(kept);
  out_values.reserve(kept);
  if (unit) {
    const auto base = static_cast<std::uint64_t>(*unit);
    for (std::uint64_t j = 0; j < n; ++j) {
      if (mask[j] == 0) continue;
      out_labels.push_back(static_cast<std::int64_t>(base + j));  // the range's own labels cannot overflow
      out_values.push_back(values[j]);
    }
  } else {
    for (std::uint64_t j = 0; j < n; ++j) {
      if (mask[j] == 0) continue;
      out_labels.push_back(labels[j]);
      out_values.push_back(values[j]);
    }
  }
  const std::uint64_t count = out_labels.size();
  Index index = index::index_from_int64_vec(std::move(out_labels));
  // Kept rows come in source order, so a sorted source stays sorted.
  index = index_keep_sortedness_run(std::move(index), series.index, 1, count);
  index.set_name(series.index.name());
  Column column = [&] {
    if constexpr (std::is_same_v<T, double>) {
      return columnar::column_from_f64_vec(std::move(out_values));
    } else {
      return columnar::column_from_i64_vec(std::move(out_values));
    }
  }();
  return series_with_index_and_values(series, std::move(index), columnar::column_finish_like(std::move(column), series.values));
}

}  // namespace series_select_local
}  // namespace

namespace sel = series_select_local;

index::LabelVec scalars_to_labels(std::span<const Scalar> values) {
  index::LabelVec labels;
  labels.reserve(values.size());
  for (const Scalar& v : values) labels.push_back(types::scalar_to_index_label(v));
  return labels;
}

Series series_loc_labels(const Series& series, std::span<const IndexLabel> labels) {
  const std::uint64_t n = index::index_len(series.index);
  if (std::optional<std::int64_t> start = sel::unit_range_start(series.index)) {
    std::vector<std::uint64_t> positions;
    std::vector<std::int64_t> kept;
    positions.reserve(labels.size());
    kept.reserve(labels.size());
    for (const IndexLabel& label : labels) {
      const std::optional<std::int64_t> v = types::label_as_exact_i64(label);
      std::int64_t offset = 0;
      if (!v || __builtin_sub_overflow(*v, *start, &offset) || offset < 0 || static_cast<std::uint64_t>(offset) >= n) {
        sel::label_not_found(label);
      }
      positions.push_back(static_cast<std::uint64_t>(offset));
      kept.push_back(*v);
    }
    Index index = index::index_from_int64_vec(std::move(kept));
    index.set_name(series.index.name());
    return sel::rows_at(series, std::move(index), positions);
  }

  std::vector<std::uint64_t> positions;
  index::LabelVec kept;
  if (std::optional<index::PositionVec> found = sel::unique_label_positions(series.index, labels)) {
    QV_CHECK(found->size() == labels.size(), "one position per label");
    positions.reserve(labels.size());
    kept.reserve(labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
      const std::int64_t p = (*found)[i];
      if (p < 0) sel::label_not_found(labels[i]);
      QV_CHECK(static_cast<std::uint64_t>(p) < n, "label position in bounds");
      positions.push_back(static_cast<std::uint64_t>(p));
      kept.push_back(labels[i]);
    }
  } else {
    const std::span<const IndexLabel> own = index::index_values_slice(series.index);
    const index::LabelPositionsMultimap where(own);
    for (const IndexLabel& label : labels) {
      const std::span<const std::int64_t> rows = where.find(label);
      if (rows.empty()) sel::label_not_found(label);
      for (std::int64_t p : rows) {
        QV_CHECK(p >= 0 && static_cast<std::uint64_t>(p) < own.size(), "label position in bounds");
        positions.push_back(static_cast<std::uint64_t>(p));
        kept.push_back(own[static_cast<std::size_t>(p)]);
      }
    }
  }
  return sel::rows_at(series, index::index_from_labels_like(series.index, std::move(kept)), positions);
}

std::optional<Series> series_filter_mask_dense(const Series& series, std::span<const std::uint8_t> mask) {
  if (auto values = columnar::column_i64_slice(series.values)) return sel::dense_filter(series, *values, mask);
  if (auto values = columnar::column_f64_slice(series.values)) return sel::dense_filter(series, *values, mask);
  return std::nullopt;
}

Series series_filter_mask(const Series& series, std::span<const std::uint8_t> mask) {
  const std::uint64_t n = index::index_len(series.index);
  if (mask.size() != n) {
    throw FrameError::compatibility_rejected(
        fmt::format("boolean index has wrong length: {} instead of {}", mask.size(), n));
  }
  if (auto dense = series_filter_mask_dense(series, mask)) return std::move(*dense);
  std::vector<std::uint64_t> positions;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (mask[i] != 0) positions.push_back(i);
  }
  return sel::take_positions(series, positions);
}

Series series_select_by_series(const Series& series, const Series& key) {
  const types::DTypeKind kind = key.values.dtype().kind();
  if (kind != types::DTypeKind::Bool && kind != types::DTypeKind::BoolNullable) {
    const std::vector<Scalar> values = series_ravel_values(key);
    const bool labels_key = std::any_of(values.begin(), values.end(), [](const Scalar& v) {
      return !v.is(types::ScalarTag::Null) && !v.is(types::ScalarTag::Bool);
    });
    if (labels_key) {
      return series_loc_labels(series, scalars_to_labels(values));
    }
  }

  if (index::index_equals(key.index, series.index)) {
    if (auto bytes = columnar::column_bool_slice(key.values)) {
      if (auto dense = series_filter_mask_dense(series, *bytes)) return std::move(*dense);
    }
    const std::vector<std::uint8_t> states = sel::true_states(key.values);
    std::vector<std::uint64_t> positions;
    for (std::uint64_t i = 0; i < states.size(); ++i) {
      if (states[i] != 0) positions.push_back(i);
    }
    return sel::take_positions(series, positions);
  }
  if (index::index_has_duplicates(series.index) || index::index_has_duplicates(key.index)) {
    return sel::take_positions(series, mask_positions_by_label(series.index, key));
  }
  const index::IndexAlignment aligned = index::index_align(series.index, key.index, index::JoinHow::Left);
  index::validate_alignment(aligned);
  const std::vector<std::uint8_t> states = sel::true_states(key.values);
  std::vector<std::uint64_t> positions;
  for (std::size_t i = 0; i < aligned.right.size(); ++i) {
    const std::int64_t k = aligned.right[i];
    if (k < 0) continue;  // a label the key lacks selects nothing
    QV_CHECK(static_cast<std::uint64_t>(k) < states.size(), "key row in bounds");
    if (states[static_cast<std::size_t>(k)] == 0) continue;
    QV_CHECK(i < aligned.left.size() && aligned.left[i] >= 0, "aligned row in bounds");
    positions.push_back(static_cast<std::uint64_t>(aligned.left[i]));
  }
  return sel::take_positions(series, positions);
}

std::vector<std::uint64_t> series_loc_slice_positions(const Series& series, const std::optional<IndexLabel>& start,
                                                      const std::optional<IndexLabel>& stop) {
  return loc_slice_positions(series.index, start, stop);
}

Series series_loc_slice(const Series& series, const std::optional<IndexLabel>& start,
                        const std::optional<IndexLabel>& stop) {
  const std::span<const IndexLabel> labels = index::index_values_slice(series.index);
  if (labels.empty()) return series_slice_range(series, 0, 0);
  const LocSliceBounds b = loc_slice_bounds(labels, start, stop);
  if (!b.non_empty) return series_slice_range(series, 0, 0);
  QV_CHECK(b.end < labels.size() && b.start <= b.end, "loc slice: position out of range");
  return series_slice_range(series, static_cast<std::int64_t>(b.start), static_cast<std::int64_t>(b.end + 1));
}

Series series_slice_range(const Series& series, std::optional<std::int64_t> start, std::optional<std::int64_t> stop) {
  const std::uint64_t n = index::index_len(series.index);
  const std::uint64_t s = slice_bound(start, n, 0);
  const std::uint64_t e = slice_bound(stop, n, n);
  const std::uint64_t count = s < n && e > s ? e - s : 0;
  const std::uint64_t first = count == 0 ? std::min(s, n) : s;
  Index index = index::index_position_slice(series.index, first, count);
  index.set_name(series.index.name());
  return series_with_index_and_values(series, std::move(index), columnar::column_slice_range(series.values, first, count));
}

Series series_slice_positions(const Series& series, std::uint64_t start, std::int64_t step, std::uint64_t count) {
  const std::uint64_t n = index::index_len(series.index);
  auto out_of_bounds = [&] {
    throw FrameError::compatibility_rejected(
        fmt::format("iloc slice of {} rows from {} by {} out of bounds for length {}", count, start, step, n));
  };
  if (!run_in_bounds(start, step, count, n)) out_of_bounds();

  std::vector<std::uint64_t> positions;
  auto run_positions = [&]() -> std::span<const std::uint64_t> {
    if (positions.size() != count) {
      positions.resize(count);
      const auto s = static_cast<std::uint64_t>(step);
      for (std::uint64_t i = 0; i < count; ++i) positions[i] = start + s * i;  // wraps down for step < 0
    }
    return positions;
  };

  std::optional<Index> index;
  if (std::optional<std::int64_t> unit = sel::unit_range_start(series.index); unit && count > 0) {
    std::int64_t first = 0;
    if (start <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) &&
        count <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) &&
        !__builtin_add_overflow(*unit, static_cast<std::int64_t>(start), &first)) {
      if (auto storage = index::affine_int64_storage(first, step, static_cast<std::int64_t>(count))) {
        index = index_keep_sortedness_run(index::index_from_storage(std::move(*storage)), series.index, step, count);
      }
    }
  }
  if (!index) index = index::index_take(series.index, run_positions());
  index->set_name(series.index.name());
  std::optional<std::string> freq;
  if (const auto& source_freq = series.index.freq()) freq = index::scale_freq_text(*source_freq, step);
  index = index::index_with_freq(std::move(*index), std::move(freq));

  std::optional<Column> values = column_run(series.values, count == 0 ? 0 : start, step, count);
  if (!values) values = columnar::column_take(series.values, run_positions());
  return series_with_index_and_values(series, std::move(*index), std::move(*values));
}

}  // namespace qv::frame
