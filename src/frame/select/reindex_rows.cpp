#include "frame/select/reindex_rows.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

#include "columnar/cast/cast.h"
#include "columnar/parallel/column_fan_out.h"
#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/storage/validity.h"
#include "frame/model/column_labels.h"
#include "frame/model/frame_error.h"
#include "frame/model/series.h"
#include "index/get_indexer.h"
#include "index/index_meta.h"
#include "index/position_cache.h"

namespace qv::frame::reindex {

using types::DType;
using types::DTypeKind;
using types::NullKind;
using types::Scalar;

namespace {
namespace reindex_rows_local {

using types::DType;
using types::DTypeKind;
using types::IndexLabelKind;
using types::NullKind;
using types::Scalar;
using types::ScalarTag;

constexpr std::uint64_t kCompactMaxLabels = 4294967294ULL;
constexpr std::uint64_t kDirectMaxSpan = 16777215ULL;

RowIndexer from_position_vec(const index::PositionVec& positions) {
  RowIndexer out(positions.size());
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (positions[i] >= 0) out[i] = static_cast<std::uint64_t>(positions[i]);
  }
  return out;
}

// Target Int64 labels into a unit range start s of length n; anything else is absent.
RowIndexer unit_range_indexer(std::int64_t start, std::uint64_t len, std::span<const IndexLabel> target) {
  RowIndexer out(target.size());
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (!target[i].is(IndexLabelKind::Int64)) continue;
    std::int64_t d = 0;
    if (__builtin_sub_overflow(target[i].as_int64(), start, &d)) continue;
    if (d >= 0 && static_cast<std::uint64_t>(d) < len) out[i] = static_cast<std::uint64_t>(d);
  }
  return out;
}

bool has_absent(const RowIndexer& indexer) {
  for (const auto& e : indexer) {
    if (!e) return true;
  }
  return false;
}

inline std::uint64_t pos_of(std::uint32_t e) { return e; }
inline std::uint64_t pos_of(const columnar::OptPosition& e) { return *e; }

bool all_valid(const Column& column) { return columnar::validity_all_valid(column.validity()); }

// Values at the entries, a validity bit per row written a 64-row word at a time.
template <class Pos, class IsAbsent, class ReadValue, class SourceValid>
Column gather_f64(std::span<const Pos> entries, IsAbsent absent, ReadValue read, SourceValid source_valid) {
  const std::size_t n = entries.size();
  std::vector<double> values(n, 0.0);
  columnar::WordVec words((n + 63) / 64, 0);
  for (std::size_t block = 0; block < n; block += 64) {
    const std::size_t end = std::min(n, block + 64);
    std::uint64_t word = 0;
    for (std::size_t i = block; i < end; ++i) {
      if (absent(entries[i])) continue;
      const std::uint64_t p = pos_of(entries[i]);
      values[i] = read(p);
      if (source_valid(p)) word |= std::uint64_t{1} << (i - block);
    }
    words[block / 64] = word;
  }
  return columnar::column_from_f64_vec_with_validity(std::move(values),
                                                     columnar::validity_from_words(std::move(words), n));
}

// Typed paths for Float64 and all-valid Int64 columns; none for other columns.
template <class Pos, class IsAbsent>
std::optional<Column> typed_reindex(const Column& column, std::span<const Pos> entries, IsAbsent absent,
                                    bool widen) {
  const DType dtype = columnar::column_dtype(column);
  if (dtype.is(DTypeKind::Float64)) {
    if (auto view = columnar::column_f64_with_validity(column)) {
      const auto values = view->values;
      const columnar::ValidityMask* mask = view->validity;
      const bool dense = mask == nullptr || columnar::validity_all_valid(*mask);
      if (values.size() != columnar::column_len(column)) return std::nullopt;
      auto read = [&](std::uint64_t p) { return values[p]; };
      Column out = dense ? gather_f64(entries, absent, read, [](std::uint64_t) { return true; })
                         : gather_f64(entries, absent, read,
                                      [&](std::uint64_t p) { return columnar::validity_is_valid(*mask, p); });
      return columnar::column_finish_like(std::move(out), column);
    }
    return std::nullopt;
  }
  if (dtype.is(DTypeKind::Int64) && all_valid(column)) {
    auto values = columnar::column_i64_slice(column);
    if (!values || values->size() != columnar::column_len(column)) return std::nullopt;
    const auto v = *values;
    if (widen) {
      return gather_f64(
          entries, absent, [&](std::uint64_t p) { return static_cast<double>(v[p]); },
          [](std::uint64_t) { return true; });
    }
    std::vector<std::int64_t> out(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) out[i] = v[pos_of(entries[i])];
    return columnar::column_finish_like(columnar::column_from_i64_vec(std::move(out)), column);
  }
  return std::nullopt;
}

bool is_int64_backed(const Index& index) {
  const auto& labels = index.labels();
  if (labels.is_int64_source()) return true;
  const auto built = labels.int64_values_if_built();
  return built && *built;
}

// A Utf8 column keeps non-text values as objects rather than re-inferring them.
bool holds_non_text(std::span<const Scalar> values) {
  for (const Scalar& v : values) {
    switch (v.tag()) {
      case ScalarTag::Null:
      case ScalarTag::Utf8:
        break;
      case ScalarTag::Float64:
      case ScalarTag::Timedelta64:
      case ScalarTag::Datetime64:
      case ScalarTag::Period:
        if (!v.is_missing()) return true;
        break;
      default:
        return true;
    }
  }
  return false;
}

void require_unique_result(const DataFrame& frame, const Index& rows) {
  if (!frame.allows_duplicate_labels && index::index_has_duplicates(rows)) {
    throw FrameError::compatibility_rejected("reindex: duplicate labels are present");
  }
}

}  // namespace reindex_rows_local
}  // namespace

