#include "columnar/gather/merge_output.h"

#include <memory>
#include <string_view>
#include <utility>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_caches.h"
#include "columnar/storage/column_views.h"
#include "columnar/gather/repeat.h"
#include "columnar/storage/storage_checks.h"
#include "columnar/storage/utf8_dictionary.h"
#include "types/error.h"

namespace qv::columnar {

using types::DType;
using types::DTypeKind;

namespace {

Column all_valid_column(DTypeKind kind, StoragePtr storage, std::uint64_t rows) {
  return Column(DType(kind), std::move(storage), validity_new_all_valid(rows));
}

bool eligible_text(const Column& column) {
  return column.dtype().is(DTypeKind::Utf8) && validity_all_valid(column.validity());
}

const Utf8BufferFacts& facts_of(const Utf8Buffer& buffer) {
  QV_CHECK(buffer.facts != nullptr, "text buffer carries its facts");
  return *buffer.facts;
}

// The hex rows are ascending and share one width by construction.
std::uint64_t hex_width(const Utf8HexSequence& h) { return span_of(h.prefix).size() + h.digits; }

}  // namespace

// ---- pattern builders ----

Column column_from_repeat_runs(std::vector<RepeatRun> runs) {
  std::uint64_t rows = 0;
  for (const RepeatRun& r : runs) {
    if (__builtin_add_overflow(rows, r.length, &rows)) QV_PANIC("repeat counts overflow the row count");
  }
  return all_valid_column(DTypeKind::Int64, make_storage(RepeatRuns{.rows = rows, .runs = std::move(runs)}), rows);
}

Column column_from_repeat_values(std::vector<std::int64_t> values, SharedBuf<std::uint64_t> counts) {
  const std::uint64_t rows = repeat_values_rows(span_of(counts), values.size());
  return all_valid_column(
      DTypeKind::Int64,
      make_storage(RepeatValues{.rows = rows, .counts = std::move(counts), .values = std::move(values)}), rows);
}

Column column_from_repeat_values_f64(std::vector<double> values, SharedBuf<std::uint64_t> counts) {
  const std::uint64_t rows = repeat_values_rows(span_of(counts), values.size());
  return all_valid_column(
      DTypeKind::Float64,
      make_storage(RepeatValuesF64{.rows = rows, .counts = std::move(counts), .values = std::move(values)}), rows);
}

Column column_from_repeated_slices_i64(std::vector<std::int64_t> source, SharedBuf<PositionRun> slices,
                                       std::uint64_t rows) {
  return all_valid_column(
      DTypeKind::Int64,
      make_storage(RepeatedSlicesI64{.rows = rows, .slices = std::move(slices), .source = std::move(source)}), rows);
}

Column column_from_repeated_slices_f64(std::vector<double> source, SharedBuf<PositionRun> slices,
                                       std::uint64_t rows) {
  return all_valid_column(
      DTypeKind::Float64,
      make_storage(RepeatedSlicesF64{.rows = rows, .slices = std::move(slices), .source = std::move(source)}), rows);
}

Column column_from_nullable_slice_runs(std::vector<std::int64_t> values, SharedBuf<PositionRun> runs,
                                       std::uint64_t rows) {
  auto nulls = std::make_shared<NullRunList>();
  std::uint64_t at = 0;
  for (const PositionRun& r : span_of(runs)) {
    if (r.start == kMissingRunStart && r.length > 0) {
      std::uint64_t end = 0;
      if (__builtin_add_overflow(at, r.length, &end) || end > rows) QV_PANIC("missing run lies within the row count");
      nulls->push_back({at, r.length});
    }
    if (__builtin_add_overflow(at, r.length, &at)) QV_PANIC("slice runs overflow the row count");
  }
  ValidityMask validity = validity_with_runs(std::move(nulls), rows);
  return Column(DType(DTypeKind::Int64),
                make_storage(I64NullableSliceRuns{.rows = rows, .runs = std::move(runs), .values = std::move(values)}),
                std::move(validity));
}

Column column_from_dense_cycle_left_repeat(SharedBuf<std::int64_t> left_values, DenseCycleKey left,
                                           DenseCycleKey right, std::uint64_t rows) {
  return all_valid_column(
      DTypeKind::Int64,
      make_storage(DenseCycleLeftRepeat{{.left = left, .right = right, .rows = rows, .values = std::move(left_values)}}), rows);
}

Column column_from_dense_cycle_left_repeat_view(SharedBuf<std::int64_t> left_values, DenseCycleKey left,
                                                DenseCycleKey right, std::uint64_t rows) {
  return all_valid_column(
      DTypeKind::Int64,
      make_storage(DenseCycleLeftRepeatView{{.left = left, .right = right, .rows = rows, .values = std::move(left_values)}}), rows);
}

// ---- text builders ----

std::optional<Column> column_utf8_take_or_null(const Column& source, SharedBuf<std::uint64_t> positions,
                                               ValidityMask validity) {
  if (!eligible_text(source)) return std::nullopt;
  const auto* held = source.storage().get_if<MaterializedScalars>();
  if (held == nullptr) return std::nullopt;
  const std::uint64_t n = span_of(positions).size();
  QV_CHECK(validity.len() == n, "take-or-null validity covers every position");
  return Column(DType(DTypeKind::Utf8),
                make_storage(ScalarsTakeOrNull{
                    .null_kind = NullKind::NaN, .source = held->values, .positions = std::move(positions)}),
                std::move(validity));
}

std::optional<Column> column_utf8_padded_window(const Column& source, std::uint64_t leading,
                                                std::uint64_t window_len, std::uint64_t offset,
                                                std::uint64_t trailing) {
  if (!eligible_text(source)) return std::nullopt;
  const auto* held = source.storage().get_if<MaterializedScalars>();
  if (held == nullptr) return std::nullopt;
  std::uint64_t window_end = 0, body_end = 0, rows = 0;
  if (__builtin_add_overflow(offset, window_len, &window_end) || window_end > span_of(held->values).size())
    return std::nullopt;
  if (__builtin_add_overflow(leading, window_len, &body_end) || __builtin_add_overflow(body_end, trailing, &rows))
    return std::nullopt;
  auto nulls = std::make_shared<NullRunList>();
  if (leading > 0) nulls->push_back({0, leading});
  if (trailing > 0) nulls->push_back({body_end, trailing});
  return Column(DType(DTypeKind::Utf8),
                make_storage(ScalarsPadded{.null_kind = NullKind::NaN,
                                           .window_len = window_len,
                                           .source_offset = offset,
                                           .leading = leading,
                                           .trailing = trailing,
                                           .source = held->values}),
                validity_with_runs(std::move(nulls), rows));
}

// ---- facts of a Utf8Buffer ----

bool utf8_buffer_strictly_ascending(const Utf8Buffer& buffer) {
  return facts_of(buffer).strictly_ascending.get_or_init(
      [&] { return strictly_ascending_of(span_of(buffer.bytes), span_of(buffer.offsets)); });
}

std::optional<std::uint64_t> utf8_buffer_common_width(const Utf8Buffer& buffer) {
  const UniformWidth& w =
      facts_of(buffer).uniform_width.get_or_init([&] { return uniform_width_of(span_of(buffer.offsets)); });
  if (!w.uniform) return std::nullopt;
  return w.width;
}

std::optional<CounterPattern> utf8_buffer_counter_pattern(const Utf8Buffer& buffer) {
  return facts_of(buffer).counter_pattern.get_or_init([&]() -> std::optional<CounterPattern> {
    const auto width = utf8_buffer_common_width(buffer);
    if (!width) return std::nullopt;
    return utf8_counter_pattern(span_of(buffer.bytes), span_of(buffer.offsets), *width);
  });
}

// ---- text key views ----

std::optional<Utf8KeyView> column_utf8_ascending_view(const Column& column) {
  if (!eligible_text(column)) return std::nullopt;
  if (const auto* b = column.storage().get_if<Utf8Buffer>()) {
    if (!utf8_buffer_strictly_ascending(*b)) return std::nullopt;
    return Utf8KeyView{span_of(b->bytes), span_of(b->offsets)};
  }
  if (const auto* h = column.storage().get_if<Utf8HexSequence>()) {
    const Utf8Parts& parts = hex_sequence_parts(*h);
    return Utf8KeyView{span_of(parts.bytes), span_of(parts.offsets)};
  }
  return std::nullopt;
}

std::optional<Utf8FixedWidthView> column_utf8_ascending_fixed_width_view(const Column& column) {
  if (!eligible_text(column)) return std::nullopt;
  if (const auto* b = column.storage().get_if<Utf8Buffer>()) {
    if (!utf8_buffer_strictly_ascending(*b)) return std::nullopt;
    const auto width = utf8_buffer_common_width(*b);
    if (!width) return std::nullopt;
    return Utf8FixedWidthView{span_of(b->bytes), span_of(b->offsets), *width};
  }
  if (const auto* h = column.storage().get_if<Utf8HexSequence>()) {
    const Utf8Parts& parts = hex_sequence_parts(*h);
    return Utf8FixedWidthView{span_of(parts.bytes), span_of(parts.offsets), hex_width(*h)};
  }
  return std::nullopt;
}

std::optional<Utf8CounterView> column_utf8_counter_view(const Column& column) {
  if (!eligible_text(column)) return std::nullopt;
  if (const auto* b = column.storage().get_if<Utf8Buffer>()) {
    if (!utf8_buffer_strictly_ascending(*b) || !utf8_buffer_common_width(*b)) return std::nullopt;
    const auto pattern = utf8_buffer_counter_pattern(*b);
    if (!pattern) return std::nullopt;
    return Utf8CounterView{span_of(b->bytes), span_of(b->offsets), *pattern};
  }
  if (const auto* h = column.storage().get_if<Utf8HexSequence>()) {
    if (h->rows == 0) return std::nullopt;
    const Utf8Parts& parts = hex_sequence_parts(*h);
    return Utf8CounterView{span_of(parts.bytes), span_of(parts.offsets),
                           CounterPattern{span_of(h->prefix).size(), h->digits, h->start}};
  }
  return std::nullopt;
}

// ---- numeric gather with missing positions ----

std::optional<Column> column_take_optional_to_f64(const Column& column,
                                                  std::span<const std::optional<std::uint64_t>> positions) {
  const auto i64 = column_i64_slice(column);
  std::optional<std::span<const double>> f64;
  if (!i64) {
    f64 = column_f64_slice(column);
    if (!f64) return std::nullopt;
  }
  const std::uint64_t len = column_storage_len(column.storage());
  const std::uint64_t n = positions.size();
  std::vector<double> values(n, 0.0);
  WordVec words(word_count_for(n), 0);
  for (std::uint64_t k = 0; k < n; ++k) {
    const auto& pos = positions[k];
    if (!pos || *pos >= len) continue;
    values[k] = i64 ? static_cast<double>(checked_at(*i64, *pos)) : checked_at(*f64, *pos);
    words[k >> 6] |= std::uint64_t{1} << (k & 63);
  }
  return column_from_f64_vec_with_validity(std::move(values), validity_from_words(std::move(words), n));
}

}  // namespace qv::columnar
