#include "frame/select/take_rows.h"

#include <fmt/format.h>

#include <limits>
#include <utility>

#include "columnar/parallel/column_fan_out.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "frame/model/column_labels.h"
#include "frame/model/column_meta.h"
#include "frame/model/frame_error.h"
#include "frame/select/column_store_access.h"
#include "index/index_build.h"
#include "index/index_meta.h"
#include "index/multi_edit.h"
#include "index/multi_flatten.h"
#include "index/multi_index.h"
#include "types/error.h"

namespace qv::frame {

namespace {
namespace take_rows_local {

using columnar::ColumnFanOut;
using columnar::OnWorkerFailure;
namespace text = columnar::fan_out_text;

// Whole columns are the unit of work; gathers never fail, so a failed worker is a panic.
constexpr ColumnFanOut kRowTake{text::kTakeRows, text::kEveryColumnGathered, OnWorkerFailure::Panic, 16384};

FrameError rejected(std::string message, ErrorCategory category = ErrorCategory::ValueError) {
  return FrameError::compatibility_rejected(std::move(message), category);
}

enum class Direction { Increasing, Decreasing, Other };

Direction position_direction(std::span<const std::uint64_t> positions) {
  if (positions.size() < 2) return Direction::Increasing;
  const bool up = positions[1] > positions[0];
  for (std::size_t i = 1; i < positions.size(); ++i) {
    if (up ? positions[i] <= positions[i - 1] : positions[i] >= positions[i - 1]) return Direction::Other;
  }
  return up ? Direction::Increasing : Direction::Decreasing;
}

void carry_flag(const qv::OnceCell<bool>& from, const qv::OnceCell<bool>& to) {
  if (const bool* v = from.get(); v != nullptr && *v) to.get_or_init([] { return true; });
}

index::Index keep_facts(index::Index taken, const index::Index& source, Direction direction) {
  if (direction == Direction::Other) return taken;
  const auto& src = source.monotonic();
  const auto& dst = taken.monotonic();
  if (direction == Direction::Increasing) {
    carry_flag(src.increasing, dst.increasing);
    carry_flag(src.decreasing, dst.decreasing);
    if (const index::SortedKind* k = source.sorted_kind_cell().get(); k != nullptr && *k != index::SortedKind::None) {
      const index::SortedKind kind = *k;
      taken.sorted_kind_cell().get_or_init([kind] { return kind; });
    }
  } else {
    carry_flag(src.increasing, dst.decreasing);
    carry_flag(src.decreasing, dst.increasing);
  }
  // Distinct positions of distinct labels stay distinct.
  if (const bool* dup = source.has_duplicates_cell().get(); dup != nullptr && !*dup) {
    taken.has_duplicates_cell().get_or_init([] { return false; });
  }
  return taken;
}

// Int64 labels that stay "int64" when none are taken.
index::Index int64_index(std::vector<std::int64_t> labels) {
  index::Index out = index::index_from_int64_vec(std::move(labels));
  out.set_dtype_hint(index::DtypeHint::Int64);
  return out;
}

// Labels at the positions: by arithmetic for a range, from the typed Int64 array when it
// exists or pays off, else copied one by one.
index::Index take_row_index(const index::Index& source, std::span<const std::uint64_t> positions) {
  const std::uint64_t n = positions.size();
  const std::uint64_t rows = index::index_len(source);
  index::Index out = [&] {
    if (auto span = source.range_span()) {
      std::vector<std::int64_t> labels(n);
      const auto start = static_cast<std::uint64_t>(span->start);
      const auto step = static_cast<std::uint64_t>(span->step);
      for (std::uint64_t i = 0; i < n; ++i) labels[i] = static_cast<std::int64_t>(start + step * positions[i]);
      return int64_index(std::move(labels));
    }
    index::SharedI64 typed;
    if (auto built = index::index_int64_values_if_built(source)) {
      typed = *built;
    } else if (n >= rows / 4 + (rows % 4 != 0) && may_hold_only_int64(source)) {  // 4n >= rows, no overflow
      typed = index::index_int64_values(source);
    }
    if (typed) {
      return int64_index(columnar::gather_i64_values(columnar::span_of(typed), positions));
    }
    index::LabelVec labels;
    labels.reserve(n);
    for (std::uint64_t p : positions) {
      QV_CHECK(p < rows, "row position in bounds");
      labels.push_back(source.labels().label_at(p));
    }
    index::Index general = index::index_inherit_dtype_hint(source, index::index_new(std::move(labels)));
    if (source.tz()) general = index::index_with_tz(std::move(general), *source.tz());
    return general;
  }();
  return index_keep_sortedness(std::move(out), source, positions);
}

std::vector<std::uint64_t> matching_positions(std::span<const IndexLabel> labels, const IndexLabel& key) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t i = 0; i < labels.size(); ++i) {
    if (types::label_eq(labels[i], key)) out.push_back(i);
  }
  return out;
}

FrameError key_not_found(const IndexLabel& key) {
  return rejected(fmt::format("xs: key {} not found in index", types::index_label_debug_fmt(key)),
                  ErrorCategory::KeyError);
}

}  // namespace take_rows_local
}  // namespace

