// Contiguous row ranges: windows onto the source buffers wherever the storage allows,
// copies of the range otherwise.
#include <cmath>
#include <numeric>
#include <optional>
#include <utility>

#include "columnar/storage/column_build.h"
#include "columnar/storage/column_views.h"
#include "columnar/gather/gather.h"
#include "columnar/gather/gather_internal.h"
#include "types/error.h"

namespace qv::columnar {

using types::DType;
using types::DTypeKind;
using namespace gather_detail;

namespace {

// base + start and its end past len, when neither overflows and the end fits `size`.
std::optional<std::uint64_t> window_start(std::uint64_t base, std::uint64_t start, std::uint64_t len,
                                          std::uint64_t size) {
  std::uint64_t first = 0, end = 0;
  if (__builtin_add_overflow(base, start, &first) || __builtin_add_overflow(first, len, &end) || end > size)
    return std::nullopt;
  return first;
}

struct I64WindowSource {
  SharedBuf<std::int64_t> data;
  std::uint64_t base;
};

// The I64Window sources of a dtype's kind: buffers, a matching window, or a dense cache
// beside materialised values that covers every row.
std::optional<I64WindowSource> i64_window_source(const Column& source, I64Kind kind, std::uint64_t rows) {
  const ColumnStorage& st = source.storage();
  if (kind == I64Kind::Int64) {
    if (const auto* b = st.get_if<I64Buffer>()) return I64WindowSource{b->data, 0};
  }
  if (kind == I64Kind::Datetime64) {
    if (const auto* b = st.get_if<DatetimeBuffer>()) return I64WindowSource{b->data, 0};
  }
  if (const auto* b = st.get_if<I64Window>(); b && b->kind == kind) return I64WindowSource{b->data, b->offset};
  if (st.get_if<MaterializedScalars>()) {
    const DenseCache* c = source.dense_cache();
    const DenseKind want = kind == I64Kind::Int64        ? DenseKind::I64
                           : kind == I64Kind::Datetime64 ? DenseKind::Datetime
                                                         : DenseKind::Timedelta;
    if (c && c->kind == want && c->len() == rows) return I64WindowSource{c->i64, 0};
  }
  return std::nullopt;
}

std::optional<I64Kind> i64_kind_of(DTypeKind kind) {
  switch (kind) {
    case DTypeKind::Int64:
      return I64Kind::Int64;
    case DTypeKind::Datetime64:
      return I64Kind::Datetime64;
    case DTypeKind::Timedelta64:
      return I64Kind::Timedelta64;
    default:
      return std::nullopt;
  }
}

template <class T>
std::vector<T> copy_range(std::span<const T> values, std::uint64_t start, std::uint64_t len) {
  checked_range_end(start, len, values.size());
  return std::vector<T>(values.begin() + static_cast<std::ptrdiff_t>(start),
                        values.begin() + static_cast<std::ptrdiff_t>(start + len));
}

Column window_column(const Column& source, StoragePtr storage, ValidityMask validity) {
  return Column(source.dtype(), std::move(storage), std::move(validity));
}

std::optional<Column> slice_all_valid(const Column& source, std::uint64_t start, std::uint64_t len,
                                      std::uint64_t rows) {
  const ColumnStorage& st = source.storage();
  const DType& dtype = source.dtype();
  const DTypeKind kind = dtype.kind();
  const std::uint64_t end = start + len;

  if (kind == DTypeKind::Float64) {
    if (auto src = f64_window_source(source)) {
      if (auto first = window_start(src->second, start, len, src->first->size()))
        return window_column(source, f64_window_storage(src->first, *first, len, FiniteHint::Unknown),
                             validity_new_all_valid(len));
    }
  }
  if (auto v = column_f64_slice(source)) {
    auto values = copy_range(*v, start, len);
    bool all_finite = true, any_nan = false;
    for (double x : values) {
      all_finite &= std::isfinite(x);
      any_nan |= std::isnan(x);
    }
    return column_from_f64_vec_flagged(std::move(values), any_nan, all_finite);
  }
  if (kind == DTypeKind::Int64) {
    SharedBuf<std::int64_t> data;
    std::uint64_t base = 0;
    if (const auto* b = st.get_if<I64SharedVec>()) data = b->data;
    if (const auto* b = st.get_if<I64SharedVecWindow>()) data = b->data, base = b->offset;
    if (data) {
      if (auto first = window_start(base, start, len, data->size()))
        return window_column(source, make_storage(I64SharedVecWindow{.offset = *first, .length = len, .data = data}),
                             validity_new_all_valid(len));
    }
  }
  if (auto ikind = i64_kind_of(kind)) {
    if (auto src = i64_window_source(source, *ikind, rows)) {
      if (auto first = window_start(src->base, start, len, src->data->size()))
        return window_column(
            source,
            make_storage(I64Window{.kind = *ikind, .offset = *first, .length = len, .data = std::move(src->data)}),
            validity_new_all_valid(len));
    }
  }
  if (auto v = column_i64_slice(source)) return column_from_i64_vec(copy_range(*v, start, len));
  if (auto parts = column_utf8_shared_parts(source)) {
    const std::uint64_t buffer_rows = parts->offsets->empty() ? 0 : parts->offsets->size() - 1;
    const std::uint64_t first = parts->base + start;
    checked_range_end(first, len, buffer_rows);
    auto storage =
        make_storage(Utf8Window{.offset = first, .length = len, .bytes = parts->bytes, .offsets = parts->offsets});
    return column_with_parts(source, dtype, std::move(storage), validity_new_all_valid(len), true);
  }
  if (auto view = column_utf8_view(source)) {
    if (start >= view->offsets.size()) [[unlikely]]
      panic_index_oob(start, view->offsets.size());
    if (end >= view->offsets.size()) [[unlikely]]
      panic_index_oob(end, view->offsets.size());
    const auto range = offsets_inclusive_range(view->offsets, start, end);
    const std::uint64_t first = range.front(), last = range.back();
    if (first > last) [[unlikely]]
      panic_range_order(first, last);
    checked_range_end(first, last - first, view->bytes.size());
    std::vector<std::uint64_t> offsets(range.size());
    for (std::size_t i = 0; i < range.size(); ++i) {
      if (range[i] < first || range[i] > last) [[unlikely]]
        panic_range_order(first, range[i]);
      offsets[i] = range[i] - first;
    }
    std::vector<char> bytes(view->bytes.begin() + static_cast<std::ptrdiff_t>(first),
                            view->bytes.begin() + static_cast<std::ptrdiff_t>(last));
    auto col = utf8_buffer_column(std::move(bytes), std::move(offsets));
    return column_with_parts(source, dtype, col.storage_ptr(), col.validity(), true);
  }
  if (auto v = column_datetime_i64_slice(source); v && v->size() == rows)
    return column_from_datetime_vec_with_validity(copy_range(*v, start, len), validity_new_all_valid(len));
  if (auto v = column_timedelta_i64_slice(source); v && v->size() == rows)
    return column_from_timedelta_vec_with_validity(copy_range(*v, start, len), validity_new_all_valid(len));
  if (auto v = column_bool_slice(source)) return column_from_bool_vec(copy_range(*v, start, len));
  return std::nullopt;
}

// Float64 with a mask: the range's mask built 64 rows per word, a window where the
// storage allows one, else a copy.
std::optional<Column> slice_f64_masked(const Column& source, std::uint64_t start, std::uint64_t len) {
  if (!source.dtype().is(DTypeKind::Float64)) return std::nullopt;
  const auto view = column_f64_with_validity(source);
  if (!view || view->values.size() != view->validity->len()) return std::nullopt;
  const ColumnStorage& st = source.storage();
  const ValidityMask& mask = *view->validity;
  const std::uint64_t end = start + len;

  if (const auto* b = st.get_if<F64Buffer>();
      b && b->nan_free == 1 && !mask.has_runs() && !mask.words().empty() && b->data->size() >= end) {
    ValidityMask m = validity_from_words(mask_bits_range(mask, start, len), len);
    return Column(source.dtype(), f64_window_storage(b->data, start, len, FiniteHint::Unknown), std::move(m));
  }

  checked_range_end(start, len, view->values.size());
  const double* values = view->values.data() + start;
  WordVec words = mask_bits_range(mask, start, len);
  bool mixed = false;
  for (std::uint64_t w = 0; w < words.size(); ++w) {
    const std::uint64_t lo = w << 6, hi = std::min<std::uint64_t>(lo + 64, len);
    std::uint64_t not_nan = 0;
    for (std::uint64_t i = lo; i < hi; ++i) not_nan |= static_cast<std::uint64_t>(values[i] == values[i]) << (i - lo);
    mixed |= (~words[w] & not_nan) != 0;
    words[w] &= not_nan;
  }
  ValidityMask m = validity_from_words(std::move(words), len);

  if (const auto* b = st.get_if<F64NullableVec>(); b && !validity_all_valid(m)) {
    if (auto first = window_start(b->offset, start, len, b->data->size())) {
      auto storage = make_storage(F64NullableVec{.offset = *first, .length = len, .data = b->data, .validity = m});
      return Column(source.dtype(), std::move(storage), std::move(m));
    }
  }
  if (!mixed) {
    if (auto src = f64_window_source(source)) {
      if (auto first = window_start(src->second, start, len, src->first->size()))
        return Column(source.dtype(), f64_window_storage(src->first, *first, len, FiniteHint::Unknown),
                      std::move(m));
    }
  }
  return column_from_f64_vec_with_validity(std::vector<double>(values, values + len), std::move(m));
}

Column slice_with_missing(const Column& source, std::uint64_t start, std::uint64_t len, std::uint64_t rows) {
  if (auto col = slice_f64_masked(source, start, len)) return std::move(*col);
  const ValidityMask& mask = source.validity();
  if (auto v = column_datetime_i64_slice(source); v && v->size() == rows)
    return column_from_datetime_vec_with_validity(copy_range(*v, start, len), validity_slice(mask, start, len));
  if (auto v = column_timedelta_i64_slice(source); v && v->size() == rows)
    return column_from_timedelta_vec_with_validity(copy_range(*v, start, len), validity_slice(mask, start, len));
  std::vector<std::uint64_t> positions(len);
  std::iota(positions.begin(), positions.end(), start);
  return column_gather_positions(source, positions);
}

}  // namespace

Column column_slice_range(const Column& source, std::uint64_t start, std::uint64_t len) {
  std::uint64_t end = 0;
  if (__builtin_add_overflow(start, len, &end)) QV_PANIC("contiguous range end must not overflow");
  const std::uint64_t rows = column_storage_len(source.storage());
  if (end > rows) QV_PANIC("contiguous range end must be within column length");

  std::optional<Column> result;
  if (validity_all_valid(source.validity())) result = slice_all_valid(source, start, len, rows);
  if (!result) result = slice_with_missing(source, start, len, rows);
  return column_finish_like(std::move(*result), source);
}

}  // namespace qv::columnar
