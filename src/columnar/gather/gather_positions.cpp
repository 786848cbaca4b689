// Gathering rows by positions: the general row selection of the engine.
#include <cmath>
#include <optional>
#include <utility>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/gather/gather.h"
#include "columnar/gather/gather_internal.h"
#include "columnar/storage/strided.h"

namespace qv::columnar {

using types::DType;
using types::DTypeKind;
using namespace gather_detail;

namespace {

// Window rules start at 64 consecutive positions, the strided hand-off at 1024 in
// progression; shorter lists are cheaper to copy.
constexpr std::uint64_t kWindowMin = 64;
constexpr std::uint64_t kStridedMin = 1024;

// positions[0] < positions[1], equal steps throughout, last position below `rows`.
std::optional<std::uint64_t> increasing_progression_step(std::span<const std::uint64_t> positions,
                                                         std::uint64_t rows) {
  if (positions.size() < 2 || positions[1] <= positions[0]) return std::nullopt;
  const std::uint64_t step = positions[1] - positions[0];
  for (std::size_t i = 2; i < positions.size(); ++i)
    if (positions[i] < positions[i - 1] || positions[i] - positions[i - 1] != step) return std::nullopt;
  if (positions.back() >= rows) return std::nullopt;
  return step;
}

// A window may reach past the column's rows inside its buffer: the positions are
// checked against the rows first.
void check_consecutive_in_rows(std::span<const std::uint64_t> positions, std::uint64_t rows) {
  const std::uint64_t last = positions.back();
  if (last >= rows) [[unlikely]]
    panic_index_oob(positions[0] >= rows ? positions[0] : rows, rows);
}

Column gather_categorical(const Column& source, const CategoricalCodes& cc,
                          std::span<const std::uint64_t> positions) {
  auto codes = gather_i32_codes(span_of(cc.codes), positions);
  const std::uint64_t n = codes.size();
  WordVec words(word_count_for(n), 0ULL);
  for (std::uint64_t i = 0; i < n; ++i)
    if (codes[i] >= 0) set_bit(words, i);
  ColumnParts parts{.categories = source.categories_ptr(),
                    .dtype = source.dtype(),
                    .storage = make_storage(CategoricalCodes{.codes = share_vec(std::move(codes)),
                                                             .categories = cc.categories}),
                    .validity = validity_from_words(std::move(words), n)};
  return Column(std::move(parts));
}

Column typed_result(DType dtype, StoragePtr storage, std::uint64_t n) {
  return Column(std::move(dtype), std::move(storage), validity_new_all_valid(n));
}

Column gather_all_valid(const Column& source, std::span<const std::uint64_t> positions, std::uint64_t rows) {
  const std::uint64_t n = positions.size();
  const DType& dtype = source.dtype();
  const DTypeKind kind = dtype.kind();
  std::optional<bool> consecutive;
  auto is_consecutive = [&] {
    if (!consecutive) consecutive = positions_consecutive(positions);
    return *consecutive;
  };

  if (n >= kWindowMin && kind == DTypeKind::Float64) {
    if (auto src = f64_window_source(source); src && is_consecutive()) {
      check_consecutive_in_rows(positions, rows);
      std::uint64_t start = 0, end = 0;
      if (!__builtin_add_overflow(src->second, positions[0], &start) && !__builtin_add_overflow(start, n, &end) &&
          end <= src->first->size())
        return typed_result(dtype, f64_window_storage(src->first, start, n, FiniteHint::Unknown), n);
    }
  }
  if (n >= kStridedMin && (kind == DTypeKind::Bool || kind == DTypeKind::Int64 || kind == DTypeKind::Float64 ||
                           kind == DTypeKind::Timedelta64 || kind == DTypeKind::Datetime64)) {
    if (auto step = increasing_progression_step(positions, rows)) {
      if (auto col = column_take_strided(source, static_cast<std::int64_t>(positions[0]),
                                         static_cast<std::int64_t>(*step), n))
        return std::move(*col);
    }
  }
  if (auto v = column_f64_slice(source)) {
    auto values = gather_f64_values(cut_to(*v, rows), positions);
    return typed_result(dtype, make_storage(F64SharedVec{.data = share_vec(std::move(values))}), n);
  }
  if (auto v = column_i64_slice(source)) {
    auto values = gather_i64_values(cut_to(*v, rows), positions);
    return typed_result(dtype, make_storage(I64SharedVec{.data = share_vec(std::move(values))}), n);
  }
  if (auto v = column_bool_slice(source)) {
    return typed_result(DType(DTypeKind::Bool), storage_bool_from_bytes(gather_at(cut_to(*v, rows), positions)), n);
  }
  if (kind == DTypeKind::Datetime64) {
    if (auto v = column_datetime_i64_slice(source))
      return typed_result(dtype, storage_datetime_from_vec(gather_i64_values(cut_to(*v, rows), positions)), n);
  }
  if (kind == DTypeKind::Timedelta64) {
    if (auto v = column_timedelta_i64_slice(source))
      return typed_result(dtype, storage_timedelta_from_vec(gather_i64_values(cut_to(*v, rows), positions)), n);
  }
  if (kind == DTypeKind::Period) {
    if (auto v = column_period_ordinals(source))
      return column_from_period_ordinals(gather_i64_values(cut_to(v->ordinals, rows), positions), v->freq);
  }

  const auto parts = column_utf8_shared_parts(source);
  if (parts && n >= kWindowMin && is_consecutive()) {
    check_consecutive_in_rows(positions, rows);
    const std::uint64_t buffer_rows = parts->offsets->empty() ? 0 : parts->offsets->size() - 1;
    std::uint64_t start = 0, end = 0;
    if (!__builtin_add_overflow(parts->base, positions[0], &start) && !__builtin_add_overflow(start, n, &end) &&
        end <= buffer_rows) {
      auto storage = make_storage(
          Utf8Window{.offset = start, .length = n, .bytes = parts->bytes, .offsets = parts->offsets});
      return column_with_parts(source, dtype, std::move(storage), validity_new_all_valid(n), true);
    }
  }
  if (auto view = column_utf8_view(source)) {
    const auto offsets = cut_to(view->offsets, rows + 1);
    const std::uint64_t total = utf8_selected_byte_total(positions, offsets);
    std::vector<char> bytes;
    bytes.reserve(total);
    std::vector<std::uint64_t> out_offsets;
    out_offsets.reserve(n + 1);
    out_offsets.push_back(0);
    for (std::uint64_t p : positions) append_utf8_row(view->bytes, offsets, p, bytes, out_offsets);
    auto col = utf8_buffer_column(std::move(bytes), std::move(out_offsets));
    return column_with_parts(source, dtype, col.storage_ptr(), col.validity(), true);
  }
  if (kind == DTypeKind::Utf8) {
    if (auto texts = column_gather_text_refs(source, positions)) {
      std::vector<char> bytes;
      std::vector<std::uint64_t> offsets;
      pack_texts(*texts, bytes, offsets);
      auto col = utf8_buffer_column(std::move(bytes), std::move(offsets));
      return column_with_parts(source, dtype, col.storage_ptr(), col.validity(), true);
    }
  }
  auto scalars = column_gather_typed_scalars(source, positions);
  if (!scalars) scalars = column_gather_cloned_scalars(source, positions);
  return column_with_parts(source, dtype, materialized_scalars_storage(std::move(*scalars)),
                           validity_new_all_valid(n), true);
}

// Values of a nullable vector at the positions, with bit i set when the column's mask
// marks row positions[i] valid.
template <class T>
std::pair<std::vector<T>, ValidityMask> gather_nullable(std::span<const T> data, const ValidityMask& mask,
                                                        std::span<const std::uint64_t> positions) {
  const std::uint64_t n = positions.size();
  std::vector<T> values = gather_at(data, positions);
  const MaskReader reader(mask);
  WordVec words(word_count_for(n), 0ULL);
  for (std::uint64_t i = 0; i < n; ++i)
    if (reader.valid(positions[i])) set_bit(words, i);
  return {std::move(values), validity_from_words(std::move(words), n)};
}

// Float64 rows are valid when the mask says so and the value is not NaN.
Column gather_f64_with_missing(const Column& source, std::span<const double> data,
                               std::span<const std::uint64_t> positions) {
  const std::uint64_t n = positions.size();
  const ValidityMask& mask = source.validity();
  std::vector<double> values(n);
  WordVec words(word_count_for(n), 0ULL);
  const std::uint64_t size = data.size();
  if (!mask.has_runs() && !mask.words().empty() && mask.len() == size &&
      mask.words().size() >= word_count_for(size)) {
    // 64 positions per output word.
    const std::uint64_t* src = mask.words().data();
    for (std::uint64_t w = 0; w < words.size(); ++w) {
      const std::uint64_t lo = w << 6, hi = std::min<std::uint64_t>(lo + 64, n);
      std::uint64_t bits = 0;
      for (std::uint64_t i = lo; i < hi; ++i) {
        const std::uint64_t p = positions[i];
        if (p >= size) [[unlikely]]
          panic_index_oob(p, size);
        const double x = data[p];
        values[i] = x;
        bits |= (((src[p >> 6] >> (p & 63)) & 1ULL) & static_cast<std::uint64_t>(x == x)) << (i - lo);
      }
      words[w] = bits;
    }
  } else {
    const MaskReader reader(mask);
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint64_t p = positions[i];
      if (p >= size) [[unlikely]]
        panic_index_oob(p, size);
      values[i] = data[p];
      if (reader.valid(p) && !std::isnan(data[p])) set_bit(words, i);
    }
  }
  return column_retag_like(
      column_from_f64_vec_with_validity(std::move(values), validity_from_words(std::move(words), n)),
      source.dtype());
}

Column gather_utf8_nullable(const Utf8NullableBuffer& b, std::span<const std::uint64_t> positions) {
  const std::uint64_t n = positions.size();
  const auto offsets = span_of(b.offsets);
  const auto bytes = span_of(b.bytes);
  std::vector<char> out_bytes;
  out_bytes.reserve(utf8_selected_byte_total(positions, offsets));
  std::vector<std::uint64_t> out_offsets;
  out_offsets.reserve(n + 1);
  out_offsets.push_back(0);
  const MaskReader reader(b.validity);
  WordVec words(word_count_for(n), 0ULL);
  for (std::uint64_t i = 0; i < n; ++i) {
    append_utf8_row(bytes, offsets, positions[i], out_bytes, out_offsets);
    if (reader.valid(positions[i])) set_bit(words, i);
  }
  return column_from_utf8_parts_with_validity(std::move(out_bytes), std::move(out_offsets),
                                              validity_from_words(std::move(words), n), b.null_kind);
}

Column gather_scalars_with_missing(const Column& source, std::span<const std::uint64_t> positions) {
  const std::uint64_t n = positions.size();
  const auto values = column_values(source);
  std::vector<Scalar> out;
  out.reserve(n);
  WordVec words(word_count_for(n), 0ULL);
  for (std::uint64_t i = 0; i < n; ++i) {
    out.push_back(checked_at(values, positions[i]));
    if (!out.back().is_missing()) set_bit(words, i);
  }
  return column_with_parts(source, source.dtype(), materialized_scalars_storage(std::move(out)),
                           validity_from_words(std::move(words), n), true);
}

Column gather_with_missing(const Column& source, std::span<const std::uint64_t> positions) {
  const ColumnStorage& st = source.storage();
  const ValidityMask& mask = source.validity();
  const DType& dtype = source.dtype();
  if (const auto* b = st.get_if<DatetimeNullableVec>()) {
    auto [values, validity] = gather_nullable(std::span<const std::int64_t>(b->data), mask, positions);
    return column_from_datetime_vec_with_validity(std::move(values), std::move(validity));
  }
  if (const auto* b = st.get_if<TimedeltaNullableVec>()) {
    auto [values, validity] = gather_nullable(std::span<const std::int64_t>(b->data), mask, positions);
    return column_from_timedelta_vec_with_validity(std::move(values), std::move(validity));
  }
  if (const auto* b = st.get_if<I64NullableVec>()) {
    auto [values, validity] = gather_nullable(std::span<const std::int64_t>(b->data), mask, positions);
    return column_retag_like(column_from_i64_vec_with_validity(std::move(values), std::move(validity)), dtype);
  }
  if (const auto* b = st.get_if<BoolNullableBytes>()) {
    auto [values, validity] = gather_nullable(std::span<const std::uint8_t>(b->data), mask, positions);
    return column_retag_like(column_from_bool_vec_with_validity(std::move(values), std::move(validity)), dtype);
  }
  if (const auto* b = st.get_if<F64Buffer>()) return gather_f64_with_missing(source, span_of(b->data), positions);
  if (const auto* b = st.get_if<F64NullableVec>()) {
    const auto data = span_of(b->data);
    checked_range_end(b->offset, b->length, data.size());
    return gather_f64_with_missing(source, data.subspan(b->offset, b->length), positions);
  }
  if (const auto* b = st.get_if<Utf8NullableBuffer>()) return gather_utf8_nullable(*b, positions);
  return gather_scalars_with_missing(source, positions);
}

}  // namespace

Column column_gather_positions(const Column& source, std::span<const std::uint64_t> positions) {
  if (const auto* cc = source.storage().get_if<CategoricalCodes>()) return gather_categorical(source, *cc, positions);
  if (validity_all_valid(source.validity()))
    return gather_all_valid(source, positions, column_storage_len(source.storage()));
  return gather_with_missing(source, positions);
}

Column column_take(const Column& source, std::span<const std::uint64_t> positions) {
  return column_finish_like(column_gather_positions(source, positions), source);
}

Column column_take_or_null(const Column& source, std::span<const OptPosition> positions) {
  return column_finish_like(column_gather_optional_positions(source, positions, types::NullKind::Null), source);
}

}  // namespace qv::columnar