using namespace take_rows_local;

bool may_hold_only_int64(const index::Index& source) {
  // Asking a text buffer or a datetime run for Int64 values would build every label.
  const index::IndexLabels& labels = source.labels();
  return labels.source_as<index::Utf8BufferSource>() == nullptr &&
         labels.source_as<index::DatetimeRangeSource>() == nullptr;
}

index::Index index_keep_sortedness(index::Index taken, const index::Index& source,
                                   std::span<const std::uint64_t> positions) {
  return keep_facts(std::move(taken), source, position_direction(positions));
}

index::Index index_keep_sortedness_run(index::Index taken, const index::Index& source, std::int64_t step,
                                       std::uint64_t count) {
  const Direction d = count < 2 || step > 0 ? Direction::Increasing : Direction::Decreasing;
  return keep_facts(std::move(taken), source, step == 0 && count > 1 ? Direction::Other : d);
}

DataFrame assemble_taken_rows(const DataFrame& source, index::Index index, OptMultiIndex row_multiindex,
                              std::vector<Column> columns) {
  NameList names = frame_column_names_owned(source);
  QV_CHECK(names.size() == columns.size(), "column name in bounds");
  std::vector<std::pair<std::string, Column>> pairs;
  pairs.reserve(columns.size());
  for (std::size_t j = 0; j < columns.size(); ++j) pairs.emplace_back(names[j], std::move(columns[j]));
  index.set_name(source.index.name());
  DataFrame out = frame_from_store(std::move(index), std::move(row_multiindex),
                                   column_store_from_pairs(std::move(pairs)), std::move(names),
                                   copy_multiindex(source.column_multiindex));
  return finish_derived_frame(std::move(out), source);
}

MultiIndex multiindex_meta_take(const MultiIndex& mi, std::span<const std::uint64_t> positions) {
  const std::uint64_t height = index::multiindex_height(mi);
  std::vector<index::LabelVec> arrays;
  arrays.reserve(mi.levels.size());
  for (const index::LabelVec& level : mi.levels) {
    index::LabelVec taken;
    taken.reserve(positions.size());
    for (std::uint64_t p : positions) {
      if (p >= level.size()) {
        throw rejected(fmt::format("row position {} out of bounds for MultiIndex height {}", p, height));
      }
      taken.push_back(level[p]);
    }
    arrays.push_back(std::move(taken));
  }
  if (arrays.empty()) return index::multiindex_clone(mi);
  MultiIndex out = index::multiindex_with_names(index::multiindex_from_arrays(std::move(arrays)), mi.names);
  out.aux_flag = mi.aux_flag;
  return out;
}

DataFrame frame_take_rows(const DataFrame& frame, std::span<const std::uint64_t> positions) {
  return frame_take_rows_gated(frame, positions, kRowTake);
}

DataFrame frame_take_rows_gated(const DataFrame& frame, std::span<const std::uint64_t> positions,
                                const columnar::ColumnFanOut& gate) {
  const std::uint64_t width = column_labels_len(frame.columns);
  std::vector<Column> columns = columnar::par_map_columns(
      width, positions.size(),
      [&](std::uint64_t j) {
        const Column* column = frame_column_at(frame, j);
        QV_CHECK(column != nullptr, "column position in bounds");
        return columnar::column_take(*column, positions);
      },
      gate);
  index::Index taken = take_row_index(frame.index, positions);
  OptMultiIndex row_mi;
  if (frame.row_multiindex) row_mi = multiindex_meta_take(*frame.row_multiindex, positions);
  return assemble_taken_rows(frame, std::move(taken), std::move(row_mi), std::move(columns));
}