namespace L = reindex_rows_local;

std::optional<std::vector<std::uint32_t>> compact_indexer(const RowIndexer& indexer, std::uint64_t source_len) {
  if (source_len > L::kCompactMaxLabels) return std::nullopt;
  std::vector<std::uint32_t> out(indexer.size(), kCompactAbsent);
  for (std::size_t i = 0; i < indexer.size(); ++i) {
    if (indexer[i]) out[i] = static_cast<std::uint32_t>(*indexer[i]);
  }
  return out;
}

void require_unique_source(const DataFrame& frame) {
  if (index::index_has_duplicates(frame.index)) {
    throw FrameError::compatibility_rejected("reindex cannot handle duplicate index labels");
  }
}

RowIndexer exact_row_indexer(const Index& source, const Index& target) {
  if (const auto* unit = source.labels().source_as<index::UnitRangeSource>()) {
    return L::unit_range_indexer(unit->start, unit->len, index::index_values_slice(target));
  }
  return L::from_position_vec(index::index_get_indexer(source, target));
}

DataFrame assemble_reindexed(const DataFrame& frame, Index rows, std::vector<Column> columns) {
  NameList names = frame_column_names_owned(frame);
  QV_CHECK(names.size() == columns.size(), "every column gathered");
  return DataFrame{index::index_clone_without_row_multiindex(rows),
                   std::nullopt,
                   column_store_from_parts(column_store_from_iter(names, std::move(columns))),
                   column_labels_clone(frame.columns),
                   copy_multiindex(frame.column_multiindex),
                   frame.allows_duplicate_labels};
}

Column column_reindex(const Column& column, const RowIndexer& indexer) {
  const DType dtype = columnar::column_dtype(column);
  if (dtype.is(DTypeKind::Int64) && L::all_valid(column) && L::has_absent(indexer)) {
    const Column widened = columnar::column_astype(column, DType(DTypeKind::Float64));
    return columnar::column_gather_optional_positions(widened, indexer, NullKind::NaN);
  }
  const bool timelike = dtype.is(DTypeKind::Datetime64) || dtype.is(DTypeKind::Timedelta64);
  // The gather keeps the dtype's family; the zone, text flag and storage width come back here.
  return columnar::column_finish_like(
      columnar::column_gather_optional_positions(column, indexer, timelike ? NullKind::NaT : NullKind::NaN), column);
}

