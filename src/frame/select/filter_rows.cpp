#include "frame/select/filter_rows.h"

#include <fmt/format.h>

#include <span>
#include <utility>

#include "columnar/gather/gather.h"
#include "columnar/parallel/column_fan_out.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/typed_column_views.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "frame/select/row_slices.h"
#include "index/alignment.h"
#include "index/index_edit.h"
#include "index/index_meta.h"
#include "index/position_cache.h"
#include "types/dtype.h"

namespace qv::frame {

namespace {
namespace filter_rows_local {

// Mask value states: dropped (false or missing), kept, or not a boolean at all.
constexpr std::uint8_t kDrop = 0;
constexpr std::uint8_t kKeep = 1;
constexpr std::uint8_t kNotBool = 2;

[[noreturn]] void not_boolean(const Column& mask, std::uint64_t row) {
  const types::Scalar* value = columnar::column_value_at(mask, row);
  QV_CHECK(value != nullptr, "mask row in bounds");
  throw FrameError::compatibility_rejected(fmt::format("boolean mask required for filter_rows; found dtype {}",
                                                       types::dtype_debug(types::scalar_natural_dtype(*value))));
}

// One state per mask row: the typed bytes when the column has them, else its values.
std::vector<std::uint8_t> mask_states(const Column& mask) {
  if (auto bytes = columnar::column_bool_slice(mask)) {
    std::vector<std::uint8_t> out(bytes->size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = (*bytes)[i] != 0 ? kKeep : kDrop;
    return out;
  }
  const std::span<const types::Scalar> values = columnar::column_values(mask);
  std::vector<std::uint8_t> out(values.size(), kDrop);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const types::Scalar& v = values[i];
    if (v.is(types::ScalarTag::Bool)) {
      out[i] = v.as_bool() ? kKeep : kDrop;
    } else if (!v.is_missing()) {
      out[i] = kNotBool;
    }
  }
  return out;
}

// The kept rows as frame_take_rows lays them out, but with no row MultiIndex record.
// Gathering each column keeps its dtype, flags, categories and narrow width.
DataFrame take_aligned_rows(const DataFrame& frame, std::span<const std::uint64_t> kept) {
  const std::uint64_t width = column_labels_len(frame.columns);
  std::vector<Column> columns = columnar::par_map_columns(
      width, kept.size(),
      [&](std::uint64_t j) {
        const Column* column = frame_column_at(frame, j);
        QV_CHECK(column != nullptr, "column position in bounds");
        return columnar::column_take(*column, kept);
      },
      columnar::column_fan_out::kTakePositions);
  Index index = index::index_take(frame.index, kept);
  if (index.row_multiindex()) index = index::index_clone_without_row_multiindex(index);
  return assemble_taken_rows(frame, std::move(index), std::nullopt, std::move(columns));
}

}  // namespace filter_rows_local
}  // namespace

std::optional<RowRunHint> column_true_run_hint(const Column& column) {
  const std::optional<columnar::MaskProgression> p = columnar::column_bool_true_progression(column);
  if (!p || !p->found || p->count == 0) return std::nullopt;
  return RowRunHint{p->first, static_cast<std::int64_t>(p->step), p->count};
}

std::vector<std::uint64_t> mask_positions_by_label(const Index& labels, const Series& mask) {
  if (index::index_has_duplicates(mask.index)) {
    throw FrameError::compatibility_rejected("cannot reindex on an axis with duplicate labels");
  }
  const index::LabelPositions where = index::index_label_positions(mask.index);
  const std::vector<std::uint8_t> states = filter_rows_local::mask_states(mask.values);
  const std::span<const IndexLabel> frame_labels = index::index_values_slice(labels);
  std::vector<std::uint64_t> kept;
  for (std::uint64_t i = 0; i < frame_labels.size(); ++i) {
    const auto found = where.find(frame_labels[i]);
    if (found == where.end()) continue;
    const std::uint64_t m = found->second;
    QV_CHECK(m < states.size(), "mask row in bounds");
    // A non-boolean value would otherwise pass for false and hide a wrong mask.
    if (states[m] == filter_rows_local::kNotBool) filter_rows_local::not_boolean(mask.values, m);
    if (states[m] == filter_rows_local::kKeep) kept.push_back(i);
  }
  return kept;
}

DataFrame filter_rows(const DataFrame& frame, const Series& mask) {
  if (index::index_equals(frame.index, mask.index)) {
    if (auto bytes = columnar::column_bool_slice(mask.values)) {
      return frame_rows_by_mask(frame, *bytes, column_true_run_hint(mask.values));
    }
    const std::vector<std::uint8_t> states = filter_rows_local::mask_states(mask.values);
    std::vector<std::uint64_t> kept;
    for (std::uint64_t i = 0; i < states.size(); ++i) {
      if (states[i] == filter_rows_local::kNotBool) filter_rows_local::not_boolean(mask.values, i);
      if (states[i] == filter_rows_local::kKeep) kept.push_back(i);
    }
    return frame_take_rows(frame, kept);
  }
  if (index::index_has_duplicates(frame.index) || index::index_has_duplicates(mask.index)) {
    const std::vector<std::uint64_t> kept = mask_positions_by_label(frame.index, mask);
    return filter_rows_local::take_aligned_rows(frame, kept);
  }
  const index::IndexAlignment aligned = index::index_align(frame.index, mask.index, index::JoinHow::Left);
  index::validate_alignment(aligned);
  const std::vector<std::uint8_t> states = filter_rows_local::mask_states(mask.values);
  const std::uint64_t rows = frame_row_count(frame);
  std::vector<std::uint64_t> kept;
  for (std::size_t i = 0; i < aligned.left.size(); ++i) {
    const std::int64_t m = aligned.right[i];
    if (m < 0) continue;  // a label the mask lacks reads as missing
    const auto mu = static_cast<std::uint64_t>(m);
    QV_CHECK(mu < states.size(), "mask row in bounds");
    if (states[mu] == filter_rows_local::kNotBool) filter_rows_local::not_boolean(mask.values, mu);
    if (states[mu] != filter_rows_local::kKeep) continue;
    const std::int64_t f = aligned.left[i];
    QV_CHECK(f >= 0 && static_cast<std::uint64_t>(f) < rows, "row position in bounds");
    kept.push_back(static_cast<std::uint64_t>(f));
  }
  return filter_rows_local::take_aligned_rows(frame, kept);
}

DataFrame filter_rows_forward(const DataFrame& frame, const Series& mask) { return filter_rows(frame, mask); }

}  // namespace qv::frame