DataFrame frame_take_rows_with_hint(const DataFrame& frame, std::span<const std::uint64_t> positions,
                                    std::optional<RowRunHint> /*hint*/) {
  return frame_take_rows(frame, positions);
}

std::vector<std::uint64_t> normalize_take_positions(std::span<const std::int64_t> positions, std::uint64_t length,
                                                    std::int64_t axis) {
  if (static_cast<std::int64_t>(length) < 0) {
    throw rejected(fmt::format("take: axis {} is too large to index safely", axis));
  }
  std::vector<std::uint64_t> out;
  out.reserve(positions.size());
  for (std::int64_t p : positions) {
    // Unsigned compare: a position still negative after adding the length wraps past it.
    const std::uint64_t q = p < 0 ? static_cast<std::uint64_t>(p) + length : static_cast<std::uint64_t>(p);
    if (q >= length) {
      throw rejected(fmt::format("take: index {} out of bounds for axis {} with size {}", p, axis, length));
    }
    out.push_back(q);
  }
  return out;
}

DataFrame frame_take_rows_bounded(const DataFrame& frame, std::span<const std::uint64_t> positions) {
  const std::uint64_t rows = frame_row_count(frame);
  for (std::uint64_t p : positions) {
    if (p >= rows) throw rejected(fmt::format("row position {} out of bounds for length {}", p, rows));
  }
  return frame_take_rows(frame, positions);
}

DataFrame frame_xs_multiindex_level(const DataFrame& frame, const IndexLabel& key, std::uint64_t level) {
  QV_CHECK(frame.row_multiindex.has_value(), "frame has a row MultiIndex");
  const MultiIndex& mi = *frame.row_multiindex;
  if (level >= mi.levels.size()) {
    throw rejected(fmt::format("xs: level {} out of range for {} levels", level, mi.levels.size()));
  }
  const std::vector<std::uint64_t> positions = matching_positions(mi.levels[level], key);
  if (positions.empty()) throw key_not_found(key);
  DataFrame taken = frame_take_rows_bounded(frame, positions);
  if (mi.levels.size() < 2) return taken;
  index::LevelsAfterDrop rest = index::multiindex_droplevel(*taken.row_multiindex, level);
  if (rest.is_flat()) {
    taken.index = rest.flat();
    taken.row_multiindex.reset();
  } else {
    index::Index flat = index::multiindex_to_flat_index(rest.multi(), "|");
    taken.index = std::move(flat);
    taken.row_multiindex = rest.multi();
  }
  return taken;
}

DataFrame frame_xs_rows(const DataFrame& frame, const IndexLabel& key) {
  if (frame.row_multiindex) return frame_xs_multiindex_level(frame, key, 0);
  const std::vector<std::uint64_t> positions = matching_positions(index::index_values_slice(frame.index), key);
  if (positions.empty()) throw key_not_found(key);
  return frame_take_rows_bounded(frame, positions);
}

std::vector<std::uint8_t> column_take_bool_states(const Column* condition,
                                                  std::optional<std::span<const columnar::OptPosition>> positions,
                                                  std::uint64_t length) {
  if (condition == nullptr) return std::vector<std::uint8_t>(length, 2);
  const std::uint64_t len = columnar::column_len(*condition);
  const std::uint64_t rows = positions ? positions->size() : len;
  std::vector<std::uint8_t> out(rows, 2);
  // Read in place: the source row of output i, or none for an absent or stray position.
  const auto source_row = [&](std::uint64_t i) -> std::optional<std::uint64_t> {
    if (!positions) return i;
    const columnar::OptPosition& p = (*positions)[i];
    if (!p || *p >= len) return std::nullopt;
    return *p;
  };
  if (auto bools = columnar::column_bool_slice(*condition)) {
    for (std::uint64_t i = 0; i < rows; ++i) {
      if (const auto r = source_row(i)) out[i] = (*bools)[*r] ? 1 : 0;
    }
    return out;
  }
  const auto values = columnar::column_values(*condition);
  for (std::uint64_t i = 0; i < rows; ++i) {
    const auto r = source_row(i);
    if (r && values[*r].is(types::ScalarTag::Bool)) out[i] = values[*r].as_bool() ? 1 : 0;
  }
  return out;
}

}  // namespace qv::frame