std::optional<RowIndexer> int_range_indexer(const Index& source, const Index& target) {
  if (!L::is_int64_backed(source) || !L::is_int64_backed(target)) return std::nullopt;
  const index::SharedI64 values = index::index_int64_values(target);
  if (!values) return std::nullopt;
  const std::span<const std::int64_t> v(values->data(), values->size());
  std::optional<std::pair<std::int64_t, std::int64_t>> span;
  if (const auto* unit = source.labels().source_as<index::UnitRangeSource>()) {
    span.emplace(unit->start, 1);
  } else if (const auto r = source.range_span()) {
    span.emplace(r->start, r->step);
  }
  if (!span) {
    auto found = index::index_lookup_int64_values(source, v);
    if (!found) return std::nullopt;
    return L::from_position_vec(*found);
  }
  const auto [start, step] = *span;
  const std::uint64_t len = index::index_len(source);
  RowIndexer out(v.size());
  if (step == 0) return out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    std::int64_t d = 0;
    if (__builtin_sub_overflow(v[i], start, &d)) continue;
    if (step == -1 && d == std::numeric_limits<std::int64_t>::min()) continue;
    if (d % step != 0) continue;
    const std::int64_t q = d / step;
    if (q >= 0 && static_cast<std::uint64_t>(q) < len) out[i] = static_cast<std::uint64_t>(q);
  }
  return out;
}

std::optional<RowIndexer> int64_direct_indexer(std::span<const IndexLabel> source, std::span<const IndexLabel> target) {
  if (source.empty()) return RowIndexer(target.size());
  if (source.size() >= (std::uint64_t{1} << 32)) return std::nullopt;
  std::int64_t lo = 0;
  std::int64_t hi = 0;
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (!source[i].is(types::IndexLabelKind::Int64)) return std::nullopt;
    const std::int64_t v = source[i].as_int64();
    if (i == 0 || v < lo) lo = i == 0 ? v : std::min(lo, v);
    if (i == 0 || v > hi) hi = i == 0 ? v : std::max(hi, v);
  }
  // The span in unsigned arithmetic: hi - lo cannot overflow there.
  const std::uint64_t span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
  if (span > L::kDirectMaxSpan) return std::nullopt;
  if (span >= 16 * static_cast<std::uint64_t>(source.size())) return std::nullopt;
  std::vector<std::uint32_t> table(span + 1, kCompactAbsent);
  for (std::size_t i = 0; i < source.size(); ++i) {
    std::uint32_t& slot = table[static_cast<std::uint64_t>(source[i].as_int64()) - static_cast<std::uint64_t>(lo)];
    if (slot == kCompactAbsent) slot = static_cast<std::uint32_t>(i);
  }
  RowIndexer out(target.size());
  for (std::size_t i = 0; i < target.size(); ++i) {
    const auto v = types::label_as_exact_i64(target[i]);
    if (!v || *v < lo || *v > hi) continue;
    const std::uint32_t slot = table[static_cast<std::uint64_t>(*v) - static_cast<std::uint64_t>(lo)];
    if (slot != kCompactAbsent) out[i] = slot;
  }
  return out;
}

Column column_from_scalars_like(const types::DType& dtype, std::vector<types::Scalar> values) {
  if (dtype.is(DTypeKind::Float64)) {
    Column built = columnar::column_from_scalars(std::move(values));
    const DType got = columnar::column_dtype(built);
    if (got.is(DTypeKind::Null) || got.is(DTypeKind::Int64)) {
      return columnar::column_astype(built, DType(DTypeKind::Float64));
    }
    return built;
  }
  if (dtype.is(DTypeKind::Utf8) && L::holds_non_text(values)) {
    return columnar::column_object_from_scalars(std::move(values));
  }
  return columnar::column_from_scalars(std::move(values));
}

DataFrame frame_reindex_rows(const DataFrame& frame, const Index& target) {
  require_unique_source(frame);
  Index rows = index_with_name(target, frame.index.name());
  const std::uint64_t source_len = index::index_len(frame.index);
  RowIndexer indexer;
  if (auto ranged = int_range_indexer(frame.index, rows)) {
    indexer = std::move(*ranged);
  } else if (const auto* unit = frame.index.labels().source_as<index::UnitRangeSource>()) {
    indexer = L::unit_range_indexer(unit->start, unit->len, index::index_values_slice(rows));
  } else {
    indexer = L::from_position_vec(index::index_get_indexer(frame.index, rows));
  }
  const auto compact = compact_indexer(indexer, source_len);

  const std::uint64_t width = column_labels_len(frame.columns);
  bool needs_widen_flag = false;
  for (std::uint64_t j = 0; j < width && !needs_widen_flag; ++j) {
    const Column* column = frame_column_at(frame, j);
    needs_widen_flag = column != nullptr && columnar::column_dtype(*column).is(DTypeKind::Int64) &&
                       L::all_valid(*column) && columnar::column_i64_slice(*column).has_value();
  }
  const bool widen = needs_widen_flag && L::has_absent(indexer);

  auto reindex_one = [&](std::uint64_t j) -> Column {
    const Column* column = frame_column_at(frame, j);
    QV_CHECK(column != nullptr, "column position in bounds");
    std::optional<Column> typed;
    if (compact) {
      typed = L::typed_reindex(*column, std::span<const std::uint32_t>(*compact),
                               [](std::uint32_t e) { return e == kCompactAbsent; }, widen);
    } else {
      typed = L::typed_reindex(*column, std::span<const columnar::OptPosition>(indexer),
                               [](const columnar::OptPosition& e) { return !e; }, widen);
    }
    if (typed) return std::move(*typed);
    return column_reindex(*column, indexer);
  };
  std::vector<Column> columns = columnar::par_map_columns(
      width, indexer.size(),
      [&](std::uint64_t j) { return columnar::catch_engine_error([&] { return reindex_one(j); }); },
      columnar::column_fan_out::kReindex);
  L::require_unique_result(frame, rows);
  return assemble_reindexed(frame, std::move(rows), std::move(columns));
}

DataFrame frame_reindex_labels(const DataFrame& frame, std::vector<IndexLabel> labels) {
  return frame_reindex_rows(frame, index::index_new(std::move(labels)));
}

DataFrame frame_reindex_rows_fill(const DataFrame& frame, std::vector<IndexLabel> labels, const types::Scalar& fill) {
  require_unique_source(frame);
  const std::span<const IndexLabel> source = index::index_values_slice(frame.index);
  std::unordered_map<const IndexLabel*, std::uint64_t, index::IndexLabelRefHash, index::IndexLabelRefEq> positions;
  positions.reserve(source.size());
  for (std::size_t i = 0; i < source.size(); ++i) positions.emplace(&source[i], i);
  RowIndexer indexer(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const auto it = positions.find(&labels[i]);
    if (it != positions.end()) indexer[i] = it->second;
  }
  const std::uint64_t width = column_labels_len(frame.columns);
  std::vector<Column> columns;
  columns.reserve(width);
  for (std::uint64_t j = 0; j < width; ++j) {
    const Column* column = frame_column_at(frame, j);
    QV_CHECK(column != nullptr, "column position in bounds");
    const std::span<const Scalar> values = columnar::column_values(*column);
    std::vector<Scalar> out;
    out.reserve(indexer.size());
    for (const auto& e : indexer) out.push_back(e ? values[*e] : fill);
    columns.push_back(column_from_scalars_like(columnar::column_dtype(*column), std::move(out)));
  }
  Index rows = index_with_name(index::index_new(std::move(labels)), frame.index.name());
  L::require_unique_result(frame, rows);
  return assemble_reindexed(frame, std::move(rows), std::move(columns));
}

}  // namespace qv::frame::reindex
